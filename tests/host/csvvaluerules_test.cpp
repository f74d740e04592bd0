// One set of value rules: every value of the table goes through the host's CSV reader (as a run reads
// it) and through new-load's survey, in a key column, in a float column and in a column without a type
// suffix. Both must take or refuse it alike, with the same message; a type the survey infers must read
// every value back exactly.
#include "standins/host/csvformat.h"
#include "standins/host/csvtypeinference.h"
#include "hosttestsupport.h"
#include "standins/ombrixcore/onerow.h"

#include <charconv>
#include <cstring>

namespace {

// A stored value as text: "missing", the key's or the double's digits, or the text itself.
QString stored(const OneRow &row, int i)
{
    const uint8_t *v = row.value(i);
    const int type = row.getMetaType(i).type;
    if (type == MetaInfo::Key) {
        uint32_t k;
        std::memcpy(&k, v, 4);
        return k == kCsvMissingKey ? QStringLiteral("missing") : QString::number(k);
    }
    if (type == MetaInfo::Float) {
        uint64_t bits;
        std::memcpy(&bits, v, 8);
        if (bits == kCsvMissingFloatBits)
            return QStringLiteral("missing");
        double d;
        std::memcpy(&d, v, 8);
        char text[32];
        return QString::fromLatin1(text, std::to_chars(text, text + sizeof text, d).ptr - text);
    }
    return v[0] == 0x80 ? QStringLiteral("missing") : row.col(i);
}

const QStringList kMarkers{QStringLiteral("NA")};

// The first row of the file read as the reader reads it in a run (with the null marker NA): its one
// value, or the error. `column` replaces the header's type, as a graph's column list does.
QString readFirst(const QString &path, const CsvColumn *column = nullptr)
{
    CsvReader reader;
    QString error;
    CsvReadOptions options;
    options.nullMarkers = kMarkers;
    if (reader.open(path, options, &error))
        return error;
    if (column)
        reader.setColumns({*column});
    OneRow row;
    reader.setLayout(row);
    switch (reader.next(row, &error)) {
    case CsvReader::Row: return stored(row, 0);
    case CsvReader::End: return QStringLiteral("no row");
    case CsvReader::Failed: break;
    }
    return error;
}

struct RuleCase
{
    const char *field;      // as written in the file
    const char *asKey;      // stored in a key column; "refused" when the reader refuses it
    const char *asFloat;    // stored in a float column
    const char *inferred;   // the survey's Teradata type in a column without a suffix
};

} // namespace

CsvSurveyOptions everyRow()
{
    CsvSurveyOptions options;
    options.read.nullMarkers = kMarkers;
    return options;
}

