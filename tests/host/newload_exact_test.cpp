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
    // The field's bytes without the enclosing quotes, each doubled quote reduced to one.
    QByteArray text;
    // Stays true after the closing quote, since expectedCell treats "" and an empty field
    // differently in a text column.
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
            // Inside quotes a doubled quote is one character of the text and its second half is
            // skipped; a single one ends the quoted part. Commas and line ends in there are plain
            // text. The field "say ""hi""" gives say "hi".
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
            // For CR LF this steps over the CR and the loop's own increment over the LF, so the
            // pair ends one record, not two.
            i += c == '\r';
            record << field;
            records << record;
            record.clear();
            field = FileValue();
        } else {
            field.text += c;
        }
    }
    // A last line without a line end still makes a record, even when it stops after a comma or
    // after "". After a final line end all three conditions are false and no empty record is
    // added.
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
    // Column lines are indented by two blanks, so the CREATE TABLE line and the closing index line
    // do not match. The type runs to the end of the line less one comma: "  amount DECIMAL(4,2),"
    // gives amount and DECIMAL(4,2), with the inner comma kept. A quoted name may hold blanks and
    // keeps its quotes.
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
    // The digits stay text because a double would round the long decimals. The result is the sign,
    // the digits and the place of the point, read as 0.digits times ten to that power: -012.50 has
    // its point after three digits, loses one leading and one trailing zero, and becomes -125e2.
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
    // Each leading zero taken off moves the point one place to the left: 0.001 starts with its
    // point at 1, loses three zeros and becomes 1e-2.
    point -= lead;
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    // Zero has one form whatever its sign and decimals, so -0.00 gives 0.
    if (digits.isEmpty())
        return QStringLiteral("0");
    return QStringLiteral("%1%2e%3").arg(negative ? QStringLiteral("-") : QString(), digits).arg(point);
}

// What the table must hold for a field of the file in a column of this SQL type: "NULL" for a missing
// value, else the value as the comparison takes it ("=" and the text for a text).
QString expectedCell(const FileValue &f, const QString &sqlType, const QStringList &markers)
{
    const bool text = sqlType.startsWith(QLatin1String("VARCHAR"));
    // An unquoted empty field is missing in every column, a quoted one only where the column is
    // not text. Markers count only unquoted: under --null NA the field "NA" in quotes stays a
    // value.
    if ((f.text.isEmpty() && (!f.quoted || !text)) || (!f.quoted && markers.contains(QString::fromUtf8(f.text))))
        return QStringLiteral("NULL");
    const QString value = QString::fromUtf8(f.text);
    // Seventeen significant digits tell any two doubles apart, and storedCell converts the same
    // way, so 1e5 in the file equals 100000 in the table.
    if (sqlType == QLatin1String("FLOAT"))
        return QString::number(value.toDouble(), 'g', 17);
    // The leading = keeps a text that reads NULL apart from a missing value.
    if (text || sqlType.startsWith(QLatin1String("DATE")))
        return QLatin1Char('=') + value;
    return exactNumber(value);
}

// These branches must stay in step with those of expectedCell, since the two results are compared
// as strings.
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

