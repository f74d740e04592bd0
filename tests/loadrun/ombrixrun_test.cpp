// The whole chain as a user runs it: `ombrix run` on a graph readCSV -> TeradataWriter -> writeCSV, with
// the real plug-in module, the `fastload` stand-in and the INMOD module, the password only in the
// environment.

#include "tests/support/graphrunsetup.h"
#include "tests/support/testseed.h"
#include "platform/processliveness.h"
#include "teradatanames/rowstatus.h"
#include "standins/tddb/tdschema.h"
#include "standins/tddb/tddatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>
#include <random>

#include <gtest/gtest.h>

namespace {

constexpr char password[] = "Graph-run 42";

struct Result
{
    int exitCode = -1;
    QString log;   // standard error
    QString out;   // standard output: the summary
};

class OmbrixRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!pluginModuleBuilt())
            GTEST_SKIP() << "the plug-in module is not part of this build";
        ASSERT_TRUE(dir.isValid());
        ASSERT_NO_FATAL_FAILURE(createLoaderDatabase(dir.filePath(QStringLiteral("local.sqlite")), password));
    }

    void write(const QString &name, const QByteArray &bytes) { writeTestFile(dir.filePath(name), bytes); }

    // readCSV -> TeradataWriter -> writeCSV; `script`: the writer's Script child element (none when
    // empty); `writerFirst`: the writer's element before the readCSV's.
    void writeGraph(const QString &flOptions, const QString &fastLoadPath = QStringLiteral(FASTLOAD_PATH),
                    const QString &moreAttributes = QString(), const QString &script = QString(),
                    bool writerFirst = false)
    {
        const QString source = QStringLiteral("<readCSV id='1' version='1' file='in.csv'/>\n");
        const QString writer = QStringLiteral(
            "<TeradataWriter id='2' version='2.08' tableName='people' login='loader' tdPID='local' "
            "fastLoadPath='%1' flOptions='%2'%3>\n"
            "<CreateTable>%5</CreateTable>\n"
            "%4"
            "<Definitions><Def name='name' len='10'/></Definitions>\n"
            "</TeradataWriter>\n")
                                   .arg(fastLoadPath, flOptions, moreAttributes,
                                        script.isEmpty() ? QString() : QStringLiteral("<Script>%1</Script>\n").arg(script),
                                        createTable);
        const QString graph = QStringLiteral("<?xml version='1.0' encoding='UTF-8'?>\n<OmbrixGraph version='1'>\n")
            + (writerFirst ? writer + source : source + writer)
            + QStringLiteral("<writeCSV id='3' version='1' file='out.csv'/>\n</OmbrixGraph>\n");
        write(QStringLiteral("g.ombrix"), graph.toUtf8());
    }

    void startOmbrix(QProcess &p, const QStringList &options = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OMBRIX_DEFAULT_PASSWORD"), QString::fromLatin1(password));
        env.insert(QStringLiteral("OMBRIX_TD_DATA_DIR"), dir.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(OMBRIX_EXECUTABLE),
                QStringList{QStringLiteral("run")} + options + QStringList{dir.filePath(QStringLiteral("g.ombrix"))});
    }

    Result run(const QStringList &options = {})
    {
        QProcess p;
        startOmbrix(p, options);
        Result r;
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.exitCode = p.exitCode();
        r.log = QString::fromUtf8(p.readAllStandardError());
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        return r;
    }

    // A wrapper that notes FastLoad's process id in fastload.pid, then becomes FastLoad.
    QString pidNotingWrapper()
    {
        const QString wrapper = dir.filePath(QStringLiteral("fastload-wrapper.sh"));
        write(QStringLiteral("fastload-wrapper.sh"), QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec '%2' \"$@\"\n")
                                                         .arg(pidFile(), QStringLiteral(FASTLOAD_PATH))
                                                         .toUtf8());
        QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return wrapper;
    }
    QString pidFile() const { return dir.filePath(QStringLiteral("fastload.pid")); }
    qint64 fastLoadPid() const
    {
        QFile f(pidFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    }

    QTemporaryDir dir;
    QString createTable = QStringLiteral("CREATE TABLE people (id INTEGER, amount FLOAT, name VARCHAR(10))");
};

// The window a process has mapped, read from its memory map ("/dev/shm/OmbrixTeradata_..."); empty
// when it maps none (yet).
std::string windowMappedBy(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = maps.readAll();
    const qsizetype at = all.indexOf("/dev/shm/OmbrixTeradata_");
    if (at < 0)
        return {};
    QByteArray name = all.mid(at + 9);
    name.truncate(name.indexOf('\n') < 0 ? name.size() : name.indexOf('\n'));
    name.replace(" (deleted)", "");
    return name.trimmed().toStdString();
}

