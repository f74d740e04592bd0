// `ombrix new-load` as a user runs it (a child process with the real plug-in module): the types it
// infers from small CSV files, its refusals of unusable files and names (nothing written), and a run of
// the graph it writes into the local Teradata stand-in with the loaded values and the summary checked.
// Also the readCSV column list that the maker writes, in process.
#include "standins/host/csvnodes.h"
#include "standins/host/newloadcommand.h"
#include "teradata/fastload/fastloadscripttemplate.h"
#include "standins/ombrixcore/globalparameters.h"
#include "hosttestsupport.h"
#include "newloadsupport.h"
#include "standins/ombrixcore/onerow.h"
#include "standins/host/teradatanames.h"
#include "standins/ombrixcore/xmlnode.h"
#include "teradatanames/logonpassword.h"
#include "tests/support/foreignlink.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>


namespace {

class NewLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveRealModule())
            GTEST_SKIP() << "the plug-in module, fastload or teradata-standin is not part of this build";
        ASSERT_TRUE(dir.isValid());
    }
    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }
    QTemporaryDir dir;
};

// What the graph says about the CSV's one column "n" (or the last column).
struct ColumnInGraph
{
    QString readAs;
    QString len;
    QString t;
    QString sqlLine;
};

ColumnInGraph lastColumn(const QString &graphPath)
{
    ColumnInGraph c;
    const XMLNode root = XMLNode::parseFile(graphPath);
    const XMLNode list = root.getChildNode("readCSV").getChildNode("Columns");
    c.readAs = xmltoa(list.getChildNode("Column", list.nChildNode("Column") - 1).getAttribute("type"));
    const XMLNode writer = root.getChildNode("TeradataWriter");
    const XMLNode defs = writer.getChildNode("Definitions");
    const XMLNode def = defs.getChildNode(defs.nChildNode() - 1);
    c.len = xmltoa(def.getAttribute("len"));
    c.t = xmltoa(def.getAttribute("t"), QStringLiteral("0"));
    const QStringList lines = writer.getChildNode("CreateTable").getText().split(QLatin1Char('\n'));
    c.sqlLine = lines.value(lines.size() - 2).trimmed();
    return c;
}

} // namespace

struct TypeCase
{
    const char *label;
    const char *csv;
    QStringList extra;     // more options (--sample N, --null TEXT)
    const char *sqlLine;   // the column's line in the CREATE TABLE
    const char *readAs;
    const char *len;
    const char *t;
};

