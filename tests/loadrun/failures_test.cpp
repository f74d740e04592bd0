// Failures of a load run (FastLoad missing, crashing, ending early, refusing the logon), aborting a run
// from another thread, and close() in every state. Nothing may hang, and after close() nothing of the run
// may be left: no window names in /dev/shm, no FastLoad process.

#include "loadrunfixture.h"
#include "teradata/teradatasettingsxml.h"

#include <QFile>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <csignal>
#include <thread>

namespace {

Def wideText(const char *name, int width)
{
    Def d;
    d.name = QString::fromLatin1(name);
    d.len = width;
    return d;
}

// Polls `condition` every 10 ms for at most timeoutMs.
bool eventually(const std::function<bool()> &condition, int timeoutMs = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

class LoadRunFailureTest : public LoadRunTest
{
protected:
    // `rows` rows of an id and a text; with `wide`, records of 60000 bytes in a 1 MiB buffer, so that the
    // ring holds only a handful of them.
    void loadRows(int rows, bool wide)
    {
        columns({{QStringLiteral("id"), MetaInfo::Key}, {QStringLiteral("body"), MetaInfo::Text}});
        const int width = wide ? 60000 : 20;
        writer->settings.Definitions = {wideText("body", width)};
        writer->settings.memoryBufferSize = 1;
        writer->settings.CreateTable = QStringLiteral("CREATE TABLE t_load (id INTEGER, body VARCHAR(%1))").arg(width);
        for (int i = 0; i < rows; ++i) {
            OneRow &r = addRow();
            r.setKey(0, uint32_t(i));
            r.setText(1, QStringLiteral("row %1").arg(i));
        }
    }

    void expectFailed(const RunOutcome &o, const QRegularExpression &message)
    {
        EXPECT_TRUE(o.finished);
        EXPECT_EQ(gp.runState, GlobalParameters::Failed);
        EXPECT_TRUE(writer->hasError);
        const QStringList errors = log.at(MainUI::Error);
        ASSERT_EQ(errors.size(), 1) << log.dump().toStdString();
        EXPECT_TRUE(message.match(errors[0]).hasMatch()) << errors[0].toStdString();
    }
};

TEST_F(LoadRunFailureTest, WrongFastLoadPathFailsWithTheStartMessage)
{
    loadRows(3, false);
    writer->settings.fastLoadPath = dir.filePath(QStringLiteral("no such folder/fastload"));
    const RunOutcome o = runToEnd();
    expectFailed(o, QRegularExpression(QStringLiteral("^Cannot run FastLoad: Check your path to \"FastLoad\\.exe\"$")));
    EXPECT_EQ(o.calls, 1);
    EXPECT_TRUE(o.statuses.isEmpty());
    EXPECT_TRUE(writer->fastLoad.hasProcess()) << "the unstarted process stays for close";
    EXPECT_FALSE(log.contains(QStringLiteral("FastLoading")));
    closeAndCheckReleased(o);
}

// FastLoad going away while records still wait for it fails the run with its exit code, whether the
// worker is waiting for a free slot (wide records: the ring is full) or has already written the end.
TEST_F(LoadRunFailureTest, FastLoadEndingBeforeItReadAllRecordsFailsTheRun)
{
    struct Case
    {
        const char *options;
        bool wide;
        const char *message;
    };
    const Case cases[] = {
        {"--crash-after 3", false, "^TeradataWriter Error: FastLoad crashed \\(exit code 9\\) before it had read all"},
        {"--crash-after 3", true, "^TeradataWriter Error: FastLoad crashed \\(exit code 9\\) before it had read all"},
        {"--fail-after 3", false, "^TeradataWriter Error: FastLoad ended with exit code 12 before it had read all"},
        {"--fail-after 3", true, "^TeradataWriter Error: FastLoad ended with exit code 12 before it had read all"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.options) + (c.wide ? " wide" : " narrow"));
        input.clear();
        gp.runState = GlobalParameters::Running;
        writer->hasError = 0;
        fastLoadOptions(QString::fromLatin1(c.options));
        loadRows(c.wide ? 100 : 6, c.wide);
        const LogCapture mark;   // only this case's entries
        const RunOutcome o = runToEnd();
        EXPECT_TRUE(o.finished);
        EXPECT_EQ(gp.runState, GlobalParameters::Failed);
        EXPECT_TRUE(writer->hasError);
        const QStringList errors = mark.at(MainUI::Error);
        ASSERT_EQ(errors.size(), 1) << mark.dump().toStdString();
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.message)).match(errors[0]).hasMatch())
            << errors[0].toStdString();
        if (c.wide) {
            EXPECT_LT(fetched.load(), input.size()) << "the failure is seen while records still wait";
        }
        closeAndCheckReleased(o);
    }
}

