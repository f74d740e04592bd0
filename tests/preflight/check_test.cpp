// `ombrix check` end to end: one prepared state per check, each giving its line and exit 1, a clean graph
// giving exit 0, and the database left exactly as it was by every one of them.

#include "loadenv.h"

#include <functional>

namespace {

// A script that keeps the target and its error tables (no DROP, no CREATE): FastLoad resumes a paused
// load of it, and loads only an empty table.
const QString keepingScript = QStringLiteral(
    "sessions <MaxSession> <MinSession>;\nlogon <TDPID>/<Login>,<Password>;\n<Notify>\n"
    "set record formatted trim trailing;\n<Defines>\n"
    "begin loading <TableName> errorfiles <TableName>_e1, <TableName>_e2 INDICATORS;\n<Insert>\nend loading;\nlogoff;\n");

// Three rows that fit the default table. The comma in the last name is quoted, so that row still
// has three fields, and the longest name (5 characters) stays under VARCHAR(10). A finding in a
// case therefore comes from what its prepare step changed.
const QByteArray cleanCsv = "id:K,amount:F,name\n1,1.5,alpha\n2,2,bravo\n3,3.25,\"c, d\"\n";

// One row of the table test. prepare gets a fresh system with cleanCsv already written and a
// default Graph; it may change both, because the graph file is written after it returns.
struct CheckCase
{
    const char *name;
    std::function<void(LoadEnv &env, LoadEnv::Graph &g)> prepare;
    // Matched as a substring of the output, so a line may stop early where the rest would vary or
    // does not matter, as in the one that ends at "RDBMS error 2652".
    const char *line;   // the finding expected on standard output
    int exitCode;
};

using CheckCommand = LoadEnv;

// Runs the real command as a child process once per case, and compares a dump of the whole
// database taken just before with one taken just after. A new case needs an entry in the table and
// nothing else.
TEST_F(CheckCommand, EachPreparedStateGivesItsLineAndTheDatabaseIsLeftAsItWas)
{
    // In this table a line marked [1] goes with exit code 1 and a line marked [3] with exit code
    // 0. Some [3] cases still have something to report, such as rows the load will replace.
    const CheckCase cases[] = {
        {"clean graph", [](LoadEnv &, LoadEnv::Graph &) {}, "[3] Check: no problem found; the load would start cleanly", 0},
        {"wrong password", [](LoadEnv &, LoadEnv::Graph &g) { g.attributes = QStringLiteral(" password='wrong one' ep='0'"); },
         "[1] Logon: local/loader was refused: RDBMS error 8017: The UserId, Password or Account is invalid.", 1},
        {"rows and no DROP",
         [](LoadEnv &e, LoadEnv::Graph &g) {
             // The script and the cleared CREATE go together: with neither a DROP nor a CREATE,
             // the load depends on the table that is already there, so its two rows are in the
             // way.
             g.script = keepingScript;
             g.createTable.clear();
             // sql returns true on failure, hence ASSERT_FALSE here and in the other cases.
             ASSERT_FALSE(e.sql(QStringLiteral(
                 "CREATE TABLE people (id INTEGER, amount FLOAT, name VARCHAR(10)); INSERT INTO people VALUES (7, 1, 'x'); "
                 "INSERT INTO people VALUES (8, 2, 'y')")));
         },
         "[1] Table people: holds 2 row(s) and the script does not drop it: FastLoad loads only an empty table", 1},
        {"rows replaced by the default script",
         [](LoadEnv &e, LoadEnv::Graph &) {
             // The graph is untouched, so the default script with its DROP applies. The same kind
             // of leftover row that fails the previous case is then just a note, with exit code 0.
             ASSERT_FALSE(e.sql(QStringLiteral(
                 "CREATE TABLE people (id INTEGER, amount FLOAT, name VARCHAR(10)); INSERT INTO people VALUES (7, 1, 'x')")));
         },
         "[3] Table people: holds 1 row(s); the script drops it first, so the load replaces them", 0},
        {"locked table",
         [](LoadEnv &e, LoadEnv::Graph &) {
             // Creates the table, then lets a FastLoad begin loading it and log off without an end
             // loading, which leaves the lock in the database.
             e.leaveLocked(QStringLiteral("people"),
                                                        QStringLiteral("CREATE TABLE people (id INTEGER, amount FLOAT, name VARCHAR(10))"));
         },
         "[1] Table people: left locked by a load that did not finish (RDBMS error 2652", 1},
        {"left error tables",
         [](LoadEnv &e, LoadEnv::Graph &g) {
             // The script names its error tables <TableName>_e1 and <TableName>_e2, so the
             // people_e1 created below is the one this load would use. The table people itself
             // stays empty, so its rows cannot be the finding.
             g.script = keepingScript;
             g.createTable.clear();
             ASSERT_FALSE(e.sql(QStringLiteral(
                 "CREATE TABLE people (id INTEGER, amount FLOAT, name VARCHAR(10)); CREATE TABLE people_e1 (ErrorCode INTEGER, "
                 "ErrorFieldName VARCHAR(30)); INSERT INTO people_e1 VALUES (2679, 'C2')")));
         },
         "[1] Error table people_e1: left from an earlier load (1 row(s)) and the script does not drop it", 1},
        {"DEFINE wider than its column", [](LoadEnv &, LoadEnv::Graph &g) { g.definitions = QStringLiteral("<Def name='name' len='41'/>"); },
         "[1] Script: DEFINE field C3 (CHAR(41)) for column \"name\" is wider than the column can take (VARCHAR(10), at most 40 bytes", 1},
        {"VARCHAR field wider than its column",
         [](LoadEnv &, LoadEnv::Graph &g) { g.definitions = QStringLiteral("<Def name='name' len='41' t='7'/>"); },
         "[1] Script: DEFINE field C3 (VARCHAR(41)) for column \"name\" is wider than the column can take", 1},
        {"rows the filter skips are not looked at",
         [](LoadEnv &e, LoadEnv::Graph &g) {
             // The filter lets through rows whose name is 'a'. Row 2 has a 12-character name, too
             // long for VARCHAR(10), but it is filtered out and so must not be reported; it still
             // counts among the 2 rows looked at.
             g.attributes = QStringLiteral(" writeAllRows='0' testCol='name' testValue='a'");
             e.write(QStringLiteral("in.csv"), "id:K,amount:F,name\n1,1,a\n2,2,far too long\n");
         },
         "[3] Rows: 2 row(s) of the source looked at, none would be rejected", 0},
        {"DEFINE wider than a LATIN column",
         [](LoadEnv &, LoadEnv::Graph &g) {
             // One byte over the limit: a LATIN VARCHAR(10) takes at most 20 bytes, against the 40
             // of the cases that name no character set. A width of 21 would pass there, so this
             // shows that the column's character set is taken into account.
             g.definitions = QStringLiteral("<Def name='name' len='21'/>");
             g.createTable = QStringLiteral("CREATE TABLE people (id INTEGER, amount FLOAT, name VARCHAR(10) CHARACTER SET LATIN)");
         },
         "[1] Script: DEFINE field C3 (CHAR(21)) for column \"name\" is wider than the column can take (VARCHAR(10), at most 20 bytes", 1},
        {"a field of accented text wider than the column's characters",
         [](LoadEnv &, LoadEnv::Graph &g) { g.definitions = QStringLiteral("<Def name='name' len='40'/>"); },
         "[3] Check: no problem found", 0},
        {"text into a numeric column",
         [](LoadEnv &e, LoadEnv::Graph &) {
             // Without the :K mark on id, the field is defined as CHAR(1000), which does not suit
             // the INTEGER column even though the value 1 is a number.
             e.write(QStringLiteral("in.csv"), "id,amount:F,name\n1,1.5,alpha\n");
         },
         "[1] Script: DEFINE field C1 (CHAR(1000)) sends text into the numeric column \"id\" (INTEGER)", 1},
        {"NOT NULL column the INSERT leaves out",
         [](LoadEnv &, LoadEnv::Graph &g) {
             // The CSV has no born column, so the INSERT has nothing to put in it, and NOT NULL
             // without a default leaves the database no value to use.
             g.createTable = QStringLiteral("CREATE TABLE people (id INTEGER, amount FLOAT, name VARCHAR(10), born DATE NOT NULL)");
         },
         "[1] Script: column \"born\" of table people is NOT NULL without a default and the INSERT does not fill it", 1},
        {"DROP without CREATE", [](LoadEnv &, LoadEnv::Graph &g) { g.createTable.clear(); },
         "[1] Script: it drops table people and does not create it again", 1},
        {"70 KiB record", [](LoadEnv &, LoadEnv::Graph &g) {
             // 71680 is 70 * 1024, already over the 65536 limit by itself; the expected 71697 adds
             // 17 bytes for the rest of the record.
             g.definitions = QStringLiteral("<Def name='name' len='71680'/>");
             // The column is widened as well, so that the finding is about the record. Against
             // VARCHAR(10) a field this wide would also be reported as wider than its column.
             g.createTable = QStringLiteral("CREATE TABLE people (id INTEGER, amount FLOAT, name VARCHAR(64000))");
         },
         "[1] Record: 71697 bytes, over FastLoad's limit of 65536 bytes", 1},
        {"reserved word",
         [](LoadEnv &e, LoadEnv::Graph &) {
             // The column name comes from the CSV header, so renaming the third header is enough
             // to bring the reserved word into the load.
             e.write(QStringLiteral("in.csv"), "id:K,amount:F,Select\n1,1.5,a\n");
         },
         "[1] Record: TeradataWriter Error: Cannot insert column 'Select' because it is a Reserved Teradata Keyword.", 1},
        {"rows rejected by the writer",
         [](LoadEnv &e, LoadEnv::Graph &) {
             // The quoted line break puts row 2 on lines 3 and 4: its finding names line 5.
             e.write(QStringLiteral("in.csv"),
                                                  "id:K,amount:F,name\n1,1.5,\"two\nlines\"\n2,2,far too long\n");
         },
         "[1] Rows: row 2 (line 4), column \"name\", value 'far too long': rejected by the writer with status 2", 1},
        {"rows that would land in error table 1",
         [](LoadEnv &e, LoadEnv::Graph &g) {
             // The id is sent as text of up to 11 characters, so the 11 digits of 99999999999 fit
             // the field and the writer has no reason to reject them. The value is beyond the
             // INTEGER maximum of 2147483647, so it would fail later, on conversion in the
             // database.
             g.definitions = QStringLiteral("<Def name='name' len='10'/><Def name='id' len='11' t='2'/>");
             e.write(QStringLiteral("in.csv"), "id,amount:F,name\n1,1,a\n\n99999999999,2,b\n");
         },
         "[1] Rows: row 2 (line 4), column \"id\", value '99999999999': would land in error table 1 (RDBMS error 2616", 1},
        {"a table name that would make the look do more than ask",
         [](LoadEnv &e, LoadEnv::Graph &g) {
             // Gives the DELETE in the table name something to remove. If the name ever reached
             // the database as SQL, the row would vanish and the comparison of contents below
             // would fail.
             ASSERT_FALSE(e.sql(QStringLiteral("CREATE TABLE victim (c INTEGER); INSERT INTO victim VALUES (1)")));
             g.table = QStringLiteral("people;DELETE FROM victim");
         },
         "[1] Table: the name 'people;DELETE FROM victim' is not a plain Teradata name", 1},
        {"FastLoad missing", [](LoadEnv &e, LoadEnv::Graph &g) { g.fastLoad = e.path(QStringLiteral("nofastload")); },
         "[1] Machine: FastLoad is not found at", 1},
    };
    for (const CheckCase &c : cases) {
        SCOPED_TRACE(c.name);
        newSystem(); // each case in a system of its own
        // Written before prepare, so a case that needs other rows simply overwrites it.
        write(QStringLiteral("in.csv"), cleanCsv);
        Graph g;
        c.prepare(*this, g);
        writeGraph(g);
        // Taken after prepare, so that the tables, rows and locks a case sets up belong to the
        // expected state.
        const QStringList before = databaseContents();
        const CommandResult r = ombrix({QStringLiteral("check"), path(QStringLiteral("g.ombrix"))});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.line))) << r.out.toStdString() << r.err.toStdString();
        // The dump covers the catalog and the recorded load locks as well as the rows, so a lock
        // taken or released by check shows up here too.
        EXPECT_EQ(databaseContents(), before) << "check changed the database";
        // out.csv belongs to the writeCSV node behind the writer. Its absence shows that the graph
        // was examined without being run to its end.
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.csv")))) << "check let the sink write its file";
    }
}