// The names in /dev/shm that belong to the window `name` (the section and its four semaphores).
QStringList shmNamesOf(const std::string &name)
{
    QStringList out;
    const QString n = QString::fromStdString(name);
    for (const QString &entry : QDir(QStringLiteral("/dev/shm")).entryList(QDir::Files | QDir::System))
        if (entry == n || entry.endsWith(QLatin1Char('_') + n + QStringLiteral("_Event")) ||
            entry.endsWith(QLatin1Char('_') + n + QStringLiteral("_Mut")))
            out << entry;
    return out;
}

bool eventually(const std::function<bool()> &condition, int timeoutMs = 20000)
{
    for (int waited = 0; !condition(); waited += 5) {
        if (waited > timeoutMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

} // namespace

TEST_F(OmbrixRunTest, GraphLoadsTheRowsAndWritesTheirStatus)
{
    write(QStringLiteral("in.csv"), "id:K,amount:F,name\n"
                                    "1,12.5,Émile\n"
                                    "2,,Zoë\n"
                                    "3,7,\n"
                                    "4,1.25,far too long a name\n"
                                    "5,-3,Ångström\n");
    writeGraph(QString());
    const Result r = run();
    ASSERT_EQ(r.exitCode, 0) << r.log.toStdString();
    EXPECT_TRUE(r.log.contains(QStringLiteral("[3] FastLoading \"people\":\n  Records in Ombrix=5\n")));
    EXPECT_TRUE(r.log.contains(QStringLiteral("  Records with Errors detected by Ombrix=1\n  Records sent to FastLoad=4\n")));
    EXPECT_FALSE(r.log.contains(QString::fromLatin1(password)));

    QFile out(dir.filePath(QStringLiteral("out.csv")));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(out.readAll()), QStringLiteral("id:K,amount:F,name,FASTLOAD_STATUS:K\n"
                                                               "1,12.5,Émile,0\n"
                                                               "2,,Zoë,0\n"
                                                               "3,7,,0\n"
                                                               "4,1.25,far too long a name,2\n"
                                                               "5,-3,Ångström,0\n"));
    tddb::Database db;
    ASSERT_FALSE(db.open(dir.filePath(QStringLiteral("local.sqlite"))));
    tddb::ResultSet rs;
    ASSERT_FALSE(db.tableRows(QStringLiteral("people"), &rs));
    ASSERT_EQ(rs.rows.size(), 4);
    EXPECT_EQ(rs.rows[0], QVariantList({qint64(1), 12.5, QStringLiteral("Émile")}));
    EXPECT_TRUE(rs.rows[1].at(1).isNull());
    EXPECT_TRUE(rs.rows[2].at(2).isNull());
    EXPECT_EQ(rs.rows[3], QVariantList({qint64(5), -3.0, QStringLiteral("Ångström")}));
}

// Every row read is accounted for in the summary: a writer reject, a row whose unique primary index is
// taken and a row FastLoad drops as a duplicate of another; the load completed with a warning, so the
// run exits 0, and the Result line says how many rows are in the table.
TEST_F(OmbrixRunTest, SummaryAccountsForDuplicateAndRejectedRows)
{
    write(QStringLiteral("in.csv"), "id:K,amount:F,name\n"
                                    "1,1.5,a\n"
                                    "2,2.5,b\n"
                                    "1,1.5,a\n"
                                    "3,3.5,far too long a name\n"
                                    "4,4.5,d\n"
                                    "2,9.5,z\n");
    createTable = QStringLiteral("CREATE TABLE people (id INTEGER, amount FLOAT, name VARCHAR(10)) UNIQUE PRIMARY INDEX (id)");
    writeGraph(QString());
    const Result r = run();
    ASSERT_EQ(r.exitCode, 0) << r.log.toStdString() << r.out.toStdString();
    EXPECT_TRUE(r.log.contains(QStringLiteral("[2] 1 duplicate rows were not loaded: FastLoad never loads a row twice; a "
                                              "column that tells rows apart, such as the line number, keeps them\n")))
        << r.log.toStdString();
    EXPECT_TRUE(r.log.contains(QStringLiteral("  Records Sent=5\n  Records Loaded=3\n"))) << r.log.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral(
        "  rows read: 6\n"
        "  rows loaded: 3\n"
        "  rows rejected by the writer: 1\n"
        "    status 2 (%1): 1\n"
        "  rows in error table people_Ombrix_error_1: 0 (values Teradata could not convert)\n"
        "  rows in error table people_Ombrix_error_2: 1 (rows whose unique primary index value was taken)\n"
        "  rows dropped by FastLoad as duplicates: 1\n").arg(QString::fromLatin1(rowStatusMeaning(2)))))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("Result: the graph finished; 3 of 6 rows are in the table\n")))
        << r.out.toStdString();
}

