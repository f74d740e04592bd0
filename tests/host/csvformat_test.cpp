// The CSV reader and writer: quoting, line breaks, missing against empty values, typed columns, the
// errors with their line numbers, buffer boundaries, and the writer's all-or-nothing file.
#include "standins/host/csvformat.h"
#include "hosttestsupport.h"
#include "standins/ombrixcore/onerow.h"

#include <QRandomGenerator>
#include "tests/support/testseed.h"

namespace {

// One cell as the tests compare it: "<missing>", or the value's text.
QString cell(const OneRow &row, int i)
{
    const uint8_t *v = row.value(i);
    const int type = row.getMetaType(i).type;
    if (type == MetaInfo::Key) {
        if (v[0] == 0xFF && v[1] == 0xFF && v[2] == 0xFF && v[3] == 0xFF)
            return QStringLiteral("<missing>");
    } else if (type == MetaInfo::Float) {
        bool allOnes = true;
        for (int k = 0; k < 8; ++k)
            allOnes = allOnes && v[k] == 0xFF;
        if (allOnes)
            return QStringLiteral("<missing>");
    } else if (v[0] == 0x80) {
        return QStringLiteral("<missing>");
    }
    return row.col(i);
}

struct ReadResult
{
    QStringList header;             // name:type letter
    QList<QStringList> rows;
    QString error;
};

ReadResult readAll(const QString &path)
{
    ReadResult result;
    CsvReader reader;
    if (reader.open(path, &result.error))
        return result;
    OneRow row;
    reader.setLayout(row);
    for (int i = 0; i < row.nColumns(); ++i)
        result.header << row.getColName(i) + QLatin1Char(':') + QChar(row.getMetaType(i).type);
    QString error;
    for (;;) {
        const CsvReader::Result r = reader.next(row, &error);
        if (r == CsvReader::End)
            break;
        if (r == CsvReader::Failed) {
            result.error = error;
            break;
        }
        QStringList cells;
        for (int i = 0; i < row.nColumns(); ++i)
            cells << cell(row, i);
        result.rows << cells;
    }
    return result;
}

struct ReadCase
{
    const char *label;
    QByteArray content;
    QStringList header;
    QList<QStringList> rows;
};

TEST(CsvReader, ReadsQuotingLineBreaksTypesAndMissingValues)
{
    const QString M = QStringLiteral("<missing>");
    const ReadCase cases[] = {
        {"plain", "a,b\n1,2\n3,4\n", {"a:S", "b:S"}, {{"1", "2"}, {"3", "4"}}},
        {"no final line break", "a,b\n1,2", {"a:S", "b:S"}, {{"1", "2"}}},
        {"CR LF", "a,b\r\n1,2\r\nx,y\r\n", {"a:S", "b:S"}, {{"1", "2"}, {"x", "y"}}},
        {"quoted comma and quote", "a,b\n\"x,y\",\"say \"\"hi\"\"\"\n", {"a:S", "b:S"}, {{"x,y", "say \"hi\""}}},
        {"quoted line breaks", "a,b\n\"one\ntwo\",\"three\r\nfour\"\nz,w\n", {"a:S", "b:S"},
         {{"one\ntwo", "three\r\nfour"}, {"z", "w"}}},
        {"empty against quoted empty", "a,b,c\n,\"\",x\n\"\",,\n", {"a:S", "b:S", "c:S"}, {{M, "", "x"}, {"", M, M}}},
        {"typed columns", "id:K,amount:F,name\n7,2.5,x\n,,\n4294967294,-1e-3,y\n", {"id:K", "amount:F", "name:S"},
         {{"7", "2.5", "x"}, {M, M, M}, {"4294967294", "-0.001", "y"}}},
        {"quoted numbers and quoted empty numbers", "k:K,f:F\n\"12\",\"+3\"\n\"\",\"\"\n", {"k:K", "f:F"},
         {{"12", "3"}, {M, M}}},
        {"suffix only at the end", "a:Kx,b:k,:K\n1,2,3\n", {"a:Kx:S", "b:k:S", ":K"}, {{"1", "2", "3"}}},
        {"byte-order mark", "\xEF\xBB\xBFname\nx\n", {"name:S"}, {{"x"}}},
        {"accents and astral characters", "t\n\"Zoë Ångström\"\n\xF0\x9F\x98\x80!\n", {"t:S"},
         {{QString::fromUtf8("Zoë Ångström")}, {QString::fromUtf8("\xF0\x9F\x98\x80!")}}},
        {"empty lines skipped with several columns", "a,b\n\n1,2\n\r\n\n3,4\n\n", {"a:S", "b:S"}, {{"1", "2"}, {"3", "4"}}},
        {"an empty line is a missing value in one column", "a\nx\n\ny\n", {"a:S"}, {{"x"}, {M}, {"y"}}},
        {"trailing comma is an empty field", "a,b\n1,\n", {"a:S", "b:S"}, {{"1", M}}},
        {"quoted header", "\"a,1\",\"b\"\":K\"\n1,2\n", {"a,1:S", "b\":K"}, {{"1", "2"}}},
    };
    for (const ReadCase &c : cases) {
        QTemporaryDir dir;
        const ReadResult r = readAll(writeFile(dir, QStringLiteral("in.csv"), c.content));
        EXPECT_TRUE(r.error.isEmpty()) << c.label << ": " << r.error;
        EXPECT_EQ(r.header, c.header) << c.label << ": " << r.header.join(QLatin1Char('|'));
        EXPECT_EQ(r.rows, c.rows) << c.label;
    }
}

struct ErrorCase
{
    const char *label;
    QByteArray content;
    QStringList expected;   // parts of the message besides the file name
};

TEST(CsvReader, RefusesMalformedInputNamingFileAndLine)
{
    const ErrorCase cases[] = {
        {"key with a letter", "k:K\n1\n12a\n", {"line 3", "'12a'", "column 'k'", "not a key"}},
        {"key out of range", "k:K\n4294967295\n", {"line 2", "not a key"}},
        {"negative key", "k:K\n-1\n", {"line 2", "not a key"}},
        {"key with spaces", "k:K\n 1\n", {"line 2", "not a key"}},
        {"float with garbage", "f:F\n1.5x\n", {"line 2", "'1.5x'", "column 'f'", "not a number"}},
        {"float with two signs", "f:F\n+-1\n", {"line 2", "not a number"}},
        {"quoted key with quotes", "k:K\n\"1\"\"\"\n", {"line 2", "not a key"}},
        {"too few fields", "a,b\n1,2\n3\n", {"line 3", "1 fields where the header has 2"}},
        {"too many fields", "a,b\n1,2,3\n", {"line 2", "3 fields where the header has 2"}},
        {"unclosed quote", "a\n\"open\nand on\n", {"line 2", "not closed"}},
        {"text after closing quote", "a,b\n\"x\"y,2\n", {"line 2", "follow a closing quote"}},
        {"quote inside unquoted field", "a,b\nx\"y,2\n", {"line 2", "quote inside an unquoted field"}},
        {"invalid UTF-8", "a\n\xC3\x28\n", {"line 2", "column 'a'", "not valid UTF-8 (byte 1 of the value is 0xC3)", "iconv"}},
        {"invalid UTF-8 in the header", "a,b\xFF\n1,2\n", {"line 1", "column 2 of the header", "byte 2 of the value is 0xFF"}},
        {"overlong UTF-8", "a\n\xC0\xAF\n", {"line 2", "not valid UTF-8"}},
        {"encoded surrogate", "a\n\xED\xA0\x80\n", {"line 2", "not valid UTF-8"}},
        {"line counted across quoted breaks", "a,k:K\n\"1\n2\n3\",1\nx,bad\n", {"line 5", "'bad'"}},
        {"field on the second line of a record", "a,k:K\n\"1\n2\",bad\n", {"line 3", "'bad'"}},
        {"no header", "", {"is empty"}},
        {"carriage return without a line feed", "a,b\n1\r2,3\n", {"line 2", "carriage return (CR) without a line feed"}},
        {"carriage return at the end of the file", "a\nx\r", {"line 2", "carriage return (CR) without a line feed"}},
        {"quote inside an unquoted field names the column", "a,b\n1,x\"y\n", {"line 2", "(column 2)"}},
        {"empty header", "\nx\n", {"line 1", "header row is empty"}},
    };
    for (const ErrorCase &c : cases) {
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("bad.csv"), c.content);
        const ReadResult r = readAll(path);
        ASSERT_FALSE(r.error.isEmpty()) << c.label;
        EXPECT_TRUE(r.error.contains(path)) << c.label << ": " << r.error;
        for (const QString &part : c.expected)
            EXPECT_TRUE(r.error.contains(part)) << c.label << ": '" << part << "' not in: " << r.error;
    }
}