TEST_F(NewLoadTest, InfersEachTypeFromTheHeaderAndTheRows)
{
    const QStringList sample1{QStringLiteral("--sample"), QStringLiteral("1")};
    const QStringList sample10{QStringLiteral("--sample"), QStringLiteral("10")};
    const QStringList nullNA{QStringLiteral("--null"), QStringLiteral("NA")};
    const TypeCase cases[] = {
        {"byteint key", "n\n1\n127\n", {}, "n BYTEINT", "key", "1", "3"},
        {"smallint key", "n\n1\n32767\n", {}, "n SMALLINT", "key", "2", "4"},
        {"integer key", "n\n1\n2147483647\n", {}, "n INTEGER", "key", "4", "5"},
        {"bigint key", "n\n1\n4294967294\n", {}, "n BIGINT", "key", "8", "6"},
        {"sampled whole numbers are at least INTEGER", "n\n1\n2\n", sample1, "n INTEGER", "key", "4", "5"},
        {"negative whole numbers as text", "n\n-5\n7\n", {}, "n BYTEINT", "text", "4", "3"},
        {"negative, sampled", "n\n-5\n7\n", sample1, "n INTEGER", "text", "11", "5"},
        {"bigint beyond keys", "n\n-5\n9223372036854775807\n", {}, "n BIGINT", "text", "20", "6"},
        {"20 digits", "n\n12345678901234567890\n-1\n", {}, "n DECIMAL(20,0)", "text", "21", "2"},
        {"decimal, sampled", "n\n12.50\n3.1\n", sample10, "n DECIMAL(6,2)", "text", "8", "2"},
        {"decimal, every row", "n\n12.50\n3.1\n", {}, "n DECIMAL(4,2)", "text", "6", "2"},
        {"negative decimal", "n\n-1.5\n2.25\n", {}, "n DECIMAL(3,2)", "text", "5", "2"},
        {"many decimals", "n\n0.123456\n1\n", {}, "n DECIMAL(7,6)", "text", "9", "2"},
        {"long decimal", "n\n12345678901234.5678\n1\n", {}, "n DECIMAL(18,4)", "text", "20", "2"},
        {"exponent", "n\n1e5\n2\n", {}, "n FLOAT", "float", "8", "1"},
        {"exponent beyond a double", "n\n1e400\n2\n", {}, "n VARCHAR(5) CHARACTER SET UNICODE", "text", "5",
         "7"},
        {"date", "n\n2024-02-29\n2023-01-01\n", {}, "n DATE FORMAT 'YYYY-MM-DD'", "text", "10", "0"},
        {"not a date", "n\n2023-02-30\n", {}, "n VARCHAR(10) CHARACTER SET UNICODE", "text", "10", "7"},
        {"leading zero is a code", "n\n00123\n5\n", {}, "n VARCHAR(5) CHARACTER SET UNICODE", "text", "5", "7"},
        {"text, every row", "n\nabc\n\xc3\x89mile\n", {}, "n VARCHAR(5) CHARACTER SET UNICODE", "text", "6", "7"},
        {"text, sampled", "n\nthe widest of them\nabc\n", sample1, "n VARCHAR(30) CHARACTER SET UNICODE", "text",
         "30", "7"},
        {"float suffix", "n:F\n1\n2\n", {}, "n FLOAT", "float", "8", "1"},
        {"key suffix", "n:K\n5\n", {}, "n BYTEINT", "key", "1", "3"},
        {"missing values ignored", "a,n\n1,\n2,5\n", {}, "n BYTEINT", "key", "1", "3"},
        {"quoted empty is missing in a number column", "n\n\"\"\n5\n", {}, "n BYTEINT", "key", "1", "3"},
        {"quoted empty in a text column", "n\n\"\"\nab\n", {}, "n VARCHAR(2) CHARACTER SET UNICODE", "text", "2",
         "7"},
        {"declared null marker", "n\nNA\n5.5\n", nullNA, "n DECIMAL(2,1)", "text", "4", "2"},
        {"undeclared null marker", "n\nNA\n5\n", {}, "n VARCHAR(2) CHARACTER SET UNICODE", "text", "2", "7"},
        {"CR LF lines", "id,n\r\n1,2\r\n", {}, "n BYTEINT", "key", "1", "3"},
    };
    for (const TypeCase &c : cases) {
        SCOPED_TRACE(c.label);
        const QString csv = writeFile(dir, QStringLiteral("t.csv"), c.csv);
        const Outcome o = newLoad(QStringList{csv, QStringLiteral("--table"), QStringLiteral("t"),
                                              QStringLiteral("--force")} + c.extra);
        ASSERT_EQ(o.exitCode, 0) << o.err;
        const ColumnInGraph g = lastColumn(path("t.ombrix"));
        EXPECT_EQ(g.sqlLine, QLatin1String(c.sqlLine));
        EXPECT_EQ(g.readAs, QLatin1String(c.readAs));
        EXPECT_EQ(g.len, QLatin1String(c.len));
        EXPECT_EQ(g.t, QLatin1String(c.t));
        // The statement printed for the user is the one in the graph.
        EXPECT_TRUE(o.out.contains(QLatin1String(c.sqlLine))) << o.out;
    }
}

struct BadCase
{
    const char *label;
    const char *csv;       // null: the file does not exist
    QStringList extra;
    const char *message;
};