// No row reaches the writer (a file with its header only): the writer's short report says nothing was
// sent, so the summary says 0 rows were loaded, not "unknown".
TEST_F(OmbrixRunTest, ALoadOfNoRowsSaysNoneWereLoaded)
{
    write(QStringLiteral("in.csv"), "id:K,amount:F,name\n");
    writeGraph(QString());
    const Result r = run();
    EXPECT_EQ(r.exitCode, 0) << r.log.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("  rows read: 0\n  rows loaded: 0\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("Result: the graph finished; the load is done\n"))) << r.out.toStdString();
}

// FastLoad reports an error (the script's CREATE TABLE meets the existing empty table: 3803) but loads
// every row: the run fails and says what is in the table, and the status file is written.
TEST_F(OmbrixRunTest, ALoadCompletedWithErrorsFailsButSaysWhatIsInTheTable)
{
    {
        tddb::Database db;
        ASSERT_FALSE(db.open(dir.filePath(QStringLiteral("local.sqlite"))));
        ASSERT_FALSE(db.execute(QStringLiteral("CREATE TABLE people (id INTEGER, amount FLOAT, name VARCHAR(10))")));
    }
    write(QStringLiteral("in.csv"), "id:K,amount:F,name\n1,1.5,a\n2,2.5,b\n3,3.5,c\n");
    const QString keepsTable = QStringLiteral(
        "sessions &lt;MaxSession&gt; &lt;MinSession&gt;;\nlogon &lt;TDPID&gt;/&lt;Login&gt;,&lt;Password&gt;;\n"
        "&lt;Notify&gt;\nDROP TABLE &lt;TableName&gt;_Ombrix_error_1;\nDROP TABLE &lt;TableName&gt;_Ombrix_error_2;\n"
        "&lt;CreateTable&gt;\nset record formatted trim trailing;\n&lt;Defines&gt;\n"
        "begin loading &lt;TableName&gt; errorfiles &lt;TableName&gt;_Ombrix_error_1, &lt;TableName&gt;_Ombrix_error_2 NODROP INDICATORS;\n"
        "&lt;Insert&gt;\nend loading;\nlogoff;\n");
    writeGraph(QString(), QStringLiteral(FASTLOAD_PATH), QString(), keepsTable);
    const Result r = run();
    EXPECT_EQ(r.exitCode, 1) << r.log.toStdString();
    EXPECT_TRUE(r.log.contains(QStringLiteral(
        "[1] TeradataWriter Error: the load completed with errors: 3 rows are in the table; FastLoad reported: "
        "RDBMS error 3803: Table 'people' already exists. (exit code 8, highest return code 8).\n")))
        << r.log.toStdString();
    QFile out(dir.filePath(QStringLiteral("out.csv")));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << "the status file is written";
    EXPECT_EQ(QString::fromUtf8(out.readAll()),
              QStringLiteral("id:K,amount:F,name,FASTLOAD_STATUS:K\n1,1.5,a,0\n2,2.5,b,0\n3,3.5,c,0\n"));
    EXPECT_TRUE(r.out.contains(QStringLiteral("  status of every row: %1\n").arg(dir.filePath(QStringLiteral("out.csv")))))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("Result: the graph failed; see the errors above\n"))) << r.out.toStdString();
}