TEST(CsvReader, MissingFileNamesFileAndCause)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("absent.csv"));
    const ReadResult r = readAll(path);
    EXPECT_TRUE(r.error.contains(path)) << r.error;
    EXPECT_TRUE(r.error.contains(QStringLiteral("Cannot read"))) << r.error;
}

TEST(CsvReader, RecordsLongerThanTheReadBlock)
{
    QTemporaryDir dir;
    const QByteArray big(3 * 1024 * 1024, 'x');
    QByteArray content = "a,b\nfirst,\"" + big + "\n\"\"" + big + "\"\nlast,1\n";
    const ReadResult r = readAll(writeFile(dir, QStringLiteral("big.csv"), content));
    ASSERT_TRUE(r.error.isEmpty()) << r.error;
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(r.rows[0][1], QString::fromLatin1(big + "\n\"" + big));
    EXPECT_EQ(r.rows[1], (QStringList{"last", "1"}));
}

// Random rows, written and read back: every value returns, whatever the block boundaries cut through.
TEST(CsvFormat, WriterAndReaderRoundTripRandomRows)
{
    QTemporaryDir dir;
    const quint32 seed = testSeed("CsvFormat.WriterAndReaderRoundTripRandomRows", 20240611);
    SCOPED_TRACE("OMBRIX_TEST_SEED=" + std::to_string(seed));
    QRandomGenerator random(seed);
    const QString pieces[] = {QStringLiteral("a"), QStringLiteral(","), QStringLiteral("\""), QStringLiteral("\n"),
                              QStringLiteral("\r\n"), QStringLiteral(" "), QString::fromUtf8("é"),
                              QString::fromUtf8("\xF0\x9F\x98\x80"), QStringLiteral("xyz")};
    OneRow row;
    row.setNumberOfColumns(3);
    const char *names[] = {"id", "value", "text"};
    const int types[] = {MetaInfo::Key, MetaInfo::Float, MetaInfo::Text};
    for (int i = 0; i < 3; ++i) {
        row.setColName(i, QLatin1String(names[i]));
        MetaInfo m;
        m.type = types[i];
        row.setMetaType(i, m);
    }
    const QString path = dir.filePath(QStringLiteral("round.csv"));
    CsvWriter writer;
    QString error;
    ASSERT_FALSE(writer.open(path, &error)) << error;
    QList<QStringList> expected;
    constexpr int rows = 60000;
    for (int n = 0; n < rows; ++n) {
        QStringList cells;
        if (n % 17 == 0) {
            row.setMissing(0);
            cells << QStringLiteral("<missing>");
        } else {
            row.setKey(0, uint32_t(n) * 7919u);
            cells << QString::number(uint32_t(n) * 7919u);
        }
        if (n % 13 == 0) {
            row.setMissing(1);
            cells << QStringLiteral("<missing>");
        } else {
            const double d = (random.generateDouble() - 0.5) * 1e6;
            row.setFloat(1, d);
            cells << row.col(1);
        }
        if (n % 11 == 0) {
            row.setMissing(2);
            cells << QStringLiteral("<missing>");
        } else {
            QString text;
            const int count = int(random.bounded(6));
            for (int k = 0; k < count; ++k)
                text += pieces[random.bounded(int(std::size(pieces)))];
            row.setText(2, text);
            cells << text;
        }
        expected << cells;
        ASSERT_FALSE(writer.writeRow(row, &error)) << error;
    }
    ASSERT_FALSE(QFile::exists(path)) << "the file must appear only at commit";
    ASSERT_FALSE(writer.commit(&error)) << error;
    EXPECT_EQ(writer.rowsWritten(), rows);

    const ReadResult r = readAll(path);
    ASSERT_TRUE(r.error.isEmpty()) << r.error;
    EXPECT_EQ(r.header, (QStringList{"id:K", "value:F", "text:S"}));
    ASSERT_EQ(r.rows.size(), expected.size());
    for (int n = 0; n < rows; ++n)
        ASSERT_EQ(r.rows[n], expected[n]) << "row " << n;
}