TEST_F(NewLoadTest, RefusesUnusableFilesAndNamesWithoutWritingAGraph)
{
    const BadCase cases[] = {
        {"missing", nullptr, {}, "Cannot read CSV file '%1': no such file"},
        {"empty", "", {}, "CSV file '%1' is empty"},
        {"header only", "a,b\n", {}, "CSV file '%1' has a header (line 1) but no rows"},
        {"duplicate names", "id,name,ID\n1,2,3\n", {},
         "CSV file '%1', line 1: columns 1 and 3 of the header are both named 'ID'"},
        {"empty name", "id,,x\n1,2,3\n", {}, "CSV file '%1', line 1: column 2 of the header has no name"},
        {"separated by semicolons", "a;b;c\n1;2,5;x\n", {},
         "line 2: 2 fields where the header has 1 (the header holds ';' and no comma: the file looks separated by "
         "';', and CSV files are read separated by commas only; convert it first, for example with python3 -c"},
        {"separated by tabs", "a\tb\n1\t2,5\n", {}, "(the header holds tabs and no comma"},
        {"separated by semicolons, no comma anywhere", "a;b\n1;2\n", {},
         "--rename 'a;b=a_b'\n(the header holds ';' and no comma: the file looks separated by ';'"},
        {"mixed line endings", "a,b\r\n1,2\r\n3,4\n", {},
         "CSV file '%1', line 3: the line ends in LF where line 1 ends in CR LF"},
        {"bare CR", "a,b\r1,2\n", {}, "CSV file '%1', line 1: a carriage return (CR) without a line feed"},
        {"ragged", "a,b\n1,2\n\n3\n", {}, "CSV file '%1', line 4: 1 fields where the header has 2"},
        {"quote not closed", "a,b\n1,\"x\n", {}, "CSV file '%1', line 2: a quoted field is not closed"},
        {"quote inside", "a,b\n1,x\"y\n", {}, "CSV file '%1', line 2: a quote inside an unquoted field (column 2)"},
        {"not UTF-8", "a,b\n1,\xff\n", {}, "CSV file '%1', line 2: column 'b' holds text that is not valid UTF-8"},
        {"key suffix, not a key", "a:K\n1\n-2\n", {}, "CSV file '%1', line 3: '-2' in column 'a' is not a key"},
        {"a whole number past the sample", "n\n1\n2\n-1\n", {QStringLiteral("--sample"), QStringLiteral("2")},
         "CSV file '%1', line 4: '-1' in column 'n' does not fit INTEGER, the type the first 2 rows gave it: leave "
         "out --sample"},
        {"decimals past the sample", "n\n1.5\n12.3456\n", {QStringLiteral("--sample"), QStringLiteral("1")},
         "CSV file '%1', line 3: '12.3456' in column 'n' does not fit DECIMAL(4,1)"},
        {"text past the sample", "n\nab\nthe widest of them\n", {QStringLiteral("--sample"), QStringLiteral("1")},
         "line 3: 'the widest of them' in column 'n' does not fit VARCHAR(10) CHARACTER SET UNICODE"},
        {"line-number column named like a column", "csv_line,b\n1,2\n", {QStringLiteral("--line-numbers")},
         "--line-numbers: the CSV has a column named 'csv_line' already"},
        {"reserved word", "id,date\n1,2\n", {},
         "column 2 'date' is a Teradata reserved word, which the writer cannot load even quoted: give it a new "
         "name (for example 'date_')"},
        {"starts with a digit", "id,1st\n1,2\n", {}, "column 2 '1st' starts with a digit"},
        {"special character", "id,order date\n1,2\n", {},
         "column 2 'order date' holds ' ' (plain Teradata names are letters, digits, _, $ and #): give it a new name "
         "(for example 'order_date'), or keep it quoted as \"order date\" with --quote-names"},
        {"quoting does not save a reserved word", "id,user\n1,2\n", {QStringLiteral("--quote-names")},
         "column 2 'user' is a Teradata reserved word"},
        {"table name", "id\n1\n", {QStringLiteral("--table"), QStringLiteral("my-table")},
         "--table 'my-table' holds '-'"},
        {"table reserved", "id\n1\n", {QStringLiteral("--table"), QStringLiteral("Select")},
         "--table 'Select' is a Teradata reserved word: choose another table name"},
    };
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.label);
        const QString csv = path("bad.csv");
        QFile::remove(csv);
        if (c.csv)
            writeFile(dir, QStringLiteral("bad.csv"), c.csv);
        QStringList args{csv};
        if (!c.extra.contains(QStringLiteral("--table")))
            args << QStringLiteral("--table") << QStringLiteral("t");
        const Outcome o = newLoad(args + c.extra);
        EXPECT_EQ(o.exitCode, 1);
        QString message = QString::fromUtf8(c.message);
        if (message.contains(QLatin1String("%1")))
            message = message.arg(csv);
        EXPECT_TRUE(o.err.contains(message)) << o.err;
        EXPECT_FALSE(QFile::exists(path("bad.ombrix")));
    }
}