// Each test gets its own temporary directory and in it a new database with the user loader, so
// tables of one test cannot be met by another.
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
    // asked for, must hold each record's line. Gives new-load's output.
    QString loadAndCompare(const LoadCase &c, int index)
    {
        SCOPED_TRACE(c.label);
        // The checks are in a separate void function because gtest's ASSERT macros return without
        // a value. If one of them stops compare(), this function still returns normally and the
        // caller goes on to its next case; the output stays empty when new-load itself failed.
        QString made;
        compare(c, index, &made);
        return made;
    }

    // Gives the value after the first occurrence of the option, or an empty string when the option
    // is absent or comes last. For a missing --skip-lines, toInt() then makes 0 of it.
    QString optionValue(const QStringList &options, const char *name) const
    {
        const qsizetype at = options.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < options.size() ? options[at + 1] : QString();
    }

    void compare(const LoadCase &c, int index, QString *printed)
    {
        // The cases of one test share a directory and a database, so the index keeps their files,
        // graphs and tables apart.
        const QString table = QStringLiteral("t%1").arg(index);
        const QString csv = writeFile(dir, table + QStringLiteral(".csv"), c.csv);
        const QString graph = dir.filePath(table + QStringLiteral(".ombrix"));
        const Outcome made = newLoad(QStringList{csv, QStringLiteral("--table"), table, QStringLiteral("--tdpid"),
                                                 QStringLiteral("local"), QStringLiteral("--login"),
                                                 QStringLiteral("loader")} + c.options);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        *printed = made.out;
        const Outcome run = runProgram(QStringLiteral(OMBRIX_EXECUTABLE), {QStringLiteral("run"), graph}, {}, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err << run.out;

        // --null may be given several times; optionValue would stop at the first.
        QStringList markers;
        for (qsizetype i = 0; i + 1 < c.options.size(); ++i)
            if (c.options[i] == QLatin1String("--null"))
                markers << c.options[i + 1];
        const bool lineNumbers = c.options.contains(QStringLiteral("--line-numbers"));
        const QList<QPair<QString, QString>> columns = tableColumns(graph);
        const int skipped = optionValue(c.options, "--skip-lines").toInt();
        const bool header = !c.options.contains(QStringLiteral("--no-header")) &&
                            !c.options.contains(QStringLiteral("--names"));
        // Skipped lines are cut off at line feeds before parsing, because they are free text: a
        // comma or quote in them must not count as CSV.
        QByteArray data = c.csv;
        for (int k = 0; k < skipped; ++k)
            data = data.mid(data.indexOf('\n') + 1);
        QList<QList<FileValue>> records = parseCsv(data);
        ASSERT_FALSE(records.isEmpty());
        if (header)
            records.removeFirst();
        const int firstLine = skipped + (header ? 2 : 1);

        tddb::Database db;
        ASSERT_FALSE(db.open(dir.filePath(QStringLiteral("local.sqlite"))));
        tddb::ResultSet rs;
        ASSERT_FALSE(db.tableRows(table, &rs)) << db.lastError().failureLine();
        ASSERT_EQ(rs.rows.size(), records.size()) << run.out;
        // The summary accounts for every row.
        EXPECT_TRUE(run.out.contains(QStringLiteral("  rows read: %1\n  rows loaded: %1\n").arg(records.size())))
            << run.out;
        // Rows and records are paired by position, so this relies on tableRows giving the rows in
        // file order.
        for (qsizetype r = 0; r < records.size(); ++r) {
            const QVariantList &stored = rs.rows[r];
            ASSERT_EQ(stored.size(), columns.size());
            const int first = lineNumbers ? 1 : 0;
            // This takes one line for each record. A case with --line-numbers therefore must not
            // have a blank line, or a line break inside quotes, before another record.
            if (lineNumbers)
                EXPECT_EQ(stored[0].toLongLong(), r + firstLine) << "the line of row " << r + 1;
            // The line-number column comes first in the table and has no field in the file, hence
            // the offset of one.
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
    QByteArray lateDecimal = "n,t\n";
    for (int i = 0; i < 10000; ++i)
        lateDecimal += "1.5,x\n";
    lateDecimal += "12.3456,x\n";
    // Many values sit just at or past the edge of a type: -9223372036854775809 is one below the
    // smallest 64-bit integer, 12345678901234.5678 has 18 digits, more than a double keeps, and
    // 1e400 is beyond a double's range. 007 has zeros that a number would lose. The expected cell
    // follows the type found in the graph, so the cases do not name the types.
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
         "code,spaced,word,comma\n007,\" 12\",inf,\"1,5\"\n0,\"12 \",nan,2\n00,x,1e400,3\n", {}},
        {"text: quotes, commas, line breaks, accents, CR LF lines",
         "t,u\r\n\"a,b\",\"say \"\"hi\"\"\"\r\n\"two\nlines\",Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m\r\n", {}},
        {"duplicate rows kept apart by their line numbers", "a,b\nx,1\nx,1\ny,2\nx,1\n", lineNumbers},
        {"a decimal with more digits on line 10002", lateDecimal, lineNumbers},
        {"duplicates, long decimals, trailing blanks, \"\" and NA at once",
         "id,amount,note,score\n1,12345678901234.5678,\"a  \",NA\n1,12345678901234.5678,\"a  \",NA\n"
         "2,\"\",\"\",1.5\n3,0.25,NA,\"\"\n",
         {QStringLiteral("--line-numbers"), QStringLiteral("--null"), QStringLiteral("NA")}},
        {"trailing and leading blanks", "t,n\n\"abc   \",1\n\"   \",2\n\" x \",3\n12 ,4\n", {}},
    };
    int index = 0;
    for (const LoadCase &c : cases)
        loadAndCompare(c, ++index);
}