TEST(CsvWriter, HeaderSuffixesQuotingAndMissingValues)
{
    QTemporaryDir dir;
    OneRow row;
    row.setNumberOfColumns(4);
    const char *names[] = {"k", "f", "t", "FASTLOAD_STATUS"};
    const int types[] = {MetaInfo::Key, MetaInfo::Float, MetaInfo::Text, MetaInfo::Key};
    for (int i = 0; i < 4; ++i) {
        row.setColName(i, QLatin1String(names[i]));
        MetaInfo m;
        m.type = types[i];
        row.setMetaType(i, m);
    }
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    CsvWriter writer;
    QString error;
    ASSERT_FALSE(writer.open(path, &error)) << error;
    row.setKey(0, 0);
    row.setFloat(1, 0.1);
    row.setText(2, QStringLiteral("plain"));
    row.setKey(3, 0);
    ASSERT_FALSE(writer.writeRow(row, &error));
    row.setMissing(0);
    row.setMissing(1);
    row.setText(2, QString());
    row.setKey(3, 5);
    ASSERT_FALSE(writer.writeRow(row, &error));
    row.setKey(0, 4294967294u);
    row.setFloat(1, -2.5e300);
    row.setText(2, QStringLiteral("a,\"b\"\nc"));
    ASSERT_FALSE(writer.writeRow(row, &error));
    row.setMissing(2);
    ASSERT_FALSE(writer.writeRow(row, &error));
    ASSERT_FALSE(writer.commit(&error)) << error;
    EXPECT_EQ(readFile(path), QByteArray("k:K,f:F,t,FASTLOAD_STATUS:K\n"
                                         "0,0.1,plain,0\n"
                                         ",,\"\",5\n"
                                         "4294967294,-2.5e+300,\"a,\"\"b\"\"\nc\",5\n"
                                         "4294967294,-2.5e+300,,5\n"));
}