// A value wider than any FastLoad field (a row is at most 64 KiB) is named with its line and column,
// by characters or by UTF-8 bytes, quoted or not; the widest value a field carries is taken.
TEST_F(NewLoadTest, AValueNoFieldCanCarryIsNamedWithItsLine)
{
    struct Case
    {
        const char *label;
        QString value;
        const char *problem;   // null: taken
    };
    const Case cases[] = {
        {"32001 characters", QString(32001, u'x'), "holds a value of 32001 characters (32001 bytes)"},
        {"64002 bytes", QString(21334, QChar(0x20AC)), "holds a value of 21334 characters (64002 bytes)"},
        {"quoted, doubled quotes counted once", QStringLiteral("\"") + QString(40000, u'"') + QStringLiteral("a\""),
         nullptr},
        {"the widest that fits", QString(32000, QChar(0x00E9)), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString csv = writeFile(dir, QStringLiteral("wide.csv"),
                                      "id,note\n1,short\n2," + c.value.toUtf8() + "\n3,end\n");
        QFile::remove(path("wide.ombrix"));
        const Outcome o = newLoad({csv, QStringLiteral("--table"), QStringLiteral("t")});
        if (!c.problem) {
            EXPECT_EQ(o.exitCode, 0) << o.err;
            continue;
        }
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_TRUE(o.err.contains(QStringLiteral("CSV file '%1', line 3: column 2 'note' %2, more than a FastLoad "
                                                  "field can carry (a row is at most 64 KiB: a text of at most "
                                                  "32000 characters and 64000 bytes)")
                                       .arg(csv, QLatin1String(c.problem))))
            << o.err;
        EXPECT_FALSE(QFile::exists(path("wide.ombrix")));
    }
}

// Values that each fit their field but together make a record wider than FastLoad takes: refused, with
// the widest columns; one byte less loads.
TEST_F(NewLoadTest, ARecordWiderThanFastLoadTakesIsRefused)
{
    // id BYTEINT (1) + three VARCHAR fields (2 + n each) + 1 indicator byte.
    const auto file = [](int last) {
        return "id,a,b,c\n1," + QByteArray(25000, 'x') + ',' + QByteArray(25000, 'y') + ',' + QByteArray(last, 'z') +
               "\n2,x,y,z\n";
    };
    const int fits = int(64 * 1024) - 1 - 1 - 3 * 2 - 2 * 25000;
    const QString csv = writeFile(dir, QStringLiteral("rec.csv"), file(fits + 1));
    Outcome o = newLoad({csv, QStringLiteral("--table"), QStringLiteral("t")});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.err.contains(QStringLiteral("CSV file '%1': a row of its columns at their widest takes 65537 bytes, "
                                              "more than the 65536 bytes a FastLoad record may have (the widest: 'a' "
                                              "VARCHAR(25000), 'b' VARCHAR(25000), 'c' VARCHAR(%2))")
                                   .arg(csv)
                                   .arg(fits + 1)))
        << o.err;
    EXPECT_FALSE(QFile::exists(path("rec.ombrix")));
    writeFile(dir, QStringLiteral("rec.csv"), file(fits));
    o = newLoad({csv, QStringLiteral("--table"), QStringLiteral("t")});
    EXPECT_EQ(o.exitCode, 0) << o.err;
}

TEST_F(NewLoadTest, NeedsThePasswordOnStandardInputAndLeavesAnExistingGraph)
{
    const QString csv = writeFile(dir, QStringLiteral("p.csv"), "id\n1\n");
    for (const QByteArray &input : {QByteArray(), QByteArray("\n")}) {
        const Outcome o = newLoad({csv, QStringLiteral("--table"), QStringLiteral("t")}, input);
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_TRUE(o.err.contains(QStringLiteral("No password on standard input"))) << o.err;
        EXPECT_FALSE(QFile::exists(path("p.ombrix")));
    }
    writeFile(dir, QStringLiteral("p.ombrix"), "mine");
    const Outcome o = newLoad({csv, QStringLiteral("--table"), QStringLiteral("t")});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.err.contains(QStringLiteral("exists already: give another --out, or --force"))) << o.err;
    EXPECT_EQ(readFile(path("p.ombrix")), QByteArray("mine"));
}