// How FastLoad ends decides how the run ends, judged by what it did and by its codes: its own failures
// (a refused logon, a misspelt statement, a load that never reaches END LOADING, a return code of 8
// behind an exit code of 0, an exit code of 8 or 12 after every record was read, a kill or a crash,
// a stall past the time-out) fail the run with FastLoad's reasons at level 1, each with its exact
// message; return code 4 (rows in an error table) is a warning; an error after END LOADING completed
// says what is in the table. The report stays as it is.
TEST_F(LoadRunFailureTest, FastLoadEndingsDecideTheRunsOutcome)
{
    // A FastLoad that does its work, then ends the way `after` says.
    const auto wrapped = [&](const char *name, const char *after) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\n'%1' \"$@\"\n%2\n").arg(QStringLiteral(FASTLOAD_PATH), QString::fromLatin1(after)).toUtf8());
        f.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    const QString exits0 = wrapped("fastload-exits-0.sh", "exit 0");
    const QString exits4 = wrapped("fastload-exits-4.sh", "exit 4");
    const QString exits8 = wrapped("fastload-exits-8.sh", "exit 8");
    const QString exits12 = wrapped("fastload-exits-12.sh", "exit 12");
    const QString killed = wrapped("fastload-killed.sh", "kill -KILL $$");
    const QString crashes = wrapped("fastload-crashes.sh", "kill -SEGV $$");
    const QString upi = QStringLiteral("CREATE TABLE t_load (id INTEGER, body VARCHAR(20)) UNIQUE PRIMARY INDEX (id)");
    const QString misspelt = QString(defaultScriptTemplate()).replace(QStringLiteral("set record"), QStringLiteral("set recrod"));
    const QString logoffFirst = QString(defaultScriptTemplate()).replace(QStringLiteral("end loading;\nlogoff;"),
                                                                QStringLiteral("logoff;\nend loading;"));
    // The table exists (empty) and the script does not drop it: its CREATE TABLE fails with 3803, and
    // FastLoad loads every row all the same.
    const QString keepsTable = QString(defaultScriptTemplate()).remove(QStringLiteral("DROP TABLE <TableName>;\n"));
    struct Case
    {
        const char *name;
        QString script;            // empty: the default
        QString createTable;       // empty: the fixture's
        const char *options;
        QString program;           // empty: the stand-in itself
        const char *password;      // null: the right one
        int stallTimeout;
        bool tableExists;
        const char *error;         // the message's first line; null: the run succeeds
        const char *reason;        // a text of FastLoad's among the lines under the error
        bool warning;
        int rowsInTable;           // -1: not looked at
    };
    const Case cases[] = {
        {"a clean load", {}, {}, "", {}, nullptr, 0, false, nullptr, nullptr, false, 6},
        {"exit 0 after every record", {}, {}, "", exits0, nullptr, 0, false, nullptr, nullptr, false, 6},
        {"return code 4: duplicate keys in error table 2", {}, upi, "", {}, nullptr, 0, false, nullptr, nullptr, true, 4},
        {"exit 4 after every record", {}, {}, "", exits4, nullptr, 0, false, nullptr, nullptr, true, 6},
        {"exit 8 after every record", {}, {}, "", exits8, nullptr, 0, false,
         "TeradataWriter Error: the load completed with errors: 6 rows are in the table; FastLoad reported: no "
         "reason in its output (exit code 8, highest return code 0).", nullptr, false, 6},
        {"exit 12 after every record", {}, {}, "", exits12, nullptr, 0, false,
         "TeradataWriter Error: the load completed with errors: 6 rows are in the table; FastLoad reported: no "
         "reason in its output (exit code 12, highest return code 0).", nullptr, false, 6},
        {"CREATE TABLE fails with 3803, the rows load", keepsTable, {}, "", {}, nullptr, 0, true,
         "TeradataWriter Error: the load completed with errors: 6 rows are in the table; FastLoad reported: "
         "RDBMS error 3803: Table 't_load' already exists. (exit code 8, highest return code 8).", "3803", false, 6},
        {"return code 8 behind exit code 0 after every record", keepsTable, {}, "", exits0, nullptr, 0, true,
         "TeradataWriter Error: the load completed with errors: 6 rows are in the table; FastLoad reported: "
         "RDBMS error 3803: Table 't_load' already exists. (exit code 0, highest return code 8).", "3803", false, 6},
        {"refused logon, exit 12", {}, {}, "", {}, "not the password", 0, false,
         "TeradataWriter Error: RDBMS error 8017: The UserId, Password or Account is invalid: check the user "
         "and password (login 'loader' on 'local'); FastLoad ended with exit code 12 and loaded nothing.",
         "RDBMS error 8017", false, -1},
        {"misspelt statement, exit 8", misspelt, {}, "", {}, nullptr, 0, false,
         "TeradataWriter Error: FastLoad ended with exit code 8 before it had read all the records (6 sent to "
         "it): the load is incomplete.", "recrod", false, -1},
        {"return code 8 behind exit code 0", misspelt, {}, "", exits0, nullptr, 0, false,
         "TeradataWriter Error: FastLoad ended with exit code 0 before it had read all the records (6 sent to "
         "it): the load is incomplete.", "recrod", false, -1},
        {"logoff before END LOADING", logoffFirst, {}, "", {}, nullptr, 0, false,
         "TeradataWriter Error: FastLoad paused the load of table 't_load' (exit code 4): the script logs off "
         "before END LOADING, so nothing was applied to the table.", "Paused", false, -1},
        {"killed after the last record", {}, {}, "", killed, nullptr, 0, false,
         "TeradataWriter Error: FastLoad crashed (exit code 9) after the last record: the load is incomplete.",
         nullptr, false, -1},
        {"crashed after the last record", {}, {}, "", crashes, nullptr, 0, false,
         "TeradataWriter Error: FastLoad crashed (exit code 11) after the last record: the load is incomplete.",
         nullptr, false, -1},
        {"crash before the last record", {}, {}, "--crash-after 3", {}, nullptr, 0, false,
         "TeradataWriter Error: FastLoad crashed (exit code 9) before it had read all the records (6 sent to "
         "it): the load is incomplete.", "Crashing", false, -1},
        {"fatal error, exit 12", {}, {}, "--fail-after 3", {}, nullptr, 0, false,
         "TeradataWriter Error: FastLoad ended with exit code 12 before it had read all the records (6 sent to "
         "it): the load is incomplete.", "fatal error after 3 records", false, -1},
        {"hang past the stall time-out", {}, {}, "--hang-after 2", {}, nullptr, 1, false,
         "TeradataWriter Error: FastLoad has taken no record for 1 s, the stall time-out of this run: the run "
         "is stopped and FastLoad ended.", "Hanging", false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        input.clear();
        gp.runState = GlobalParameters::Running;
        gp.stallTimeoutSeconds = c.stallTimeout;
        writer->hasError = writer->hasWarning = 0;
        loadRows(6, false);
        if (!c.createTable.isEmpty())
            writer->settings.CreateTable = c.createTable;
        if (c.tableExists) {
            tddb::Database db;
            ASSERT_FALSE(db.open(dbPath));
            (void)db.execute(QStringLiteral("DROP TABLE t_load"));
            ASSERT_FALSE(db.execute(writer->settings.CreateTable));
        }
        if (c.warning && c.program.isEmpty())   // rows 4 and 5 repeat the keys of rows 0 and 1
            input[4]->setKey(0, 0), input[5]->setKey(0, 1);
        writer->settings.Script = c.script.isEmpty() ? defaultScriptTemplate() : c.script;
        writer->settings.fastLoadPath = c.program.isEmpty() ? QStringLiteral(FASTLOAD_PATH) : c.program;
        writer->settings.password = QString::fromLatin1(c.password ? c.password : loaderPassword);
        fastLoadOptions(QString::fromLatin1(c.options));
        const LogCapture mark;
        const RunOutcome o = runToEnd();
        EXPECT_TRUE(o.finished);
        const QStringList errors = mark.at(MainUI::Error);
        if (!c.error) {
            EXPECT_EQ(gp.runState, GlobalParameters::Running);
            EXPECT_FALSE(writer->hasError) << mark.dump().toStdString();
            EXPECT_TRUE(errors.isEmpty());
        } else {
            EXPECT_EQ(gp.runState, GlobalParameters::Failed);
            EXPECT_TRUE(writer->hasError);
            ASSERT_EQ(errors.size(), 1) << mark.dump().toStdString();
            EXPECT_EQ(errors[0].section(QLatin1Char('\n'), 0, 0).toStdString(), std::string(c.error));
            EXPECT_TRUE(errors[0].contains(QStringLiteral("\nFastLoad's last messages:\n  "))) << errors[0].toStdString();
            if (c.reason) {
                EXPECT_TRUE(errors[0].contains(QString::fromLatin1(c.reason))) << errors[0].toStdString();
            }
        }
        EXPECT_EQ(bool(writer->hasWarning), c.warning);
        const QStringList notices = mark.at(MainUI::Odbc).filter(QStringLiteral("error tables"));
        if (c.warning) {
            ASSERT_EQ(notices.size(), 1) << mark.dump().toStdString();
            const int inTable2 = c.program.isEmpty() ? 2 : 0;
            EXPECT_EQ(notices[0], QStringLiteral("TeradataWriter Warning: FastLoad ended with return code 4: the load "
                                                 "completed, but rows went to its error tables: 0 rows in "
                                                 "t_load_Ombrix_error_1, %1 rows in t_load_Ombrix_error_2").arg(inTable2));
        } else {
            EXPECT_TRUE(notices.isEmpty());
        }
        if (c.rowsInTable >= 0) {
            EXPECT_EQ(tableRows().rows.size(), c.rowsInTable);
        }
        for (const LogEntry &e : mark.all())
            EXPECT_FALSE(e.text.contains(QStringLiteral("not the password"))) << e.text.toStdString();
        closeAndCheckReleased(o);
    }
    gp.stallTimeoutSeconds = 0;
}