TEST(CsvValueRules, TheRunsReaderAndNewLoadsSurveyJudgeEveryValueAlike)
{
    const RuleCase cases[] = {
        {"12", "12", "12", "BYTEINT"},
        {"1e400", "refused", "refused", "VARCHAR(5) CHARACTER SET UNICODE"},
        {"-1e-400", "refused", "refused", "VARCHAR(7) CHARACTER SET UNICODE"},
        {"1e5", "refused", "1e+05", "FLOAT"},
        {"007", "7", "7", "VARCHAR(3) CHARACTER SET UNICODE"},
        {"+1.5", "refused", "1.5", "DECIMAL(2,1)"},
        {"-0.25", "refused", "-0.25", "DECIMAL(2,2)"},
        {"inf", "refused", "inf", "VARCHAR(3) CHARACTER SET UNICODE"},
        {"nan", "refused", "nan", "VARCHAR(3) CHARACTER SET UNICODE"},
        {"\"1,5\"", "refused", "refused", "VARCHAR(3) CHARACTER SET UNICODE"},
        {"\" 12\"", "refused", "refused", "VARCHAR(3) CHARACTER SET UNICODE"},
        {"12 ", "refused", "refused", "VARCHAR(3) CHARACTER SET UNICODE"},
        {"12345678901234567890", "refused", "12345678901234567168", "DECIMAL(20,0)"},
        {"4294967294", "4294967294", "4294967294", "BIGINT"},
        {"4294967295", "refused", "4294967295", "BIGINT"},
        {"-5", "refused", "-5", "BYTEINT"},
        {"-129", "refused", "-129", "SMALLINT"},
        {"40000", "40000", "40000", "INTEGER"},
        {"-9223372036854775808", "refused", "-9223372036854775808", "BIGINT"},
        {"12345678901234.5678", "refused", "12345678901234.568", "DECIMAL(18,4)"},
        {"0.12345678901234567890123456789012345678", "refused", "0.12345678901234568", "DECIMAL(38,38)"},
        {"1.123456789012345678901234567890123456789", "refused", "1.1234567890123457", "VARCHAR(41) CHARACTER SET UNICODE"},
        {"NA", "missing", "missing", "VARCHAR(1) CHARACTER SET UNICODE"},
        {"\"NA\"", "refused", "refused", "VARCHAR(2) CHARACTER SET UNICODE"},
        {"\"\"", "missing", "missing", "VARCHAR(1) CHARACTER SET UNICODE"},
        {"", "missing", "missing", "VARCHAR(1) CHARACTER SET UNICODE"},
        {"x\"y", "refused", "refused", "refused"},
    };
    QTemporaryDir dir;
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.field);
        for (const auto &[suffix, expected] : {std::pair{":K", c.asKey}, std::pair{":F", c.asFloat}}) {
            const QString path =
                writeFile(dir, QStringLiteral("v.csv"), QByteArray("v") + suffix + "\n" + c.field + "\n");
            const QString read = readFirst(path);
            CsvSurvey survey;
            QString surveyError;
            const bool refused = surveyCsv(path, everyRow(), &survey, &surveyError);
            if (QLatin1String(expected) == QLatin1String("refused")) {
                EXPECT_TRUE(read.startsWith(QStringLiteral("CSV file '%1', line 2: ").arg(path))) << suffix << read;
                EXPECT_TRUE(refused) << suffix;
                EXPECT_EQ(surveyError, read) << suffix;
            } else {
                EXPECT_EQ(read, QLatin1String(expected)) << suffix;
                EXPECT_FALSE(refused) << suffix << surveyError;
            }
        }

        const QString path = writeFile(dir, QStringLiteral("v.csv"), QByteArray("v\n") + c.field + "\n");
        CsvSurvey survey;
        QString error;
        if (QLatin1String(c.inferred) == QLatin1String("refused")) {
            EXPECT_TRUE(surveyCsv(path, everyRow(), &survey, &error));
            EXPECT_EQ(error, readFirst(path));
            continue;
        }
        ASSERT_FALSE(surveyCsv(path, everyRow(), &survey, &error)) << error;
        const CsvColumnType &column = survey.columns.first();
        EXPECT_EQ(column.sqlType(), QLatin1String(c.inferred));
        // A number typed VARCHAR says why.
        const bool number = csvNumberText(c.field, c.field + std::strlen(c.field)).number;
        EXPECT_EQ(!survey.notes.isEmpty(), number && column.kind == CsvColumnType::VarChar) << survey.notes.join(';');
        // Read as the graph reads it, the value is exactly the file's (a double keeps every digit).
        const CsvColumn listed{column.name, column.readType, column.quotedEmptyMissing(), false};
        const QString back = readFirst(path, &listed);
        QString field = QString::fromUtf8(c.field);
        if (field.startsWith(QLatin1Char('"')))
            field = field.mid(1, field.size() - 2);
        const QByteArray raw(c.field);
        if (raw.isEmpty() || raw == "NA")
            EXPECT_EQ(back, QLatin1String("missing"));
        else if (raw == "\"\"")
            EXPECT_EQ(back, QString());
        else if (column.readType == MetaInfo::Float)
            EXPECT_EQ(back.toDouble(), field.toDouble());
        else
            EXPECT_EQ(back, field);
    }
}

// The survey counts distinct values exactly up to 4096 and estimates them above, close enough to tell a
// column of all-distinct values from one of few.
TEST(CsvSurvey, CountsDistinctValuesExactlyThenClosely)
{
    QTemporaryDir dir;
    QByteArray csv = "id,half,few\n";
    for (int i = 0; i < 20000; ++i)
        csv += QByteArray::number(i * 7919) + ',' + QByteArray::number(i / 2) + ',' + QByteArray::number(i % 3) + '\n';
    const QString path = writeFile(dir, QStringLiteral("d.csv"), csv);
    CsvSurvey survey;
    QString error;
    ASSERT_FALSE(surveyCsv(path, CsvSurveyOptions(), &survey, &error)) << error;
    const CsvColumnType &id = survey.columns[0];
    const CsvColumnType &half = survey.columns[1];
    const CsvColumnType &few = survey.columns[2];
    EXPECT_TRUE(id.distinctEstimated);
    EXPECT_NEAR(double(id.distinct), 20000.0, 20000.0 * 0.05);
    EXPECT_NEAR(double(half.distinct), 10000.0, 10000.0 * 0.05);
    EXPECT_FALSE(few.distinctEstimated);
    EXPECT_EQ(few.distinct, 3);
}