TEST_F(NewLoadTest, ItsGraphLoadsTheFileIntoTheTableAndSummarisesTheRun)
{
    const Outcome init = runProgram(binary("teradata-standin"),
                                    {QStringLiteral("init"), QStringLiteral("--tdpid"), QStringLiteral("local"),
                                     QStringLiteral("--user"), QStringLiteral("loader")},
                                    QByteArray(kPassword) + '\n', dir.path());
    ASSERT_EQ(init.exitCode, 0) << init.err;
    QDir(dir.path()).mkdir(QStringLiteral("data"));
    const QString csv = writeFile(dir, QStringLiteral("data/orders.csv"),
                                  "order_id,customer,amount,ordered,weight,delta,\"order note\"\n"
                                  "1,Zoë Ångström,12.50,2024-02-29,0.125,-3,first\n"
                                  "2,\"Smith, John\",,2023-12-31,1e3,7,\n"
                                  "3,Ana,-0.75,,2.5,-12,\"say \"\"hi\"\"\"\n");
    const QString graph = path("orders.ombrix");
    const Outcome made = newLoad({csv, QStringLiteral("--table"), QStringLiteral("orders"), QStringLiteral("--tdpid"),
                                  QStringLiteral("local"), QStringLiteral("--login"), QStringLiteral("loader"),
                                  QStringLiteral("--out"), graph, QStringLiteral("--sample-all"),
                                  QStringLiteral("--quote-names")});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_TRUE(made.out.contains(QStringLiteral("CREATE MULTISET TABLE orders (\n  order_id BYTEINT,\n"
                                                 "  customer VARCHAR(12) CHARACTER SET UNICODE,\n"
                                                 "  amount DECIMAL(4,2),\n  ordered DATE FORMAT 'YYYY-MM-DD',\n"
                                                 "  weight FLOAT,\n  delta BYTEINT,\n"
                                                 "  \"order note\" VARCHAR(8) CHARACTER SET UNICODE\n"
                                                 ") PRIMARY INDEX (order_id);")))
        << made.out;
    // Where it logs on, and the two commands that follow.
    EXPECT_TRUE(made.out.contains(QStringLiteral("TeradataWriter (table orders on local as loader, password stored encrypted)")))
        << made.out;
    EXPECT_TRUE(made.out.contains(QStringLiteral("\n  ombrix check %1\n  ombrix run %1").arg(graph))) << made.out;
    const QByteArray saved = readFile(graph);
    EXPECT_FALSE(saved.contains(kPassword));
    EXPECT_TRUE(saved.contains("file='data/orders.csv'")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("file='data/orders-status.csv'")) << saved.toStdString();

    const Outcome run = runProgram(QStringLiteral(OMBRIX_EXECUTABLE), {QStringLiteral("run"), graph}, {}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    // Off a terminal there is no status line.
    EXPECT_FALSE(run.err.contains(QStringLiteral("\x1b[K")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("Summary of the load into orders:\n  rows read: 3\n"
                                                "  rows loaded: 3\n  rows rejected by the writer: 0\n"
                                                "  rows in error table orders_Ombrix_error_1: 0")))
        << run.out;
    EXPECT_TRUE(run.out.contains(QStringLiteral("  status of every row: %1\nResult: the graph finished")
                                     .arg(dir.filePath(QStringLiteral("data/orders-status.csv")))))
        << run.out;

    const Outcome rows = runProgram(binary("teradata-standin"),
                                    {QStringLiteral("rows"), QStringLiteral("--tdpid"), QStringLiteral("local"),
                                     QStringLiteral("--table"), QStringLiteral("orders")},
                                    {}, dir.path());
    ASSERT_EQ(rows.exitCode, 0) << rows.err;
    EXPECT_EQ(rows.out, QStringLiteral("order_id\tcustomer\tamount\tordered\tweight\tdelta\torder note\n"
                                       "1\tZoë Ångström\t12.50\t2024-02-29\t0.125\t-3\tfirst\n"
                                       "2\tSmith, John\t?\t2023-12-31\t1000\t7\t?\n"
                                       "3\tAna\t-0.75\t?\t2.5\t-12\tsay \"hi\"\n"));

    // A column narrowed by hand: its rows are rejected by the writer, and the summary says why.
    QByteArray narrowed = QString::fromUtf8(saved)
                              .replace(QRegularExpression(QStringLiteral("<Def name='customer' len='\\d+' t='7'/>")),
                                       QStringLiteral("<Def name='customer' len='4' t='7'/>"))
                              .toUtf8();
    ASSERT_NE(narrowed, saved);
    writeFile(dir, QStringLiteral("orders.ombrix"), narrowed);
    const Outcome again = runProgram(QStringLiteral(OMBRIX_EXECUTABLE), {QStringLiteral("run"), graph}, {}, dir.path());
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(again.out.contains(QStringLiteral("  rows loaded: 1\n  rows rejected by the writer: 2\n"
                                                  "    status 2 (text longer than its CHAR width): 2\n")))
        << again.out;
}

// Hostile paths: a file name the host would expand keeps every character (the graph loads that file,
// not `price$1.csv`), the graph is for its owner only, and links at the graph's and the status file's
// paths are existing files or refusals, never a way to write somewhere else.
TEST_F(NewLoadTest, FileNamesKeepEveryCharacterAndLinksAreNeverWrittenThrough)
{
    const Outcome init = runProgram(binary("teradata-standin"),
                                    {QStringLiteral("init"), QStringLiteral("--tdpid"), QStringLiteral("local"),
                                     QStringLiteral("--user"), QStringLiteral("loader")},
                                    QByteArray(kPassword) + '\n', dir.path());
    ASSERT_EQ(init.exitCode, 0) << init.err;
    const QString csv = writeFile(dir, QStringLiteral("price$$1.csv"), "id,price\n1,2.50\n2,3.75\n");
    writeFile(dir, QStringLiteral("price$1.csv"), "id,price\n7,7.77\n");
    const QStringList args{csv, QStringLiteral("--table"), QStringLiteral("prices"), QStringLiteral("--tdpid"),
                           QStringLiteral("local"), QStringLiteral("--login"), QStringLiteral("loader")};
    const QString graph = path("price$$1.ombrix");

    // A dangling link at the graph's path is a graph already there, named as a link.
    const QString target = path("elsewhere.ombrix");
    ASSERT_TRUE(QFile::link(target, graph));
    Outcome made = newLoad(args);
    EXPECT_EQ(made.exitCode, 1);
    EXPECT_TRUE(made.err.contains(QStringLiteral("The graph '%1' exists already as a symbolic link to '%2': give "
                                                 "another --out, or --force to replace it")
                                      .arg(graph, target)))
        << made.err;
    EXPECT_FALSE(QFile::exists(target));
    ASSERT_TRUE(QFile::remove(graph));

    made = newLoad(args);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const QByteArray saved = readFile(graph);
    EXPECT_TRUE(saved.contains("file='price$$$$1.csv'")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("file='price$$$$1-status.csv'")) << saved.toStdString();
    EXPECT_EQ(QFile::permissions(graph) & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);

    Outcome run = runProgram(QStringLiteral(OMBRIX_EXECUTABLE), {QStringLiteral("run"), graph}, {}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const Outcome rows = runProgram(binary("teradata-standin"),
                                    {QStringLiteral("rows"), QStringLiteral("--tdpid"), QStringLiteral("local"),
                                     QStringLiteral("--table"), QStringLiteral("prices")},
                                    {}, dir.path());
    ASSERT_EQ(rows.exitCode, 0) << rows.err;
    EXPECT_EQ(rows.out, QStringLiteral("id\tprice\n1\t2.50\n2\t3.75\n"));
    EXPECT_TRUE(QFile::exists(path("price$$1-status.csv")));

    // Another user's links: at the status file's path the run refuses before it loads, at the graph's
    // path --force does not write through it.
    QDir(dir.path()).mkdir(QStringLiteral("victim"));
    const QString victim = writeFile(dir, QStringLiteral("victim/important.txt"), "keep me");
    const QString status = path("price$$1-status.csv");
    ASSERT_TRUE(QFile::remove(status));
    std::string why;
    if (!testsupport::makeForeignLink(victim.toStdString(), status.toStdString(), &why))
        GTEST_SKIP() << why;
    run = runProgram(QStringLiteral(OMBRIX_EXECUTABLE), {QStringLiteral("run"), graph}, {}, dir.path());
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(QStringLiteral("'%1' is a symbolic link owned by another user; it is not written "
                                                "through").arg(status)))
        << run.err;
    ASSERT_TRUE(QFile::remove(graph));
    ASSERT_TRUE(testsupport::makeForeignLink(victim.toStdString(), graph.toStdString(), &why)) << why;
    made = newLoad(args + QStringList{QStringLiteral("--force")});
    EXPECT_EQ(made.exitCode, 1);
    EXPECT_TRUE(made.err.contains(QStringLiteral("is a symbolic link owned by another user"))) << made.err;
    EXPECT_EQ(readFile(victim), QByteArray("keep me"));
}

// A password the LOGON statement cannot carry as typed is refused where it is chosen, with what is
// wrong in it named; nothing is created then. A new local database is for its owner only.
TEST_F(NewLoadTest, PasswordsTheLogonCannotCarryAreRefusedAndTheDatabaseIsPrivate)
{
    struct Case
    {
        const char *password;
        const char *problem;   // null: usable
    };
    const Case cases[] = {
        {"New load 7", nullptr},
        {"a-b/c*d+e.f", nullptr},
        {"a*/b", nullptr},
        {"pass;word", "a semicolon (;)"},
        {"pass--word", "two hyphens (--), which start a comment"},
        {"pass/*word", "/*, which starts a comment"},
        {"pass,word", "a comma (,), which starts the account"},
        {"it's", "an apostrophe (')"},
        {"say\"so", "a quotation mark (\")"},
        {"trailing ", "a trailing blank"},
        {" leading", "a leading blank"},
    };
    for (const Case &c : cases) {
        const QString password = QString::fromLatin1(c.password);
        EXPECT_EQ(logonPasswordProblem(password), c.problem ? QString::fromLatin1(c.problem) : QString()) << c.password;
        EXPECT_EQ(logonPasswordRefusal(password).isEmpty(), c.problem == nullptr) << c.password;
    }

    const QString dataDir = path("td");
    const QString refusal = logonPasswordRefusal(QStringLiteral("pass;word"));
    ASSERT_TRUE(refusal.contains(QStringLiteral("it holds a semicolon (;), which the LOGON statement cannot carry")))
        << refusal;
    const QStringList initArgs{QStringLiteral("init"), QStringLiteral("--tdpid"), QStringLiteral("local"),
                               QStringLiteral("--user"), QStringLiteral("loader")};
    Outcome o = runProgram(binary("teradata-standin"), initArgs, "pass;word\n", dataDir);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.err, QStringLiteral("teradata-standin: %1\n").arg(refusal));
    EXPECT_FALSE(QFile::exists(dataDir + QStringLiteral("/local.sqlite")));
    o = runProgram(binary("teradata-standin"), initArgs, QByteArray(kPassword) + '\n', dataDir);
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(QFileInfo(dataDir).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(QFileInfo(dataDir + QStringLiteral("/local.sqlite")).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);

    const QString csv = writeFile(dir, QStringLiteral("p.csv"), "id\n1\n");
    o = newLoad({csv, QStringLiteral("--table"), QStringLiteral("t")}, "pw--x\n");
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.err.contains(logonPasswordRefusal(QStringLiteral("pw--x")))) << o.err;
    EXPECT_FALSE(QFile::exists(path("p.ombrix")));
}