// FastLoad's environment is the host's without the default password and the cipher key.
TEST_F(LoadRunFailureTest, FastLoadsEnvironmentHoldsNoPasswordSetting)
{
    const QString envFile = dir.filePath(QStringLiteral("fastload.env"));
    const QString wrapper = dir.filePath(QStringLiteral("fastload-env.sh"));
    {
        QFile f(wrapper);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nenv > '%1'\nexec '%2' \"$@\"\n").arg(envFile, QStringLiteral(FASTLOAD_PATH)).toUtf8());
        f.close();
        QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("OMBRIX_DEFAULT_PASSWORD", "default secret");
    qputenv("OMBRIX_PASSWORD_KEY", "0123456789abcdef");
    qputenv("OMBRIX_TEST_MARK", "kept");
    loadRows(2, false);
    writer->settings.fastLoadPath = wrapper;
    const RunOutcome o = runToEnd();
    qunsetenv("OMBRIX_DEFAULT_PASSWORD");
    qunsetenv("OMBRIX_PASSWORD_KEY");
    qunsetenv("OMBRIX_TEST_MARK");
    EXPECT_FALSE(writer->hasError) << log.dump().toStdString();
    QFile f(envFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray env = f.readAll();
    EXPECT_TRUE(env.contains("OMBRIX_TEST_MARK=kept"));
    EXPECT_FALSE(env.contains("OMBRIX_DEFAULT_PASSWORD"));
    EXPECT_FALSE(env.contains("OMBRIX_PASSWORD_KEY"));
    EXPECT_FALSE(env.contains("default secret"));
    EXPECT_FALSE(env.contains(loaderPassword)) << "the script, not the environment, carries the password";
    closeAndCheckReleased(o);
}