// A script that keeps a target holding rows: FastLoad's BEGIN LOADING refuses it (2636); the failure shows
// the database's reason and the summary says the table was left as it was.
TEST_F(OmbrixRunTest, ATargetHoldingRowsIsNamedAndLeftUnchanged)
{
    {
        tddb::Database db;
        ASSERT_FALSE(db.open(dir.filePath(QStringLiteral("local.sqlite"))));
        ASSERT_FALSE(db.execute(QStringLiteral("CREATE TABLE people (id INTEGER, amount FLOAT, name VARCHAR(10))")));
        ASSERT_FALSE(db.execute(QStringLiteral("INSERT INTO people VALUES (9, 9.5, 'kept')")));
    }
    write(QStringLiteral("in.csv"), "id:K,amount:F,name\n1,1.5,a\n2,2.5,b\n");
    const QString keepsTable = QStringLiteral(
        "sessions &lt;MaxSession&gt; &lt;MinSession&gt;;\nlogon &lt;TDPID&gt;/&lt;Login&gt;,&lt;Password&gt;;\n"
        "&lt;Notify&gt;\nDROP TABLE &lt;TableName&gt;_Ombrix_error_1;\nDROP TABLE &lt;TableName&gt;_Ombrix_error_2;\n"
        "set record formatted;\n&lt;Defines&gt;\n"
        "begin loading &lt;TableName&gt; errorfiles &lt;TableName&gt;_Ombrix_error_1, &lt;TableName&gt;_Ombrix_error_2 NODROP INDICATORS;\n"
        "&lt;Insert&gt;\nend loading;\nlogoff;\n");
    writeGraph(QString(), QStringLiteral(FASTLOAD_PATH), QString(), keepsTable);
    const Result r = run();
    EXPECT_EQ(r.exitCode, 1) << r.log.toStdString();
    EXPECT_TRUE(r.log.contains(QStringLiteral("RDBMS error 2636: people must be empty for Fast Loading.")))
        << r.log.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("  the load failed: RDBMS error 2636: people must be empty for Fast "
                                              "Loading; FastLoad ended with exit code 12 before")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\n  rows loaded: 0\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("Result: the graph failed; table people was left unchanged; see the errors above\n")))
        << r.out.toStdString();
    tddb::Database db;
    ASSERT_FALSE(db.open(dir.filePath(QStringLiteral("local.sqlite"))));
    tddb::ResultSet rs;
    ASSERT_FALSE(db.tableRows(QStringLiteral("people"), &rs)) << db.lastError().failureLine();
    ASSERT_EQ(rs.rows.size(), 1);
    EXPECT_EQ(rs.rows[0][2].toString(), QStringLiteral("kept"));
}

// A writer listed before its source receives no rows: the graph is refused before any row, naming both.
TEST_F(OmbrixRunTest, AWriterBeforeItsSourceFailsBeforeAnyRow)
{
    write(QStringLiteral("in.csv"), "id:K,amount:F,name\n1,1.5,a\n");
    writeGraph(QString(), QStringLiteral(FASTLOAD_PATH), QString(), QString(), true);
    const Result r = run();
    EXPECT_EQ(r.exitCode, 1) << r.log.toStdString();
    EXPECT_TRUE(r.log.contains(QStringLiteral(
        "[1] Cannot run the graph '%1': readCSV 1 reads no input, but TeradataWriter 2 comes before it and would "
        "receive no rows (the actions run as a chain in the order of the file): move readCSV 1 to the front\n")
                                   .arg(dir.filePath(QStringLiteral("g.ombrix")))))
        << r.log.toStdString();
    EXPECT_FALSE(r.log.contains(QStringLiteral("FastLoading")));

    // Without any source, nothing feeds the writer either.
    write(QStringLiteral("g.ombrix"), QStringLiteral("<?xml version='1.0' encoding='UTF-8'?>\n<OmbrixGraph version='1'>\n"
                                                     "<TeradataWriter id='2' version='2.08' tableName='people' login='loader' "
                                                     "tdPID='local' fastLoadPath='%1'/>\n</OmbrixGraph>\n")
                                          .arg(QStringLiteral(FASTLOAD_PATH))
                                          .toUtf8());
    const Result alone = run();
    EXPECT_EQ(alone.exitCode, 1) << alone.log.toStdString();
    EXPECT_TRUE(alone.log.contains(QStringLiteral(
        "[1] Cannot run the graph '%1': TeradataWriter 2 comes first, so no action feeds it rows (the actions run as "
        "a chain in the order of the file): put its source (a readCSV) before it\n")
                                       .arg(dir.filePath(QStringLiteral("g.ombrix")))))
        << alone.log.toStdString();
    tddb::Database db;
    ASSERT_FALSE(db.open(dir.filePath(QStringLiteral("local.sqlite"))));
    tddb::TableDef def;
    EXPECT_TRUE(db.table(QStringLiteral("people"), &def)) << "nothing was created";
}