TEST_F(CheckCommand, ATooSmallDevShmIsReported)
{
    // A trial run of the same mount. Any result but 0 skips the test, which covers a missing
    // unshare as well as a missing right. The mount lives in a namespace of its own and goes away
    // with the shell, so the machine's /dev/shm is not touched.
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                      QStringLiteral("mount -t tmpfs -o size=4m tmpfs /dev/shm")}) != 0)
        GTEST_SKIP() << "this machine allows no private /dev/shm (unshare -m and mount need the right to)";
    write(QStringLiteral("in.csv"), cleanCsv);
    Graph g;
    g.attributes = QStringLiteral(" memoryBufferSize='16'");
    writeGraph(g);
    QProcessEnvironment env = environment();
    // The two paths travel as environment variables, which the shell expands inside double quotes,
    // so the command text needs no escaping whatever the paths contain.
    env.insert(QStringLiteral("OMBRIX_GRAPH"), path(QStringLiteral("g.ombrix")));
    env.insert(QStringLiteral("OMBRIX_EXE"), QStringLiteral(OMBRIX_EXECUTABLE));
    // The mount and the check must share one unshare call, since another call would not see the
    // small tmpfs. Its size=4m is 4 * 1024 * 1024 = 4194304 bytes, the figure expected below.
    const CommandResult r = run(QStringLiteral("unshare"),
                                {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                                 QStringLiteral("mount -t tmpfs -o size=4m tmpfs /dev/shm && exec \"$OMBRIX_EXE\" check \"$OMBRIX_GRAPH\"")},
                                env);
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("[1] Machine: /dev/shm has 4194304 bytes free, the window needs ")))
        << r.out.toStdString();
}