// The password stays out of every log, also when FastLoad echoes the LOGON statement with the password
// in it (this wrapper prints it as a statement echo, as a FastLoad may): the LOGON is masked where it
// stands, and nothing else is, so a password that is also a word of FastLoad's messages ("records")
// does not show itself by being hidden there.
TEST_F(LoadRunFailureTest, PasswordStaysOutOfEveryLogAlsoWhenFastLoadEchoesTheLogon)
{
    const QString echoing = dir.filePath(QStringLiteral("fastload-echoes-logon.sh"));
    {
        QFile f(echoing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nscript=$(cat)\n"
                               "printf '%s\\n' \"$script\" | grep -i '^logon' | sed 's/^/0002 /'\n"
                               "printf '%s\\n' \"$script\" | exec '%1' \"$@\"\n")
                    .arg(QStringLiteral(FASTLOAD_PATH)).toUtf8());
        f.close();
        QFile::setPermissions(echoing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    {
        tddb::Database db;
        ASSERT_FALSE(db.open(dbPath));
        ASSERT_FALSE(db.addUser(QStringLiteral("recorder"), QByteArray("records")));
    }
    struct Case
    {
        const char *name;
        const char *options;
        bool fails;
    };
    const Case cases[] = {
        {"a clean load, debug output logged", "", false},
        {"a fatal error after one record", "--fail-after 1", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        input.clear();
        gp.runState = GlobalParameters::Running;
        writer->hasError = 0;
        loadRows(3, false);
        writer->settings.login = QStringLiteral("recorder");
        writer->settings.password = QStringLiteral("records");
        writer->settings.fastLoadPath = echoing;
        writer->settings.debug = true;
        writer->settings.outputScript = true;
        fastLoadOptions(QString::fromLatin1(c.options));
        const LogCapture mark;
        const RunOutcome o = runToEnd();
        EXPECT_EQ(bool(writer->hasError), c.fails) << mark.dump().toStdString();
        const QStringList outputs = mark.at(MainUI::Report).filter(QRegularExpression(QStringLiteral("^FastLoad output=\n")));
        ASSERT_EQ(outputs.size(), 1);
        EXPECT_TRUE(outputs[0].contains(QStringLiteral("\n0002 logon local/recorder,********\n"))) << outputs[0].toStdString();
        for (const LogEntry &e : mark.all())
            EXPECT_FALSE(e.text.contains(QStringLiteral(",records"))) << e.text.toStdString();
        if (c.fails) {
            const QStringList errors = mark.at(MainUI::Error);
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].contains(QStringLiteral("Ending with a fatal error after 1 records, as --fail-after asks")))
                << errors[0].toStdString();
        }
        closeAndCheckReleased(o);
    }
}

