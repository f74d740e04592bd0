// Small CSV files loaded end to end as a user loads them (new-load, then ombrix run into the local
// database stand-in), each compared value by value with the file: texts byte for byte, numbers by
// value, missing values as NULL, every row there.
#include "newloadsupport.h"
#include "standins/tddb/tddatabase.h"
#include "standins/ombrixcore/xmlnode.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// A field of the file as the test reads it (independently of the host's reader).
struct FileValue
{
    QByteArray text;
    bool quoted = false;
};

// RFC 4180 records of a small file; lines end in LF or CR LF.
QList<QList<FileValue>> parseCsv(const QByteArray &bytes)
{
    QList<QList<FileValue>> records;
    QList<FileValue> record;
    FileValue field;
    bool inQuotes = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < bytes.size() && bytes[i + 1] == '"')
                field.text += '"', ++i;
            else if (c == '"')
                inQuotes = false;
            else
                field.text += c;
        } else if (c == '"') {
            inQuotes = field.quoted = true;
        } else if (c == ',') {
            record << field;
            field = FileValue();
        } else if (c == '\n' || (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) {
            i += c == '\r';
            record << field;
            records << record;
            record.clear();
            field = FileValue();
        } else {
            field.text += c;
        }
    }
    if (!field.text.isEmpty() || field.quoted || !record.isEmpty())
        records << (record << field);
    return records;
}

// The columns of the table new-load made, from the graph's CREATE TABLE: name and SQL type.
QList<QPair<QString, QString>> tableColumns(const QString &graphPath)
{
    const XMLNode root = XMLNode::parseFile(graphPath);
    const QString create = root.getChildNode("TeradataWriter").getChildNode("CreateTable").getText();
    QList<QPair<QString, QString>> columns;
    static const QRegularExpression line(QStringLiteral("^  (\"[^\"]*\"|\\S+) (.*?),?$"));
    for (const QString &l : create.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch())
            columns.append({m.captured(1), m.captured(2)});
    }
    return columns;
}

// Numbers compared by value: the decimal digits without sign noise, leading or trailing zeros.
QString exactNumber(QString text)
{
    bool negative = false;
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')))
        negative = text.front() == QLatin1Char('-'), text.remove(0, 1);
    qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point < 0)
        point = text.size();
    QString digits = text;
    digits.remove(QLatin1Char('.'));
    qsizetype lead = 0;
    while (lead < digits.size() && digits[lead] == QLatin1Char('0'))
        ++lead;
    digits.remove(0, lead);
    point -= lead;
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    if (digits.isEmpty())
        return QStringLiteral("0");
    return QStringLiteral("%1%2e%3").arg(negative ? QStringLiteral("-") : QString(), digits).arg(point);
}

// What the table must hold for a field of the file in a column of this SQL type: "NULL" for a missing
// value, else the value as the comparison takes it ("=" and the text for a text).
QString expectedCell(const FileValue &f, const QString &sqlType, const QStringList &markers)
{
    const bool text = sqlType.startsWith(QLatin1String("VARCHAR"));
    if ((f.text.isEmpty() && (!f.quoted || !text)) || (!f.quoted && markers.contains(QString::fromUtf8(f.text))))
        return QStringLiteral("NULL");
    const QString value = QString::fromUtf8(f.text);
    if (sqlType == QLatin1String("FLOAT"))
        return QString::number(value.toDouble(), 'g', 17);
    if (text || sqlType.startsWith(QLatin1String("DATE")))
        return QLatin1Char('=') + value;
    return exactNumber(value);
}

QString storedCell(const QVariant &v, const QString &sqlType)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    if (sqlType == QLatin1String("FLOAT"))
        return QString::number(v.toDouble(), 'g', 17);
    const QString text = v.toString();
    if (sqlType.startsWith(QLatin1String("VARCHAR")) || sqlType.startsWith(QLatin1String("DATE")))
        return QLatin1Char('=') + text;
    return exactNumber(text);
}

struct LoadCase
{
    const char *label;
    QByteArray csv;
    QStringList options;   // new-load's, besides the file, the table and the logon
};

class NewLoadExactTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveRealModule())
            GTEST_SKIP() << "the plug-in module, fastload or teradata-standin is not part of this build";
        ASSERT_TRUE(dir.isValid());
        const Outcome init = runProgram(binary("teradata-standin"),
                                        {QStringLiteral("init"), QStringLiteral("--tdpid"), QStringLiteral("local"),
                                         QStringLiteral("--user"), QStringLiteral("loader")},
                                        QByteArray(kPassword) + '\n', dir.path());
        ASSERT_EQ(init.exitCode, 0) << init.err;
    }

    // Loads the file with new-load's graph and compares the table with it. The line-number column, when
    // asked for, must hold each record's line.
    void loadAndCompare(const LoadCase &c, int index)
    {
        SCOPED_TRACE(c.label);
        const QString table = QStringLiteral("t%1").arg(index);
        const QString csv = writeFile(dir, table + QStringLiteral(".csv"), c.csv);
        const QString graph = dir.filePath(table + QStringLiteral(".ombrix"));
        const Outcome made = newLoad(QStringList{csv, QStringLiteral("--table"), table, QStringLiteral("--tdpid"),
                                                 QStringLiteral("local"), QStringLiteral("--login"),
                                                 QStringLiteral("loader")} + c.options);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        const Outcome run = runProgram(QStringLiteral(OMBRIX_EXECUTABLE), {QStringLiteral("run"), graph}, {}, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err << run.out;

        QStringList markers;
        for (qsizetype i = 0; i + 1 < c.options.size(); ++i)
            if (c.options[i] == QLatin1String("--null"))
                markers << c.options[i + 1];
        const bool lineNumbers = c.options.contains(QStringLiteral("--line-numbers"));
        const QList<QPair<QString, QString>> columns = tableColumns(graph);
        QList<QList<FileValue>> records = parseCsv(c.csv);
        ASSERT_FALSE(records.isEmpty());
        records.removeFirst();   // the header

        tddb::Database db;
        ASSERT_FALSE(db.open(dir.filePath(QStringLiteral("local.sqlite"))));
        tddb::ResultSet rs;
        ASSERT_FALSE(db.tableRows(table, &rs)) << db.lastError().failureLine();
        ASSERT_EQ(rs.rows.size(), records.size()) << run.out;
        for (qsizetype r = 0; r < records.size(); ++r) {
            const QVariantList &stored = rs.rows[r];
            ASSERT_EQ(stored.size(), columns.size());
            const int first = lineNumbers ? 1 : 0;
            if (lineNumbers)
                EXPECT_EQ(stored[0].toLongLong(), r + 2) << "the line of row " << r + 1;
            ASSERT_EQ(records[r].size(), columns.size() - first) << "row " << r + 1;
            for (qsizetype k = first; k < columns.size(); ++k) {
                const QString &type = columns[k].second;
                const QString expected = expectedCell(records[r][k - first], type, markers);
                const QString got = storedCell(stored[k], type);
                EXPECT_EQ(got, expected) << "row " << r + 1 << ", " << columns[k].first << " " << type;
            }
        }
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(NewLoadExactTest, EveryValueArrivesAsTheFileHasIt)
{
    const QStringList lineNumbers{QStringLiteral("--line-numbers")};
    const LoadCase cases[] = {
        {"whole numbers by range",
         "a,b,c,d,e\n127,32767,2147483647,4294967294,12345678901234567890\n0,-32768,-2147483648,-1,"
         "-9223372036854775809\n1,+5,7,0,1\n",
         {}},
        {"decimals, long decimals, exponents",
         "price,lng,tiny,sci\n12.50,12345678901234.5678,0.12345678901234567890123456789012345678,1e5\n"
         "-0.001,-1.0000000000000000000000000000000000001,-0.00000000000000000000000000000000000001,2.5E-3\n",
         {}},
        {"late decimals with types from every row", "n\n1\n2\n3\n12.3456\n", {}},
        {"missing values, quoted empties and declared markers",
         "n,d,f,t\n1,2024-02-29,1e3,x\n\"\",\"\",\"\",\"\"\nNA,NA,NA,NA\n,,,\n\"NA\",2023-01-01,2e1,\"NA\"\n",
         {QStringLiteral("--null"), QStringLiteral("NA"), QStringLiteral("--null"), QStringLiteral("NULL"),
          QStringLiteral("--line-numbers")}},
        {"codes, blanks, signs and words that are not numbers",
         "code,spaced,word,comma\n007,\" 12\",inf,\"1,5\"\n0,\"1 2\",nan,2\n00,x,1e400,3\n", {}},
        {"text: quotes, commas, line breaks, accents, CR LF lines",
         "t,u\r\n\"a,b\",\"say \"\"hi\"\"\"\r\n\"two\nlines\",Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m\r\n", {}},
        {"duplicate rows kept apart by their line numbers", "a,b\nx,1\nx,1\ny,2\nx,1\n", lineNumbers},
    };
    int index = 0;
    for (const LoadCase &c : cases)
        loadAndCompare(c, ++index);
}