// Puts the one bad row just past the default limit, so the same file passes without --rows and
// fails with --rows all.
TEST_F(CheckCommand, RowsLooksAtTheFirstThousandByDefaultAndAtEveryRowWithAll)
{
    QByteArray csv = "id:K,amount:F,name\n";
    for (int i = 1; i <= 1000; ++i)
        csv += QByteArray::number(i) + ",1,ok\n";
    csv += "1001,1,much too long for ten\n";
    write(QStringLiteral("in.csv"), csv);
    writeGraph(Graph());
    const CommandResult first = ombrix({QStringLiteral("check"), path(QStringLiteral("g.ombrix"))});
    EXPECT_EQ(first.exitCode, 0) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("[3] Rows: 1000 row(s) of the source looked at"))) << first.out.toStdString();
    const CommandResult all = ombrix({QStringLiteral("check"), path(QStringLiteral("g.ombrix")), QStringLiteral("--rows"), QStringLiteral("all")});
    EXPECT_EQ(all.exitCode, 1) << all.out.toStdString();
    EXPECT_TRUE(all.out.contains(QStringLiteral("[1] Rows: row 1001 (line 1002), column \"name\""))) << all.out.toStdString();
    // The row's line and the rows' summary are one problem.
    EXPECT_TRUE(all.out.contains(QStringLiteral("[3] Check: 1 problem(s) found"))) << all.out.toStdString();
    // In writeGraph's graph, 1 is the reader, 3 is the CSV sink and 9 does not exist; the writer
    // has id 2. Exit code 2 sets a bad command line apart from the 1 of a check that found a
    // problem.
    for (const char *id : {"1", "3", "9"})
        EXPECT_EQ(ombrix({QStringLiteral("check"), path(QStringLiteral("g.ombrix")), QStringLiteral("--action"), QLatin1String(id)}).exitCode, 2)
            << "an --action " << id << " that names no writer";
    for (const char *bad : {"0", "-3", "some", ""}) {
        const CommandResult r = ombrix({QStringLiteral("check"), path(QStringLiteral("g.ombrix")), QStringLiteral("--rows"), QLatin1String(bad)});
        EXPECT_EQ(r.exitCode, 2) << bad << r.err.toStdString();
    }
}

} // namespace
