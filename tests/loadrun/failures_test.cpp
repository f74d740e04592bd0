// Failures of a load run (FastLoad missing, crashing, ending early, refusing the logon), aborting a run
// from another thread, and close() in every state. Nothing may hang, and after close() nothing of the run
// may be left: no window names in /dev/shm, no FastLoad process.

#include "loadrunfixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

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
    EXPECT_NE(writer->fastLoadProcess, nullptr) << "the unstarted process stays for close";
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

TEST_F(LoadRunFailureTest, WrongPasswordFailsTheRun)
{
    loadRows(4, false);
    writer->settings.password = QStringLiteral("not the password");
    writer->settings.debug = true;
    const RunOutcome o = runToEnd();
    expectFailed(o, QRegularExpression(QStringLiteral("^TeradataWriter Error: FastLoad ended with exit code 12 ")));
    // FastLoad's own words are in its output; the password is nowhere in the log.
    EXPECT_TRUE(log.contains(QStringLiteral("8017")));
    EXPECT_FALSE(log.contains(QStringLiteral("not the password")));
    closeAndCheckReleased(o);
}

// The abort paths run under ThreadSanitizer too (suite names LoadRunAbort*, LoadRunClose*).
class LoadRunAbortTest : public LoadRunFailureTest
{
protected:
    void startWorker()
    {
        prepare();
        worker = std::thread([this] {
            RunOutcome o;
            for (;;) {
                callsStarted.fetch_add(1);
                const bool done = callOnce(o);
                if (!setUpWindow.load() && writer->window && writer->fastLoadProcessId) {
                    pid = writer->fastLoadProcessId;
                    windowName = writer->window->name();
                    setUpWindow.store(writer->window.get());
                }
                if (done)
                    break;
            }
            outcome = o;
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
    EXPECT_EQ(writer->outputReader, nullptr);
    EXPECT_TRUE(eventually([&] { return !platform::processIsAlive(pid); }, 10000)) << "wakeAll kills FastLoad";
    EXPECT_EQ(log.at(MainUI::Report).filter(QRegularExpression(QStringLiteral("^FastLoad output=\n"))).size(), 1);

    RunOutcome released = outcome;
    released.windowName = windowName;
    released.fastLoadPid = pid;
    closeAndCheckReleased(released);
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
    RunOutcome released = outcome;
    released.windowName = windowName;
    released.fastLoadPid = pid;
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
    ASSERT_NE(writer->outputReader, nullptr);
    closeAndCheckReleased(o);
}