// The words of a shell command line: blanks separate, single quotes keep a word together.
QStringList shellWords(const QString &line)
{
    QStringList words;
    QString word;
    // Kept apart from the text of the word so that '' still gives a word, an empty one.
    bool inWord = false;
    bool quoted = false;
    // A quote may open inside a word and does not end it: --rename 'order date=order_date' gives
    // two words, the second with its blank and without the quotes. A backslash has no special
    // meaning here.
    for (const QChar c : line) {
        if (quoted) {
            if (c == QLatin1Char('\''))
                quoted = false;
            else
                word += c;
        } else if (c == QLatin1Char('\'')) {
            quoted = inWord = true;
        } else if (c == QLatin1Char(' ')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

struct RefusedCase
{
    const char *label;
    QByteArray csv;
    const char *refusal;   // part of the refusal of the file as it is
    QStringList fix;       // the options it names; empty: those after "run new-load again with: "
};

// Files new-load refuses as they are: the refusal names the options that load them unedited, and with
// those options every value arrives.
TEST_F(NewLoadExactTest, RefusedFilesLoadWithTheOptionsTheRefusalNames)
{
    // The last case has an empty refusal, which any message contains, so it rests on the exit
    // code, the graph not being written and the options named. Cases with an empty fix check that
    // the proposed command line works when taken word for word.
    const RefusedCase cases[] = {
        {"reserved words and a name with a blank",
         "Year,Month,day,date,open,close,release,first,order date,amount$,#n\n"
         "2024,1,31,2024-01-31,1.5,1.75,v1,Ann,x,12.5,1\n2023,12,1,2023-12-01,2,2.25,v2,Bob,y,3,2\n",
         "column 1 'Year' is a Teradata reserved word", {}},
        {"no header", "1,2024-01-31,x\n2,2024-02-01,y\n",
         "line 1 is read as the header, but it looks like data",
         {QStringLiteral("--no-header")}},
        {"numbers only, named", "1.5,2\n2.5,3\n", "every field of it is a number",
         {QStringLiteral("--names"), QStringLiteral("price,qty")}},
        {"a line above the header", "Exported 2024-01-31 by the shop\nid,name\n1,x\n2,y\n",
         "--skip-lines 1 skips them, so that line 2 is the header", {QStringLiteral("--skip-lines"), QStringLiteral("1")}},
        {"a title and a blank line above the header", "Sales, by region\n\nregion,units,revenue\nN,1,2.5\nS,3,4.5\n",
         "line 3: 3 fields where the header has 2 (lines above the header? --skip-lines 2 skips them",
         {QStringLiteral("--skip-lines"), QStringLiteral("2")}},
        {"years as column names", "country,1990,1991\nAruba,1.5,2\nPeru,3,4.25\n", "--header keeps it",
         {QStringLiteral("--header"), QStringLiteral("--rename"), QStringLiteral("1990=y1990"), QStringLiteral("--rename"),
          QStringLiteral("1991=y1991")}},
        {"row names with a blank header cell, as R and pandas write them",
         "\"\",mpg,cyl,Year\n\"Mazda RX4\",21,6,1974\n\"Datsun 710\",22.8,4,1973\n", "column 1 of the header has no name",
         {}},
        {"a trailing comma on every line", "id,name,\n1,a,\n2,b,\n", "column 3 of the header has no name", {}},
        {"a name twice", "x,y,X\n1,2,3\n4,5,6\n", "columns 1 and 3 of the header are both named 'X'", {}},
        {"two lines above a header that looks like data", "report\n\n10,20\n1,2\n3,4\n", "",
         {QStringLiteral("--skip-lines"), QStringLiteral("2"), QStringLiteral("--no-header"),
          QStringLiteral("--line-numbers")}},
    };
    // The refused file is r101.csv and so on; loadAndCompare then writes the same bytes again as
    // t101.csv, under its own table name.
    int index = 100;
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.label);
        ++index;
        const QString csv = writeFile(dir, QStringLiteral("r%1.csv").arg(index), c.csv);
        const Outcome refused = newLoad({csv, QStringLiteral("--table"), QStringLiteral("r")});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("r%1.ombrix").arg(index))));
        EXPECT_TRUE(refused.err.contains(QLatin1String(c.refusal))) << refused.err;
        QStringList fix = c.fix;
        if (fix.isEmpty()) {
            const QString lead = QStringLiteral("run new-load again with: ");
            const qsizetype at = refused.err.indexOf(lead);
            ASSERT_GE(at, 0) << refused.err;
            // The options run to the end of the line. When no line feed follows, the length -1
            // takes all the rest.
            const qsizetype end = refused.err.indexOf(QLatin1Char('\n'), at);
            fix = shellWords(refused.err.mid(at + lead.size(), end < 0 ? -1 : end - at - lead.size()));
        } else {
            // Values such as 1 or price,qty are passed over. --rename and --line-numbers are the
            // case's own additions, which the refusal need not name.
            for (const QString &option : fix)
                if (option.startsWith(QLatin1String("--")) && option != QLatin1String("--line-numbers") &&
                    option != QLatin1String("--rename"))
                    EXPECT_TRUE(refused.err.contains(option)) << option << " is not named: " << refused.err;
        }
        loadAndCompare({c.label, c.csv, fix}, index);
    }
}