// readCSV's column list, the form new-load writes: types for a plain header; a mismatch is an error
// naming the column.
TEST(ReadCSVColumnList, GivesAPlainHeaderItsTypesAndRefusesAMismatch)
{
    QTemporaryDir dir;
    const auto node = [&](const char *header, const char *columns) {
        const QString csv = writeFile(dir, QStringLiteral("in.csv"), QByteArray(header) + "\n1,2.5,x\n");
        const QString xml = QStringLiteral("<readCSV id='1' version='1' file='%1'><Columns>%2</Columns></readCSV>")
                                .arg(csv, QLatin1String(columns));
        return XMLNode::parseString(xml);
    };
    const char *list = "<Column name='id' type='key'/><Column name='amount' type='float'/>"
                       "<Column name='name' type='text'/>";
    {
        GlobalParameters parameters;
        ReadCSVAction read(node("id,amount:F,name", list), &parameters);
        ASSERT_FALSE(read.prepareRun());
        const OneRow *row = read.getOutputRowForOutputPin(0);
        EXPECT_EQ(row->getMetaType(0).type, int(MetaInfo::Key));
        EXPECT_EQ(row->getMetaType(1).type, int(MetaInfo::Float));
        EXPECT_EQ(row->getMetaType(2).type, int(MetaInfo::Text));
        // Saved and read back, the list is the same.
        QString saved;
        QTextStream out(&saved);
        read.saveXML(out, QString());
        out.flush();
        EXPECT_TRUE(saved.contains(QLatin1String(list))) << saved;
        read.close();
    }
    struct Mismatch
    {
        const char *header;
        const char *columns;
        const char *message;
    };
    const Mismatch mismatches[] = {
        {"id:F,amount,name", list, "column 'id' is float by its header suffix but key in the graph's column list"},
        {"id,amt,name", list, "column 2 is 'amt' in the header but 'amount' in the graph's column list"},
        {"id,amount", list, "the graph's column list names column 3 'name', which the header does not have"},
        {"id,amount,name,more", list, "the header's column 4 'more' is not in the graph's column list"},
        {"id,amount,name", "<Column name='id' type='number'/><Column name='amount'/><Column name='name'/>",
         "gives column 'id' a type other than key, float or text"},
    };
    for (const Mismatch &m : mismatches) {
        SCOPED_TRACE(m.header);
        LogCapture log;
        GlobalParameters parameters;
        parameters.runState = GlobalParameters::Running;
        ReadCSVAction read(node(m.header, m.columns), &parameters);
        EXPECT_TRUE(read.prepareRun());
        EXPECT_TRUE(log.text().contains(QLatin1String(m.message))) << log.text();
        EXPECT_EQ(int(parameters.runState), int(GlobalParameters::Failed));
        read.close();
    }
}