// A refused logon leads the failure and the summary with the database's reason and what to check, not
// with FastLoad's exit code.
TEST_F(OmbrixRunTest, ARefusedLogonLeadsWithTheDatabasesReason)
{
    {
        tddb::Database db;
        ASSERT_FALSE(db.open(dir.filePath(QStringLiteral("local.sqlite"))));
        ASSERT_FALSE(db.setPassword(QStringLiteral("loader"), QByteArray("another password")));
    }
    // More rows than the window holds: records wait for FastLoad when it gives up.
    QByteArray csv = "id:K,amount:F,name\n";
    for (int i = 0; i < 60000; ++i)
        csv += QByteArray::number(i) + ",1.5,a\n";
    write(QStringLiteral("in.csv"), csv);
    writeGraph(QString());
    const Result r = run();
    EXPECT_EQ(r.exitCode, 1) << r.log.toStdString();
    const QString why = QStringLiteral("RDBMS error 8017: The UserId, Password or Account is invalid: check the user and "
                                       "password (login 'loader' on 'local'); FastLoad ended with exit code 12 and "
                                       "loaded nothing.");
    EXPECT_TRUE(r.log.contains(QStringLiteral("[1] TeradataWriter Error: ") + why + QLatin1Char('\n'))) << r.log.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Summary of the load into people:\n  the load failed: ") + why + QLatin1Char('\n')))
        << r.out.toStdString();
    // FastLoad never logged on: the table was left as it was, and the summary says no row was loaded.
    EXPECT_TRUE(r.out.contains(QStringLiteral("\n  rows loaded: 0\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("table people was left unchanged"))) << r.out.toStdString();
    EXPECT_FALSE(r.log.contains(QString::fromLatin1(password)));
}

// Ctrl-C acts at once also while FastLoad has not read its script (a large one, behind a FastLoad that
// reads its input late): `ombrix` ends with 130 well within the time FastLoad would take.
TEST_F(OmbrixRunTest, CtrlCActsAtOnceWhileFastLoadHasNotReadItsScript)
{
    const QString wrapper = dir.filePath(QStringLiteral("fastload-late.sh"));
    write(QStringLiteral("fastload-late.sh"), QStringLiteral("#!/bin/sh\necho $$ > '%1'\nsleep 30 </dev/null >/dev/null 2>&1\n"
                                                             "exec '%2' \"$@\"\n")
                                                  .arg(pidFile(), QStringLiteral(FASTLOAD_PATH))
                                                  .toUtf8());
    QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QByteArray csv = "id:K,amount:F,name\n";
    for (int i = 0; i < 2000; ++i)
        csv += QByteArray::number(i) + ",1.5,n\n";
    write(QStringLiteral("in.csv"), csv);
    const QString script = QStringLiteral(
        "sessions <MaxSession> <MinSession>;\nlogon <TDPID>/<Login>,<Password>;\n<Notify>\n/* %1 */\n"
        "DROP TABLE <TableName>_Ombrix_error_1;\nDROP TABLE <TableName>_Ombrix_error_2;\nDROP TABLE <TableName>;\n"
        "<CreateTable>\nset record formatted trim trailing;\n<Defines>\n"
        "begin loading <TableName> errorfiles <TableName>_Ombrix_error_1, <TableName>_Ombrix_error_2 NODROP INDICATORS;\n"
        "<Insert>\nend loading;\nlogoff;\n").arg(QString(400000, QLatin1Char('x')));
    writeGraph(QString(), wrapper, QString(), script.toHtmlEscaped());

    QProcess host;
    startOmbrix(host, {QStringLiteral("--progress=off")});
    ASSERT_TRUE(host.waitForStarted());
    ASSERT_TRUE(eventually([&] { return fastLoadPid() > 0; })) << "FastLoad never started";
    QThread::msleep(300);
    ASSERT_EQ(host.state(), QProcess::Running);
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(host.processId()), SIGINT);
    ASSERT_TRUE(host.waitForFinished(20000));
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(host.exitCode(), 130) << host.readAllStandardError().toStdString();
    EXPECT_LE(elapsed, 2000) << "Ctrl-C took " << elapsed << " ms";
}

TEST_F(OmbrixRunTest, FastLoadFailingMidLoadFailsTheGraph)
{
    QByteArray csv = "id:K,amount:F,name\n";
    for (int i = 0; i < 50; ++i)
        csv += QByteArray::number(i) + ",1.5,n" + QByteArray::number(i) + "\n";
    write(QStringLiteral("in.csv"), csv);
    writeGraph(QStringLiteral("--fail-after 10"));
    const Result r = run();
    EXPECT_EQ(r.exitCode, 1) << r.log.toStdString();
    EXPECT_TRUE(r.log.contains(QStringLiteral("[1] TeradataWriter Error: FastLoad ended with exit code 12 before it had read all")))
        << r.log.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.csv")))) << "a failed graph writes no CSV";
}

// A TDPID that names no system: the failure and the summary lead with FastLoad's reason and name the TDPID.
TEST_F(OmbrixRunTest, AnUnreachableSystemLeadsTheFailureWithItsReason)
{
    write(QStringLiteral("in.csv"), "id:K,amount:F,name\n1,1.5,a\n2,2.5,b\n");
    writeGraph(QString());
    QFile graph(dir.filePath(QStringLiteral("g.ombrix")));
    ASSERT_TRUE(graph.open(QIODevice::ReadOnly));
    const QByteArray text = graph.readAll().replace("tdPID='local'", "tdPID='nowhere'");
    graph.close();
    write(QStringLiteral("g.ombrix"), text);
    const Result r = run();
    EXPECT_EQ(r.exitCode, 1) << r.log.toStdString();
    const QString lead = QStringLiteral("TeradataWriter Error: CLI error: the Teradata system 'nowhere' cannot be reached");
    EXPECT_TRUE(r.log.contains(QStringLiteral("[1] ") + lead)) << r.log.toStdString();
    EXPECT_TRUE(r.log.contains(QStringLiteral("check the TDPID 'nowhere' (the Teradata system the writer logs on to)")))
        << r.log.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("the load failed: CLI error: the Teradata system 'nowhere'")))
        << r.out.toStdString();
}