// The checks before FastLoad starts: nothing is dropped, created or started, and the message says
// what to change.
TEST_F(LoadRunFailureTest, ScriptChecksRefuseBeforeAnythingIsDropped)
{
    {
        tddb::Database db;
        ASSERT_FALSE(db.open(dbPath));
        ASSERT_FALSE(db.execute(QStringLiteral("CREATE TABLE t_load (id INTEGER, body VARCHAR(20))")));
    }
    const QString noBegin = QString(defaultScriptTemplate()).replace(
        QRegularExpression(QStringLiteral("begin loading[^;]*;\n")), QString());
    const QString noEnd = QString(defaultScriptTemplate()).remove(QStringLiteral("end loading;\n"));
    const QString commentedCreate = QString(defaultScriptTemplate()).replace(
        QStringLiteral("<CreateTable>"), QStringLiteral("/* create table <TableName> (id integer); */"));
    struct Case
    {
        const char *name;
        QString table;
        QString script;
        QString createTable;
        const char *message;
    };
    const Case cases[] = {
        {"empty table name", QString(), defaultScriptTemplate(), QStringLiteral("CREATE TABLE x (id INTEGER)"),
         "TeradataWriter Error: no table name is set"},
        {"default script, CreateTable empty", QStringLiteral("t_load"), defaultScriptTemplate(), QString(),
         "TeradataWriter Error: the script drops table 't_load' and does not create it again"},
        {"the CREATE TABLE only in a comment", QStringLiteral("T_LOAD"), commentedCreate, QString(),
         "TeradataWriter Error: the script drops table 'T_LOAD'"},
        {"no BEGIN LOADING", QStringLiteral("t_load"), noBegin, QStringLiteral("CREATE TABLE t_load (id INTEGER)"),
         "TeradataWriter Error: the script has no BEGIN LOADING statement"},
        {"no END LOADING", QStringLiteral("t_load"), noEnd, QStringLiteral("CREATE TABLE t_load (id INTEGER)"),
         "TeradataWriter Error: the script has no END LOADING statement"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        input.clear();
        gp.runState = GlobalParameters::Running;
        writer->hasError = 0;
        loadRows(2, false);
        writer->settings.tableName = c.table;
        writer->settings.Script = c.script;
        writer->settings.CreateTable = c.createTable;
        const LogCapture mark;
        const RunOutcome o = runToEnd();
        EXPECT_TRUE(o.finished);
        EXPECT_EQ(gp.runState, GlobalParameters::Failed);
        const QStringList errors = mark.at(MainUI::Error);
        ASSERT_EQ(errors.size(), 1) << mark.dump().toStdString();
        EXPECT_TRUE(errors[0].startsWith(QString::fromLatin1(c.message))) << errors[0].toStdString();
        EXPECT_TRUE(o.windowName.empty());
        EXPECT_EQ(o.fastLoadPid, 0);
        closeAndCheckReleased(o);
        EXPECT_FALSE(tableRows().columnNames.isEmpty()) << "the user's table is still there";
    }
    // A script that creates the table again itself may drop it with CreateTable empty.
    input.clear();
    gp.runState = GlobalParameters::Running;
    writer->hasError = 0;
    loadRows(2, false);
    writer->settings.tableName = QStringLiteral("t_load");
    writer->settings.CreateTable.clear();
    writer->settings.Script = QString(defaultScriptTemplate()).replace(
        QStringLiteral("<CreateTable>"), QStringLiteral("CT <TableName> (id INTEGER, body VARCHAR(20));"));
    const RunOutcome o = runToEnd();
    EXPECT_FALSE(writer->hasError) << log.dump().toStdString();
    EXPECT_EQ(tableRows().rows.size(), 2);
    closeAndCheckReleased(o);
}

// The abort paths run under ThreadSanitizer too (suite names LoadRunAbort*, LoadRunClose*).
class LoadRunAbortTest : public LoadRunFailureTest
{
protected:
    void startWorker()
    {
        prepare();
        fastLoadSeenMs.store(-1);
        workerDoneMs.store(-1);
        workerClock.start();
        worker = std::thread([this] {
            RunOutcome o;
            for (;;) {
                callsStarted.fetch_add(1);
                const bool done = callOnce(o);
                if (!setUpWindow.load() && writer->window && writer->fastLoad.pid()) {
                    pid = writer->fastLoad.pid();
                    windowName = writer->window->name();
                    fastLoadSeenMs.store(workerClock.elapsed());
                    setUpWindow.store(writer->window.get());
                }
                if (done)
                    break;
            }
            outcome = o;
            workerDoneMs.store(workerClock.elapsed());
            workerDone.store(true);
        });
    }
    void joinWorker()
    {
        if (worker.joinable())
            worker.join();
    }
    void TearDown() override
    {
        gp.runState = GlobalParameters::Stopped;
        if (writer)
            writer->wakeAll();
        joinWorker();
        LoadRunFailureTest::TearDown();
    }

    // The host's abort: runState leaves 2, then wakeAll from this thread.
    void abortFromThisThread()
    {
        gp.runState = GlobalParameters::Stopped;
        writer->wakeAll();
    }

    // The run's outcome with the window and the FastLoad the worker saw, for closeAndCheckReleased.
    RunOutcome seenByWorker() const
    {
        RunOutcome o = outcome;
        o.windowName = windowName;
        o.fastLoadPid = pid;
        return o;
    }

    // A FastLoad that reads nothing of its script for 30 s, then runs as the stand-in.
    static void writeLateReader(const QString &path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nsleep 30 </dev/null >/dev/null 2>&1\nexec '%1' \"$@\"\n")
                    .arg(QStringLiteral(FASTLOAD_PATH)).toUtf8());
        f.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The default script with a comment far larger than a pipe holds.
    static QString scriptLargerThanAPipe()
    {
        return QString(defaultScriptTemplate()).replace(
            QStringLiteral("<CreateTable>"), QStringLiteral("/* %1 */\n<CreateTable>").arg(QString(400000, QLatin1Char('x'))));
    }

    // Published by the worker once the setup has made the window and started FastLoad.
    bool setUp() { return eventually([&] { return setUpWindow.load() != nullptr; }); }
    bool workerWaitsForAFreeSlot()
    {
        return eventually([&] { return setUpWindow.load()->freeSlots().waiters() > 0; });
    }

    std::thread worker;
    std::atomic<SharedMemoryWindow *> setUpWindow{nullptr};
    qint64 pid = 0;
    std::string windowName;
    std::atomic<int> callsStarted{0};
    std::atomic<bool> workerDone{false};
    RunOutcome outcome;
    // Milliseconds on workerClock (started before the worker): when the worker first saw FastLoad
    // started (after the call that started it), and when its last call returned; -1 before.
    QElapsedTimer workerClock;
    std::atomic<qint64> fastLoadSeenMs{-1};
    std::atomic<qint64> workerDoneMs{-1};
};