// The fourth byte of a text's length prefix ends the prefix whether or not its high bit is set; the
// code units follow right after it.
TEST(CsvWriter, FourthPrefixByteEndsThePrefixWithoutItsHighBit)
{
    QTemporaryDir dir;
    OneRow row;
    row.setNumberOfColumns(1);
    row.setColName(0, QStringLiteral("t"));
    // Value 3 (two code units) spread over four bytes, none of them with the end bit, then "ab".
    const uint8_t stored[] = {0x03, 0x00, 0x00, 0x00, 'a', 0, 'b', 0};
    row.getAllColForWrite()[0] = stored;
    ASSERT_EQ(row.col(0), QStringLiteral("ab"));
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    CsvWriter writer;
    QString error;
    ASSERT_FALSE(writer.open(path, &error)) << error;
    ASSERT_FALSE(writer.writeRow(row, &error)) << error;
    ASSERT_FALSE(writer.commit(&error)) << error;
    EXPECT_EQ(readFile(path), QByteArray("t\nab\n"));
}

TEST(CsvWriter, CancelLeavesAnOlderFileAsItWas)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("out.csv"), "old\n");
    OneRow row;
    row.setNumberOfColumns(1);
    row.setColName(0, QStringLiteral("a"));
    row.setText(0, QStringLiteral("new"));
    CsvWriter writer;
    QString error;
    ASSERT_FALSE(writer.open(path, &error)) << error;
    ASSERT_FALSE(writer.writeRow(row, &error));
    writer.cancel();
    EXPECT_EQ(readFile(path), QByteArray("old\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.csv"});
}

TEST(CsvWriter, RefusesARowOfAnotherWidthAndAnUnwritableFolder)
{
    QTemporaryDir dir;
    OneRow row;
    row.setNumberOfColumns(1);
    row.setText(0, QStringLiteral("x"));
    CsvWriter writer;
    QString error;
    ASSERT_FALSE(writer.open(dir.filePath(QStringLiteral("o.csv")), &error));
    ASSERT_FALSE(writer.writeRow(row, &error));
    row.setNumberOfColumns(2);
    row.setText(1, QStringLiteral("y"));
    EXPECT_TRUE(writer.writeRow(row, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("2 columns, the first row had 1"))) << error;
    writer.cancel();

    CsvWriter nowhere;
    const QString bad = dir.filePath(QStringLiteral("no/such/folder/o.csv"));
    EXPECT_TRUE(nowhere.open(bad, &error));
    EXPECT_TRUE(error.contains(bad)) << error;
}

} // namespace