// A FastLoad that stops taking records fails the graph after --stall-timeout, with its last words.
TEST_F(OmbrixRunTest, StallTimeoutFailsTheGraph)
{
    QByteArray csv = "id:K,amount:F,name\n";
    for (int i = 0; i < 10; ++i)
        csv += QByteArray::number(i) + ",1,n\n";
    write(QStringLiteral("in.csv"), csv);
    writeGraph(QStringLiteral("--hang-after 2"));
    const Result r = run({QStringLiteral("--stall-timeout"), QStringLiteral("1")});
    EXPECT_EQ(r.exitCode, 1) << r.log.toStdString();
    EXPECT_TRUE(r.log.contains(QStringLiteral("[1] TeradataWriter Error: FastLoad has taken no record for 1 s, the stall time-out")))
        << r.log.toStdString();
    EXPECT_TRUE(r.log.contains(QStringLiteral("Hanging after 2 records"))) << r.log.toStdString();
}

// FastLoad is bound to the host's lifetime: when `ombrix` is killed in the middle of a load, FastLoad
// (here hanging after two records) does not outlive it, and nothing of the window is left in /dev/shm.
TEST_F(OmbrixRunTest, FastLoadDiesWithAKilledHost)
{
    QByteArray csv = "id:K,amount:F,name\n";
    for (int i = 0; i < 20; ++i)
        csv += QByteArray::number(i) + ",1,n\n";
    write(QStringLiteral("in.csv"), csv);
    writeGraph(QStringLiteral("--hang-after 2"), pidNotingWrapper());

    QProcess host;
    startOmbrix(host);
    ASSERT_TRUE(host.waitForStarted());
    qint64 pid = 0;
    ASSERT_TRUE(eventually([&] { return (pid = fastLoadPid()) > 0; }));
    std::string window;
    ASSERT_TRUE(eventually([&] { return !(window = windowMappedBy(pid)).empty(); })) << "FastLoad never opened the window";
    QThread::msleep(300);
    ASSERT_TRUE(platform::processIsAlive(pid)) << "FastLoad should hang, not end";
    ::kill(pid_t(host.processId()), SIGKILL);
    ASSERT_TRUE(host.waitForFinished(10000));
    const bool gone = eventually([&] { return !platform::processIsAlive(pid); }, 5000);
    EXPECT_TRUE(gone) << "FastLoad " << pid << " outlived its host";
    if (!gone)
        ::kill(pid_t(pid), SIGKILL);
    EXPECT_EQ(shmNamesOf(window), QStringList());
}