struct NameCase
{
    const char *name;
    TeradataNameCheck::Problem problem;
    const char *suggestion;
};

TEST(TeradataNames, SaysWhatIsWrongAndSuggestsAName)
{
    const NameCase cases[] = {
        {"order_id", TeradataNameCheck::Valid, ""},
        {"_x9", TeradataNameCheck::Valid, ""},
        {"amount$", TeradataNameCheck::Valid, ""},
        {"#id", TeradataNameCheck::Valid, ""},
        {"Selection", TeradataNameCheck::Valid, ""},
        {"SeLeCt", TeradataNameCheck::Reserved, "SeLeCt_"},
        {"2nd value", TeradataNameCheck::StartsWithNumber, "c_2nd_value"},
        {".x", TeradataNameCheck::StartsWithNumber, "x"},
        {"order-date (UTC)", TeradataNameCheck::SpecialCharacter, "order_date_UTC"},
        {"café", TeradataNameCheck::SpecialCharacter, "caf"},
        {"", TeradataNameCheck::Empty, ""},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TeradataNameCheck check = checkTeradataName(QString::fromUtf8(c.name));
        EXPECT_EQ(check.problem, c.problem);
        EXPECT_EQ(check.suggestion, QString::fromUtf8(c.suggestion));
        if (check.problem != TeradataNameCheck::Valid && check.problem != TeradataNameCheck::Empty) {
            EXPECT_EQ(checkTeradataName(check.suggestion).problem, TeradataNameCheck::Valid);
        }
    }
    EXPECT_EQ(checkTeradataName(QString(129, QLatin1Char('a'))).problem, TeradataNameCheck::TooLong);
    EXPECT_FALSE(checkTeradataName(QStringLiteral("a\"b")).quotable);
}


