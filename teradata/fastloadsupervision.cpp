// FastLoad process supervision of a TeradataWriter run: start, output reader, exit, wakeAll, close.
#include "fastloadsupervision.h"

#include "platform/childlifetime.h"
#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/mainui.h"
#include "passwords/passwordsettings.h"
#include "platform/processliveness.h"
#include "teradata/window/sharedmemorywindow.h"
#include "teradatamessages.h"
#include "teradatawriter.h"

#include <QMutexLocker>

using TeradataText::text;

namespace {

constexpr int startTimeoutMs = 30000;
constexpr int readerWaitMs = 1000;
constexpr int exitWaitSliceMs = 500;
// A reader with no data to wait for (FastLoad gone, or its output closed) pauses this long before it
// looks again, instead of spinning on a wait that returns at once.
constexpr int readerPauseMs = 50;
// Writing the script and collecting the status of a process known to have exited.
constexpr int pipeTimeoutMs = 30000;
constexpr int reapTimeoutMs = 5000;
constexpr int32_t wakeUnits = 1000;

// The thread every FastLoadProcess is parked on. It is never started, so it has no event dispatcher:
// the process object makes no socket notifiers (which would belong to one thread) and is driven only
// by the blocking waitFor... calls, from whichever thread holds processLock.
QThread *parkingThread()
{
    static QThread thread;
    return &thread;
}

// processLock for the worker, wakeAll and close: counted, so that the reader steps aside for them.
class ProcessLockTurn
{
public:
    explicit ProcessLockTurn(TeradataWriter &w) : w(w)
    {
        w.processLockWaiters.fetch_add(1);
        w.processLock.lock();
        w.processLockWaiters.fetch_sub(1);
    }
    ~ProcessLockTurn() { w.processLock.unlock(); }
    ProcessLockTurn(const ProcessLockTurn &) = delete;
    ProcessLockTurn &operator=(const ProcessLockTurn &) = delete;

private:
    TeradataWriter &w;
};

// Writes all of `data` to the process's standard input and closes it.
void sendScript(FastLoadProcess *p, const QByteArray &data)
{
    p->write(data);
    while (p->bytesToWrite() > 0 && p->state() != QProcess::NotRunning) {
        if (!p->waitForBytesWritten(pipeTimeoutMs))
            break;
    }
    p->closeWriteChannel();
}

// Under processLock (which guards the window's pointer).
void abandonCounterLockWaits(TeradataWriter &w)
{
    if (w.window && w.window->freeSlots().isValid()) {
        w.window->freeSlots().abandonLockWaits();
        w.window->filledSlots().abandonLockWaits();
    }
}

} // namespace

void FastLoadOutputReader::requestStop()
{
    stop.store(true);
    wake.release();
}

void FastLoadOutputReader::run()
{
    const bool debug = action->settings.debug;
    QByteArray collected;
    const auto take = [&](FastLoadProcess *p) {
        const QByteArray bytes = p->readAllStandardOutput();
        action->outputTail.append(bytes);
        if (debug)
            collected += bytes;
    };

    bool lockWaitsAbandoned = false;
    while (!stop.load()) {
        bool gotData = false;
        {
            QMutexLocker lock(&action->processLock);
            if (FastLoadProcess *p = action->fastLoadProcess) {
                if (p->state() != QProcess::NotRunning)
                    gotData = p->waitForReadyRead(readerWaitMs);
                if (p->bytesAvailable() > 0) {
                    take(p);
                    gotData = true;
                }
                // FastLoad has ended. Had it died inside a counter's lock, the worker's next post would
                // wait for that lock for ever (its waits for a free slot look at FastLoad, a post does
                // not): from now on such a wait gives up, and the worker fails the run.
                if (!lockWaitsAbandoned && p->state() == QProcess::NotRunning) {
                    lockWaitsAbandoned = true;
                    abandonCounterLockWaits(*action);
                }
            }
        }
        // Let a thread that waits for the lock have it before this loop takes it again.
        while (action->processLockWaiters.load() > 0 && !stop.load())
            QThread::yieldCurrentThread();
        if (!gotData)
            (void)wake.tryAcquire(1, readerPauseMs);
    }

    {
        QMutexLocker lock(&action->processLock);
        if (FastLoadProcess *p = action->fastLoadProcess) {
            // An exited process has already had its pipe drained into the buffer; a running one (being
            // stopped) gets one last look without waiting.
            if (p->state() != QProcess::NotRunning)
                (void)p->waitForReadyRead(0);
            take(p);
        }
    }
    if (debug)
        MainUI::addLog(MainUI::Report, text(TeradataText::fastLoadOutput) + QString::fromUtf8(collected));
}

QProcessEnvironment fastLoadEnvironment()
{
    // The default password and the cipher key are not FastLoad's business.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QString::fromLatin1(defaultPasswordVariable));
    environment.remove(QString::fromLatin1(passwordKeyVariable));
    return environment;
}