// A status file that meets a full disk (a private 64 KiB tmpfs in a mount namespace of its own) fails
// the run with the system's reason, and nothing is left there.
TEST_F(OmbrixRunTest, AFullDiskForTheStatusFileFailsTheRunWithItsReason)
{
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                      QStringLiteral("mount -t tmpfs -o size=64k tmpfs /mnt")}) != 0)
        GTEST_SKIP() << "this machine allows no private tmpfs (unshare -m and mount need the right to)";
    QByteArray csv = "id:K,amount:F,name\n";
    for (int i = 0; i < 10000; ++i)
        csv += QByteArray::number(i) + ",1.5,a name of some length\n";
    write(QStringLiteral("in.csv"), csv);
    writeGraph(QString());
    const QString full = dir.filePath(QStringLiteral("full"));
    ASSERT_TRUE(QDir().mkdir(full));
    QFile graph(dir.filePath(QStringLiteral("g.ombrix")));
    ASSERT_TRUE(graph.open(QIODevice::ReadOnly));
    const QByteArray text = graph.readAll().replace("file='out.csv'", "file='full/out.csv'");
    graph.close();
    write(QStringLiteral("g.ombrix"), text);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMBRIX_DEFAULT_PASSWORD"), QString::fromLatin1(password));
    env.insert(QStringLiteral("OMBRIX_TD_DATA_DIR"), dir.path());
    env.insert(QStringLiteral("OMBRIX_GRAPH"), dir.filePath(QStringLiteral("g.ombrix")));
    env.insert(QStringLiteral("OMBRIX_FULL"), full);
    env.insert(QStringLiteral("OMBRIX_EXE"), QStringLiteral(OMBRIX_EXECUTABLE));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                                        QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$OMBRIX_FULL\" && "
                                                       "exec \"$OMBRIX_EXE\" run \"$OMBRIX_GRAPH\"")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString log = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[1] Cannot write CSV file '%1/out.csv': No space left on device").arg(full)))
        << log.toStdString();
}

// Both processes that hold the clear password, the host (from the graph and the environment) and
// FastLoad (its script's LOGON), leave no core file when they die of a signal that dumps core, in a
// folder where a process that holds the same password in the open (`cat`) does leave one.
TEST_F(OmbrixRunTest, ACrashLeavesNoCoreFileWithThePassword)
{
    const QString control = dir.filePath(QStringLiteral("control"));
    ASSERT_TRUE(QDir().mkdir(control));
    QProcess cat;
    cat.setWorkingDirectory(control);
    cat.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("ulimit -c unlimited && exec cat")});
    ASSERT_TRUE(cat.waitForStarted());
    cat.write(QByteArray(password) + '\n');
    ASSERT_TRUE(eventually([&] { return cat.bytesAvailable() > 0 || cat.waitForReadyRead(10); }));
    ::kill(pid_t(cat.processId()), SIGQUIT);
    ASSERT_TRUE(cat.waitForFinished(20000));
    const QStringList controlCores = QDir(control).entryList({QStringLiteral("core*")}, QDir::Files);
    if (controlCores.isEmpty())
        GTEST_SKIP() << "this machine writes no core file into the working folder (see /proc/sys/kernel/core_pattern)";
    QFile core(QDir(control).filePath(controlCores.first()));
    ASSERT_TRUE(core.open(QIODevice::ReadOnly));
    ASSERT_TRUE(core.readAll().contains(password)) << "the control core should hold the password";

    const QString work = dir.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkdir(work));
    QByteArray csv = "id:K,amount:F,name\n";
    for (int i = 0; i < 20; ++i)
        csv += QByteArray::number(i) + ",1,n\n";
    write(QStringLiteral("in.csv"), csv);
    writeGraph(QStringLiteral("--hang-after 2"), pidNotingWrapper());
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMBRIX_DEFAULT_PASSWORD"), QString::fromLatin1(password));
    env.insert(QStringLiteral("OMBRIX_TD_DATA_DIR"), dir.path());
    env.insert(QStringLiteral("OMBRIX_GRAPH"), dir.filePath(QStringLiteral("g.ombrix")));
    env.insert(QStringLiteral("OMBRIX_EXE"), QStringLiteral(OMBRIX_EXECUTABLE));
    host.setProcessEnvironment(env);
    host.setWorkingDirectory(work);
    host.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                      QStringLiteral("ulimit -c unlimited && exec \"$OMBRIX_EXE\" run \"$OMBRIX_GRAPH\"")});
    ASSERT_TRUE(host.waitForStarted());
    qint64 pid = 0;
    ASSERT_TRUE(eventually([&] { return (pid = fastLoadPid()) > 0 && !windowMappedBy(pid).empty(); }));
    QThread::msleep(200);   // FastLoad hangs after its two records, the host waits for it
    // The host is held while FastLoad dumps, so that it neither ends the run nor kills FastLoad first.
    ::kill(pid_t(host.processId()), SIGSTOP);
    ::kill(pid_t(pid), SIGQUIT);
    EXPECT_TRUE(eventually([&] { return !platform::processIsAlive(pid); }));
    ::kill(pid_t(host.processId()), SIGQUIT);
    ::kill(pid_t(host.processId()), SIGCONT);
    ASSERT_TRUE(host.waitForFinished(20000));
    EXPECT_EQ(host.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(QDir(work).entryList({QStringLiteral("core*")}, QDir::Files), QStringList());
}