// new-load's graphs hold the writer's own default script, with records read untrimmed so that a text's
// trailing blanks arrive.
TEST(NewLoadScript, IsTheWritersDefaultWithoutTrimming)
{
    QString expected = defaultScriptTemplate();
    ASSERT_EQ(expected.count(QStringLiteral("set record formatted trim trailing;")), 1);
    expected.replace(QStringLiteral("set record formatted trim trailing;"), QStringLiteral("set record formatted;"));
    EXPECT_EQ(newLoadScriptTemplate(), expected);
}

// readCSV's options as a graph holds them: a line-number column, a renamed column, lines above the
// header, null markers; a file without a header. They read as documented and save as they were read.
TEST(ReadCSVOptions, ReadAsDocumentedAndSaveAsRead)
{
    QTemporaryDir dir;
    struct OptionCase
    {
        const char *label;
        QByteArray csv;
        QString element;            // the readCSV element, %1 the file
        QStringList names;          // of the rows
        QList<QStringList> rows;    // "<missing>" for a missing value
    };
    const QString M = QStringLiteral("<missing>");
    const OptionCase cases[] = {
        {"line numbers, a rename, skipped lines, markers",
         "exported today\nid,Year,note\n1,2024,NA\n2,\"NA\",\"two\nlines\"\n3,,x\n",
         QStringLiteral("<readCSV id='1' version='1' file='%1' skipLines='1'>\n<Columns><Column name='line' "
                        "type='key' source='line'/><Column name='id' type='key'/><Column name='yr' type='text' "
                        "from='Year' quotedEmpty='missing'/><Column name='note' type='text'/></Columns>\n"
                        "<Null text='NA'/>\n</readCSV>\n"),
         {"line", "id", "yr", "note"},
         {{"3", "1", "2024", M}, {"4", "2", "NA", "two\nlines"}, {"6", "3", M, "x"}}},
        {"no header", "1,a\n2,\"\"\n",
         QStringLiteral("<readCSV id='1' version='1' file='%1' header='no'>\n<Columns><Column name='n' type='key'/>"
                        "<Column name='t' type='text'/></Columns>\n</readCSV>\n"),
         {"n", "t"},
         {{"1", "a"}, {"2", ""}}},
    };
    for (const OptionCase &c : cases) {
        SCOPED_TRACE(c.label);
        const QString csv = writeFile(dir, QStringLiteral("o.csv"), c.csv);
        const QString element = c.element.arg(csv);
        GlobalParameters parameters;
        parameters.runState = GlobalParameters::Running;
        ReadCSVAction read(XMLNode::parseString(element), &parameters);
        ASSERT_FALSE(read.prepareRun());
        EXPECT_EQ(read.headerColumns(), c.names);
        read.setRunFunction();
        QList<QStringList> rows;
        const OneRow *row = read.getOutputRowForOutputPin(0);
        while (!read.runFunction(&read)) {
            QStringList cells;
            for (int i = 0; i < row->nColumns(); ++i) {
                const uint8_t *v = row->value(i);
                const bool missing = row->getMetaType(i).type == MetaInfo::Key
                                         ? (v[0] & v[1] & v[2] & v[3]) == 0xFF
                                         : v[0] == 0x80;
                cells << (missing ? M : row->col(i));
            }
            rows << cells;
        }
        EXPECT_EQ(rows, c.rows);
        read.close();
        QString saved;
        QTextStream out(&saved);
        read.saveXML(out, QString());
        out.flush();
        EXPECT_EQ(saved, element);
    }
}