bool startFastLoad(TeradataWriter &w, const QString &script, QString *errorMessage)
{
    const TeradataWriterSettings &s = w.settings;
    const QString command = text(TeradataText::commandQuote) + s.fastLoadPath + text(TeradataText::commandQuote)
        + text(TeradataText::commandCharacterSets) + s.flOptions;
    QStringList arguments = QProcess::splitCommand(command);
    const QString program = arguments.isEmpty() ? QString() : arguments.takeFirst();

    QString reason;
    w.outputTail.clear();
    {
        ProcessLockTurn lock(w);
        auto *p = new FastLoadProcess;
        p->moveToThread(parkingThread());
        w.fastLoadProcess = p;
        // FastLoad's standard error is not read: it must neither fill a pipe nor pile up in memory.
        p->setStandardErrorFile(QProcess::nullDevice());
        p->setProcessEnvironment(fastLoadEnvironment());
#ifdef Q_OS_UNIX
        const int64_t host = platform::currentProcessId();
        p->setChildProcessModifier([host] { platform::bindToParentLifetimeInChild(host); });
#endif
        p->start(program, arguments, QIODevice::ReadWrite);
        if (!p->waitForStarted(startTimeoutMs)) {
            reason = p->errorString();
        } else {
            w.fastLoadProcessId = p->processId();
            // A refusal only means the process is not tied to the job; the load goes on.
            (void)platform::assignProcessToJob(MainUI::getJobHandle(), w.fastLoadProcessId);
            sendScript(p, script.toUtf8());
        }
    }
    if (w.fastLoadProcessId == 0) {
        MainUI::addLog(MainUI::Detail, text(TeradataText::startFailedDetail).arg(s.fastLoadPath, reason));
        *errorMessage = text(TeradataText::startFailed);
        return true;
    }

    QMutexLocker lock(&w.readerLock);
    w.outputReader = new FastLoadOutputReader(&w);
    w.outputReader->start(QThread::InheritPriority);
    return false;
}

bool waitForFastLoadExit(TeradataWriter &w)
{
    return waitForFastLoadExit(w, {});
}

bool waitForFastLoadExit(TeradataWriter &w, const std::function<void()> &betweenWaits)
{
    for (;;) {
        {
            ProcessLockTurn lock(w);
            FastLoadProcess *p = w.fastLoadProcess;
            if (!p || p->state() == QProcess::NotRunning || p->waitForFinished(exitWaitSliceMs))
                break;
        }
        if (betweenWaits)
            betweenWaits();
        if (w.globalParameters && w.globalParameters->runState != GlobalParameters::Running)
            return true;
    }
    // A FastLoad that wakeAll has just killed has "exited" too; the run was stopped all the same.
    return w.globalParameters && w.globalParameters->runState != GlobalParameters::Running;
}

int fastLoadExitCode(TeradataWriter &w)
{
    ProcessLockTurn lock(w);
    return w.fastLoadProcess ? w.fastLoadProcess->exitCode() : 0;
}

bool fastLoadCrashed(TeradataWriter &w)
{
    ProcessLockTurn lock(w);
    return w.fastLoadProcess && w.fastLoadProcess->state() == QProcess::NotRunning
        && w.fastLoadProcess->exitStatus() == QProcess::CrashExit;
}

void endFastLoad(TeradataWriter &w)
{
    ProcessLockTurn lock(w);
    if (FastLoadProcess *p = w.fastLoadProcess; p && p->state() != QProcess::NotRunning) {
        p->kill();
        (void)p->waitForFinished(reapTimeoutMs);
    }
}

bool fastLoadExitedEarly(TeradataWriter &w, QString *message)
{
    if (w.fastLoadProcessId <= 0 || platform::processIsAlive(w.fastLoadProcessId))
        return false;
    ProcessLockTurn lock(w);
    FastLoadProcess *p = w.fastLoadProcess;
    if (!p)
        return false;
    if (p->state() != QProcess::NotRunning)
        (void)p->waitForFinished(reapTimeoutMs);
    const bool crashed = p->exitStatus() == QProcess::CrashExit;
    *message = text(crashed ? TeradataText::fastLoadCrashedEarly : TeradataText::fastLoadExitedEarly)
                   .arg(p->exitCode())
                   .arg(w.run.sentRows);
    return true;
}

void stopOutputReader(TeradataWriter &w)
{
    QMutexLocker lock(&w.readerLock);
    if (!w.outputReader)
        return;
    w.outputReader->requestStop();
    w.outputReader->wait();
    delete w.outputReader;
    w.outputReader = nullptr;
}

void TeradataWriter::wakeAll()
{
    stopOutputReader(*this);
    ProcessLockTurn lock(*this);
    if (fastLoadProcess && fastLoadProcess->state() != QProcess::NotRunning)
        fastLoadProcess->kill();
    if (window && window->freeSlots().isValid()) {
        // FastLoad may have died inside a counter's lock: no wait for a lock, here or in the worker,
        // may then go on for ever.
        abandonCounterLockWaits(*this);
        (void)window->freeSlots().post(wakeUnits);
    }
}

void releaseRunObjects(TeradataWriter &w)
{
    w.wakeAll();
    TeradataRunState &run = w.run;
    run.encoders.clear();
    run.sourceColumns.clear();
    run.fieldWidths.clear();
    run.columnNames.clear();
    ProcessLockTurn lock(w);
    run.writePos = nullptr;
    run.indicatorPos = nullptr;
    w.window.reset();
    if (FastLoadProcess *p = w.fastLoadProcess; p && p->state() != QProcess::NotRunning) {
        // Ends it here rather than in the process object's destructor, which would complain.
        p->kill();
        (void)p->waitForFinished(reapTimeoutMs);
    }
    delete w.fastLoadProcess;
    w.fastLoadProcess = nullptr;
    w.fastLoadProcessId = 0;
}

int TeradataWriter::close()
{
    (void)MainUI::LoggingInsert(MainUI::Report, this, text(TeradataText::sentRowsLine).arg(run.sentRows));
    ActionItem::close();
    releaseRunObjects(*this);
    return 0;
}