// SIGKILL of `ombrix` or of FastLoad, or two quick Ctrl-C's, at random moments of a load once FastLoad
// holds the window: nothing of the window stays in /dev/shm and no FastLoad process is left.
TEST_F(OmbrixRunTest, KillsAtRandomMomentsLeaveNothingBehind)
{
    QByteArray csv = "id:K,amount:F,name\n";
    for (int i = 0; i < 100000; ++i)
        csv += QByteArray::number(i) + ",1.5,name " + QByteArray::number(i) + "\n";
    write(QStringLiteral("in.csv"), csv);
    writeGraph(QStringLiteral("--no-store"), pidNotingWrapper());
    const uint32_t seed = testSeed("OmbrixRunTest.KillsAtRandomMomentsLeaveNothingBehind");
    SCOPED_TRACE("OMBRIX_TEST_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    for (int round = 0; round < 30; ++round) {
        // SIGKILL to ombrix, SIGKILL to FastLoad, or two quick Ctrl-C's to ombrix.
        const int kind = round % 3;
        const bool killHost = kind != 1;
        const int delayMs = std::uniform_int_distribution<int>(0, 150)(random);
        SCOPED_TRACE(QStringLiteral("round %1: %2 after %3 ms")
                         .arg(round)
                         .arg(kind == 0 ? QStringLiteral("SIGKILL to ombrix")
                                        : kind == 1 ? QStringLiteral("SIGKILL to FastLoad")
                                                    : QStringLiteral("two SIGINTs to ombrix"))
                         .arg(delayMs)
                         .toStdString());
        QFile::remove(pidFile());
        QProcess host;
        startOmbrix(host);
        ASSERT_TRUE(host.waitForStarted());
        qint64 pid = 0;
        ASSERT_TRUE(eventually([&] { return (pid = fastLoadPid()) > 0; }));
        // Both sides hold the window once FastLoad's module has opened it and removed the names.
        std::string window;
        const bool held = eventually([&] {
            if (window.empty())
                window = windowMappedBy(pid);
            return (!window.empty() && shmNamesOf(window).isEmpty()) || !platform::processIsAlive(pid);
        });
        ASSERT_TRUE(held);
        QThread::msleep(delayMs);
        if (kind == 2) {
            ::kill(pid_t(host.processId()), SIGINT);
            QThread::msleep(60);   // past the host's 50 ms look at the interrupts
            ::kill(pid_t(host.processId()), SIGINT);
        } else {
            ::kill(pid_t(killHost ? host.processId() : pid), SIGKILL);
        }
        ASSERT_TRUE(host.waitForFinished(20000));
        if (!killHost) {
            // A killed FastLoad fails the run, unless it had read every record and ended before the kill.
            const QString log = QString::fromUtf8(host.readAllStandardError());
            EXPECT_TRUE(host.exitCode() != 0 || log.contains(QStringLiteral("  Records Read=100000\n"))) << log.toStdString();
        }
        EXPECT_TRUE(eventually([&] { return !platform::processIsAlive(pid); }, 5000)) << "FastLoad " << pid << " survived";
        if (!window.empty()) {
            EXPECT_EQ(shmNamesOf(window), QStringList());
        }
    }
}

// A /dev/shm too small for the window (a private 4 MiB tmpfs in a mount namespace of its own) fails the
// creation with the system's reason, instead of killing the host at its first record.
TEST_F(OmbrixRunTest, ATooSmallDevShmFailsTheRunWithItsReason)
{
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                      QStringLiteral("mount -t tmpfs -o size=4m tmpfs /dev/shm")}) != 0)
        GTEST_SKIP() << "this machine allows no private /dev/shm (unshare -m and mount need the right to)";
    write(QStringLiteral("in.csv"), "id:K,amount:F,name\n1,1,a\n2,2,b\n");
    writeGraph(QString(), QStringLiteral(FASTLOAD_PATH), QStringLiteral(" memoryBufferSize='16'"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMBRIX_DEFAULT_PASSWORD"), QString::fromLatin1(password));
    env.insert(QStringLiteral("OMBRIX_TD_DATA_DIR"), dir.path());
    env.insert(QStringLiteral("OMBRIX_GRAPH"), dir.filePath(QStringLiteral("g.ombrix")));
    env.insert(QStringLiteral("OMBRIX_EXE"), QStringLiteral(OMBRIX_EXECUTABLE));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                                        QStringLiteral("mount -t tmpfs -o size=4m tmpfs /dev/shm && "
                                                       "exec \"$OMBRIX_EXE\" run \"$OMBRIX_GRAPH\"")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString log = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(p.exitCode(), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[1] Cannot create Shared Memory Window(1): No space left on device")))
        << log.toStdString();
}