struct IndexCase
{
    const char *label;
    QByteArray csv;
    QStringList options;
    const char *index;   // the CREATE TABLE's index clause
};

// The primary index new-load chooses spreads the rows; the options choose it by hand.
TEST_F(NewLoadExactTest, ThePrimaryIndexSpreadsTheRows)
{
    // Twelve distinct rows of columns with two, three and five values.
    QByteArray fewValues = "flag,n,m\n";
    // Remainders by 2, 3 and 5 repeat together only after 30 rows, so the twelve rows are distinct
    // although each column alone repeats its values.
    for (int i = 0; i < 12; ++i)
        fewValues += (i % 2 ? "Y," : "N,") + QByteArray::number(i % 3) + ',' + QByteArray::number(i % 5) + "\n";
    // A constant first column is passed over for the next one, and so is a FLOAT column even with
    // distinct values. The names "b,C" show that a choice by hand matches the header without
    // regard to case and is written with the header's spelling.
    const IndexCase cases[] = {
        {"a distinct first column", "id,v\n1,a\n2,a\n3,b\n", {}, "PRIMARY INDEX (id)"},
        {"a constant first column", "k,id,v\nA,1,x\nA,2,y\nA,3,z\n", {}, "PRIMARY INDEX (id)"},
        {"a FLOAT first column", "f,code\n1e5,a\n2e5,b\n3e5,c\n", {}, "PRIMARY INDEX (code)"},
        {"no column spreads the rows", fewValues, {}, "NO PRIMARY INDEX"},
        {"line numbers", "k,v\nA,1\nA,1\n", {QStringLiteral("--line-numbers")}, "PRIMARY INDEX (csv_line)"},
        {"chosen by hand", "a,b,c\n1,2,3\n", {QStringLiteral("--primary-index"), QStringLiteral("b,C")},
         "PRIMARY INDEX (b, c)"},
        {"none by hand", "a\n1\n", {QStringLiteral("--no-primary-index")}, "NO PRIMARY INDEX"},
    };
    int index = 200;
    for (const IndexCase &c : cases) {
        const QString printed = loadAndCompare({c.label, c.csv, c.options}, ++index);
        // The clause must follow the closing parenthesis of the column list and end the statement;
        // the same words elsewhere in the output do not count.
        EXPECT_TRUE(printed.contains(QStringLiteral(") %1;").arg(QLatin1String(c.index)))) << c.label << printed;
        // The first letter is left out so that the sentence may begin with it. The statement's own
        // PRIMARY INDEX does not match, as the comparison is case-sensitive.
        EXPECT_TRUE(printed.contains(QStringLiteral("rimary index"))) << printed;
    }
}