TEST_F(LoadRunAbortTest, WakeAllUnblocksAWorkerWaitingForAFreeSlotInTheSameCall)
{
    loadRows(200, true);
    writer->settings.debug = true;   // the reader collects output while it is stopped
    fastLoadOptions(QStringLiteral("--hang-after 2"));
    startWorker();
    ASSERT_TRUE(setUp());
    ASSERT_TRUE(workerWaitsForAFreeSlot()) << "the worker never waited for a free slot";
    const size_t fetchedAtAbort = fetched.load();
    const int callsAtAbort = callsStarted.load();
    ASSERT_FALSE(workerDone.load());

    abortFromThisThread();
    ASSERT_TRUE(eventually([&] { return workerDone.load(); }, 10000)) << "wakeAll did not unblock the worker";
    joinWorker();
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(callsStarted.load(), callsAtAbort) << "the blocked call itself must return true";
    EXPECT_EQ(fetched.load(), fetchedAtAbort);
    EXPECT_FALSE(writer->hasError);
    EXPECT_EQ(gp.runState, GlobalParameters::Stopped);
    EXPECT_FALSE(log.contains(QStringLiteral("FastLoading"))) << "no report after an abort";
    EXPECT_FALSE(writer->fastLoad.hasReader());
    EXPECT_TRUE(eventually([&] { return !platform::processIsAlive(pid); }, 10000)) << "wakeAll kills FastLoad";
    EXPECT_EQ(log.at(MainUI::Report).filter(QRegularExpression(QStringLiteral("^FastLoad output=\n"))).size(), 1);

    closeAndCheckReleased(seenByWorker());
}

// The stall time-out fires no earlier than its setting and at most a second after it, counted from
// FastLoad's start (also when FastLoad never reads its script, here a large one behind a late reader),
// and its clock starts again whenever FastLoad takes a record (a slow reader is no stall).
TEST_F(LoadRunAbortTest, StallTimeOutFiresOnTimeFromFastLoadsStartAndProgressResetsIt)
{
    const QString lateReader = dir.filePath(QStringLiteral("fastload-late.sh"));
    ASSERT_NO_FATAL_FAILURE(writeLateReader(lateReader));
    const QString largeScript = scriptLargerThanAPipe();
    struct Case
    {
        const char *name;
        QString program;
        QString script;
        const char *options;
        int rows;
        int timeoutSeconds;
        bool fires;
    };
    const Case cases[] = {
        // First: a FastLoad killed mid-load leaves the table held by its unfinished load.
        // Its time-out leaves FastLoad's start (logon, tables, begin loading) seconds to spare on a busy
        // machine; its 14 records still take longer than the time-out.
        {"a slow FastLoad takes a record every 500 ms", {}, {}, "--record-delay 500", 14, 5, false},
        {"FastLoad never reads its large script", lateReader, largeScript, "", 40, 2, true},
        {"FastLoad stops after two records", {}, {}, "--hang-after 2", 40, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        input.clear();
        setUpWindow.store(nullptr);
        workerDone.store(false);
        gp.runState = GlobalParameters::Running;
        gp.stallTimeoutSeconds = c.timeoutSeconds;
        writer->hasError = 0;
        loadRows(c.rows, true);
        if (!c.program.isEmpty())
            writer->settings.fastLoadPath = c.program;
        if (!c.script.isEmpty())
            writer->settings.Script = c.script;
        fastLoadOptions(QString::fromLatin1(c.options));
        const LogCapture mark;
        startWorker();
        ASSERT_TRUE(eventually([&] { return workerDone.load(); }, 60000));
        joinWorker();
        // From before FastLoad's start: no shorter than the stall.
        const qint64 elapsed = workerDoneMs.load();
        const QStringList errors = mark.at(MainUI::Error);
        if (c.fires) {
            ASSERT_EQ(errors.size(), 1) << mark.dump().toStdString();
            EXPECT_EQ(errors[0].section(QLatin1Char('\n'), 0, 0),
                      QStringLiteral("TeradataWriter Error: FastLoad has taken no record for %1 s, the stall time-out "
                                     "of this run: the run is stopped and FastLoad ended.").arg(c.timeoutSeconds));
            EXPECT_GE(elapsed, c.timeoutSeconds * 1000);
            // From after FastLoad's start (the worker's start and FastLoad's own start left out): no
            // longer than the stall and the end of FastLoad.
            ASSERT_GE(fastLoadSeenMs.load(), 0) << "the worker never saw FastLoad started";
            EXPECT_LE(elapsed - fastLoadSeenMs.load(), c.timeoutSeconds * 1000 + 1000);
        } else {
            EXPECT_TRUE(errors.isEmpty()) << mark.dump().toStdString();
            EXPECT_GT(elapsed, c.timeoutSeconds * 1000) << "the load took longer than the time-out, in steps";
            EXPECT_EQ(tableRows().rows.size(), c.rows);
        }
        closeAndCheckReleased(seenByWorker());
        writer->settings.fastLoadPath = QStringLiteral(FASTLOAD_PATH);
        writer->settings.Script = defaultScriptTemplate();
    }
    gp.stallTimeoutSeconds = 0;
}

// A stop acts at once also while FastLoad has not read its (large) script: wakeAll from another thread
// returns within a second and the worker with it, a second wakeAll at once.
TEST_F(LoadRunAbortTest, StopActsAtOnceWhileFastLoadHasNotReadItsScript)
{
    const QString lateReader = dir.filePath(QStringLiteral("fastload-late.sh"));
    ASSERT_NO_FATAL_FAILURE(writeLateReader(lateReader));
    loadRows(40, true);
    writer->settings.fastLoadPath = lateReader;
    writer->settings.Script = scriptLargerThanAPipe();
    startWorker();
    ASSERT_TRUE(setUp());
    ASSERT_TRUE(workerWaitsForAFreeSlot()) << "the worker never waited for a free slot";
    QElapsedTimer clock;
    clock.start();
    abortFromThisThread();
    const qint64 firstStop = clock.elapsed();
    ASSERT_TRUE(eventually([&] { return workerDone.load(); }, 10000));
    const qint64 workerStopped = clock.elapsed();
    clock.restart();
    writer->wakeAll();
    const qint64 secondStop = clock.elapsed();
    joinWorker();
    EXPECT_LE(firstStop, 1000);
    EXPECT_LE(workerStopped, 1000);
    EXPECT_LE(secondStop, 1000);
    EXPECT_FALSE(writer->hasError) << log.dump().toStdString();
    EXPECT_TRUE(eventually([&] { return !platform::processIsAlive(pid); }, 10000)) << "wakeAll kills FastLoad";
    closeAndCheckReleased(seenByWorker());
}

// A FastLoad that stops taking records without a stall time-out: the stall is reported at level 2 at
// every interval (60 s in a real run) while the run goes on waiting, and the host's stop still ends it.
TEST_F(LoadRunAbortTest, StallIsReportedWhileTheRunWaitsAndStopStillEndsIt)
{
    loadRows(200, true);
    writer->stallReportIntervalMs = 300;
    fastLoadOptions(QStringLiteral("--hang-after 2"));
    startWorker();
    ASSERT_TRUE(setUp());
    const QRegularExpression report(QStringLiteral(
        "^TeradataWriter Warning: FastLoad has taken no record for \\d+ s while \\d+ records wait for it\\.$"));
    ASSERT_TRUE(eventually([&] { return log.at(MainUI::Odbc).filter(report).size() >= 2; }))
        << log.dump().toStdString();
    EXPECT_FALSE(workerDone.load());
    EXPECT_FALSE(writer->hasError);
    abortFromThisThread();
    ASSERT_TRUE(eventually([&] { return workerDone.load(); }, 10000));
    joinWorker();
    EXPECT_TRUE(outcome.finished);
    EXPECT_FALSE(writer->hasError);
    EXPECT_TRUE(log.at(MainUI::Error).isEmpty()) << log.dump().toStdString();
    closeAndCheckReleased(seenByWorker());
}

TEST_F(LoadRunAbortTest, AbortWhileWaitingForFastLoadToExit)
{
    loadRows(5, false);
    fastLoadOptions(QStringLiteral("--hang-after 2"));
    startWorker();
    ASSERT_TRUE(setUp());
    // All rows fed and the end written; the worker now waits for FastLoad, which never ends.
    ASSERT_TRUE(eventually([&] { return fetched.load() == input.size(); }));
    QThread::msleep(700);
    ASSERT_FALSE(workerDone.load());
    abortFromThisThread();
    ASSERT_TRUE(eventually([&] { return workerDone.load(); }, 10000));
    joinWorker();
    EXPECT_TRUE(outcome.finished);
    EXPECT_FALSE(writer->hasError);
    EXPECT_FALSE(log.contains(QStringLiteral("FastLoading")));
    RunOutcome released = outcome;
    released.fastLoadPid = pid;
    closeAndCheckReleased(released);
}

// FastLoad dies while it holds filledSlots' lock, so the lock count stays above 0 for ever, and nobody
// stops the run: the worker's next post must give up once FastLoad's end is seen, and the run fail at
// level 1 with FastLoad's exit, instead of hanging in the post (the test program's time-out would end a
// hang). The test takes the lock in FastLoad's place (the lock count in the shared block is all the
// writer ever sees of a holder) once FastLoad has taken a record, then kills FastLoad.
TEST_F(LoadRunAbortTest, FastLoadDyingInsideTheFilledSlotsLockFailsTheRun)
{
    loadRows(8, false);
    prepare();
    bool lockTaken = false;
    writer->connectInputPin(0, [this, &lockTaken]() -> OneRow * {
        const size_t i = fetched.load();
        if (i >= input.size())
            return nullptr;
        if (i == 3) {
            SharedMemoryWindow *window = writer->window.get();
            EXPECT_NE(window, nullptr);
            EXPECT_TRUE(eventually([&] { return window->freeSlots().value() > 0; })) << "FastLoad took no record";
            std::atomic_ref<int32_t> lockCount(
                *reinterpret_cast<int32_t *>(window->base() + windowlayout::kFilledSlotsOffset));
            int32_t unlocked = 0;
            lockTaken = eventually([&] {
                unlocked = 0;
                return lockCount.compare_exchange_strong(unlocked, 1);
            });
            ::kill(pid_t(writer->fastLoad.pid()), SIGKILL);
        }
        fetched.store(i + 1);
        return input[i].get();
    });
    RunOutcome o;
    while (!callOnce(o)) {
    }
    ASSERT_TRUE(lockTaken);
    EXPECT_EQ(writer->window->filledSlots().lockCount(), 1) << "the dead holder's lock stays taken";
    // The writer gathers its posts: the one that cannot be made is that of the end of data (or of the
    // poster thread, seen by the next record), so every row has been fetched and counted as sent.
    expectFailed(o, QRegularExpression(QStringLiteral(
                        "^TeradataWriter Error: FastLoad crashed \\(exit code 9\\) before it had read all the "
                        "records \\([3-8] sent to it\\)")));
    EXPECT_FALSE(log.contains(QStringLiteral("FastLoading"))) << "no report for a failed load";
    closeAndCheckReleased(o);
}

class LoadRunCloseTest : public LoadRunAbortTest
{
};

TEST_F(LoadRunCloseTest, CloseWithoutARunAndTwice)
{
    EXPECT_EQ(writer->close(), 0);
    EXPECT_EQ(writer->close(), 0);
    EXPECT_EQ(log.at(MainUI::Report), QStringList({QStringLiteral("0 sent rows"), QStringLiteral("0 sent rows")}));
    columns({{QStringLiteral("id"), MetaInfo::Key}});
    prepare();   // prepared, never run
    closeAndCheckReleased(RunOutcome());
}

// close() while FastLoad runs and the reader drains it, from a thread other than the worker; then a
// second close, then a whole new run on the same action.
TEST_F(LoadRunCloseTest, CloseMidLoadThenAgainThenANewRun)
{
    loadRows(200, true);
    writer->settings.debug = true;
    fastLoadOptions(QStringLiteral("--hang-after 2"));
    startWorker();
    ASSERT_TRUE(setUp());
    ASSERT_TRUE(workerWaitsForAFreeSlot());
    // The host always stops the run before it closes a running action.
    gp.runState = GlobalParameters::Stopped;
    std::thread closer([this] { writer->wakeAll(); });
    closer.join();
    ASSERT_TRUE(eventually([&] { return workerDone.load(); }, 10000));
    joinWorker();
    const RunOutcome released = seenByWorker();
    std::thread([&] { closeAndCheckReleased(released); }).join();
    closeAndCheckReleased(released);

    // A new run on the same action starts from scratch.
    gp.runState = GlobalParameters::Running;
    writer->hasError = 0;
    fastLoadOptions();
    input.resize(3);
    const RunOutcome second = runToEnd();
    EXPECT_TRUE(second.finished);
    EXPECT_FALSE(writer->hasError) << log.dump().toStdString();
    EXPECT_EQ(second.statuses, QList<int>({0, 0, 0}));
    EXPECT_EQ(tableRows().rows.size(), 3);
    closeAndCheckReleased(second);
}

TEST_F(LoadRunCloseTest, CloseAfterTheSetupFailedAndWhileFastLoadWaitsForRecords)
{
    // A setup failure after the window was made: close releases it.
    loadRows(3, false);
    writer->settings.testCol = QStringLiteral("nope");
    writer->settings.writeAllRows = false;
    RunOutcome o = runToEnd();
    EXPECT_EQ(log.at(MainUI::Error), QStringList{QStringLiteral("ERROR Teradata Writer: cannot find column 'nope' to test\n")});
    EXPECT_EQ(gp.runState, GlobalParameters::Failed);
    closeAndCheckReleased(o);

    // Stopped by the host after two rows, FastLoad still waiting for more: close ends it.
    gp.runState = GlobalParameters::Running;
    writer->settings.writeAllRows = true;
    prepare();
    o = RunOutcome();
    ASSERT_FALSE(callOnce(o));
    ASSERT_FALSE(callOnce(o));
    ASSERT_GT(o.fastLoadPid, 0);
    ASSERT_TRUE(writer->fastLoad.hasReader());
    closeAndCheckReleased(o);
}
