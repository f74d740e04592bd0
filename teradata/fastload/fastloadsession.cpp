// One FastLoad child process: start, script, output reader, exit, end.
#include "fastloadsession.h"

#include "fastloadmessages.h"
#include "passwords/passwordsettings.h"
#include "platform/childlifetime.h"
#include "platform/processliveness.h"

#include <QMutexLocker>

namespace {

constexpr int startTimeoutMs = 30000;
// The reader waits for output in slices this long; a stop, and every other thread that needs
// processLock, waits at most one slice for it.
constexpr int readerWaitMs = 250;
constexpr int exitWaitSliceMs = 500;
// A reader with no data to wait for (FastLoad gone, or its output closed) pauses this long before it
// looks again, instead of spinning on a wait that returns at once.
constexpr int readerPauseMs = 50;
// Collecting the status of a process known to have exited, or just killed.
constexpr int reapTimeoutMs = 5000;

// The thread every FastLoadProcess is parked on. It is never started, so it has no event dispatcher:
// the process object makes no socket notifiers (which would belong to one thread) and is driven only
// by the blocking waitFor... calls, from whichever thread holds processLock.
QThread *parkingThread()
{
    static QThread thread;
    return &thread;
}

} // namespace

// processLock for every thread but the reader: counted, so that the reader steps aside for them.
class FastLoadSession::LockTurn
{
public:
    explicit LockTurn(FastLoadSession &s) : s(s)
    {
        s.lockWaiters.fetch_add(1);
        s.processLock.lock();
        s.lockWaiters.fetch_sub(1);
    }
    ~LockTurn() { s.processLock.unlock(); }
    LockTurn(const LockTurn &) = delete;
    LockTurn &operator=(const LockTurn &) = delete;

private:
    FastLoadSession &s;
};

void FastLoadOutputReader::requestStop()
{
    stop.store(true);
    wake.release();
}

void FastLoadSession::takeOutput(FastLoadProcess *p)
{
    const QByteArray bytes = p->readAllStandardOutput();
    if (bytes.isEmpty())
        return;
    bytesRead.fetch_add(bytes.size());
    outputTail.append(bytes);
    if (started.keepOutput || started.onReaderStopped)
        kept += bytes;
}

void FastLoadOutputReader::run()
{
    FastLoadSession &s = *session;
    bool endSeen = false;
    while (!stop.load()) {
        bool gotData = false;
        bool ended = false;
        {
            QMutexLocker lock(&s.processLock);
            if (FastLoadProcess *p = s.process) {
                // The wait also writes what is left of the script to FastLoad's standard input.
                if (p->state() != QProcess::NotRunning)
                    gotData = p->waitForReadyRead(readerWaitMs);
                if (p->bytesAvailable() > 0) {
                    s.takeOutput(p);
                    gotData = true;
                }
                ended = p->state() == QProcess::NotRunning;
            }
        }
        if (ended && !endSeen) {
            endSeen = true;
            if (s.started.onProcessEnded)
                s.started.onProcessEnded();
        }
        // Let a thread that waits for the lock have it before this loop takes it again.
        while (s.lockWaiters.load() > 0 && !stop.load())
            QThread::yieldCurrentThread();
        if (!gotData)
            (void)wake.tryAcquire(1, readerPauseMs);
    }

    QByteArray all;
    {
        QMutexLocker lock(&s.processLock);
        if (FastLoadProcess *p = s.process) {
            // An exited process has already had its pipe drained into the buffer; a running one (being
            // stopped) gets one last look without waiting.
            if (p->state() != QProcess::NotRunning)
                (void)p->waitForReadyRead(0);
            s.takeOutput(p);
        }
        all = s.kept;
    }
    if (s.started.onReaderStopped)
        s.started.onReaderStopped(QString::fromUtf8(all));
    returned.store(true, std::memory_order_release);
}

FastLoadSession::~FastLoadSession()
{
    release();
}

QProcessEnvironment FastLoadSession::environment()
{
    // The default password and the cipher key are not FastLoad's business.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QString::fromLatin1(defaultPasswordVariable));
    environment.remove(QString::fromLatin1(passwordKeyVariable));
    return environment;
}

bool FastLoadSession::start(const FastLoadStart &how, QString *reason)
{
    using FastLoadText::text;
    const QString command = text(FastLoadText::commandQuote) + how.fastLoadPath + text(FastLoadText::commandQuote)
        + text(FastLoadText::commandCharacterSets) + how.options;
    QStringList arguments = QProcess::splitCommand(command);
    const QString program = arguments.isEmpty() ? QString() : arguments.takeFirst();

    release();
    started = how;
    outputTail.clear();
    bytesRead.store(0);
    {
        LockTurn lock(*this);
        kept.clear();
        auto *p = new FastLoadProcess;
        p->moveToThread(parkingThread());
        process = p;
        processCreated.store(true);
        // FastLoad's standard error is not read: it must neither fill a pipe nor pile up in memory.
        p->setStandardErrorFile(QProcess::nullDevice());
        p->setProcessEnvironment(environment());
        platform::bindChildOnStart(*p);
        p->start(program, arguments, QIODevice::ReadWrite);
        if (!p->waitForStarted(startTimeoutMs)) {
            *reason = p->errorString();
            return true;
        }
        processId.store(p->processId());
        // A refusal only means the process is not tied to the job; the load goes on.
        (void)platform::assignProcessToJob(how.jobHandle, processId.load());
    }
    QMutexLocker lock(&readerLock);
    reader = new FastLoadOutputReader(this);
    reader->start(QThread::InheritPriority);
    return false;
}

void FastLoadSession::writeScript(const QByteArray &script)
{
    LockTurn lock(*this);
    if (!process || process->state() == QProcess::NotRunning)
        return;
    // Into the write buffer; the waits on the process (the reader's above all) pass it on to FastLoad
    // as it reads, and close its standard input once all is written.
    process->write(script);
    process->closeWriteChannel();
}

bool FastLoadSession::exitedEarly()
{
    const qint64 id = processId.load();
    if (id <= 0 || platform::processIsAlive(id))
        return false;
    LockTurn lock(*this);
    if (!process)
        return false;
    if (process->state() != QProcess::NotRunning)
        (void)process->waitForFinished(reapTimeoutMs);
    return true;
}

bool FastLoadSession::waitForExit(const std::function<void()> &betweenWaits, const std::function<bool()> &stopped)
{
    for (;;) {
        {
            LockTurn lock(*this);
            FastLoadProcess *p = process;
            if (!p || p->state() == QProcess::NotRunning || p->waitForFinished(exitWaitSliceMs))
                return false;
        }
        if (betweenWaits)
            betweenWaits();
        if (stopped && stopped())
            return true;
    }
}

int FastLoadSession::exitCode()
{
    LockTurn lock(*this);
    return process ? process->exitCode() : 0;
}

bool FastLoadSession::crashed()
{
    LockTurn lock(*this);
    return process && process->state() == QProcess::NotRunning && process->exitStatus() == QProcess::CrashExit;
}

void FastLoadSession::end()
{
    LockTurn lock(*this);
    if (process && process->state() != QProcess::NotRunning) {
        process->kill();
        (void)process->waitForFinished(reapTimeoutMs);
    }
}

void FastLoadSession::kill()
{
    LockTurn lock(*this);
    if (process && process->state() != QProcess::NotRunning)
        process->kill();
}

bool FastLoadSession::hasReader()
{
    QMutexLocker lock(&readerLock);
    return reader != nullptr;
}

void FastLoadSession::stopReader()
{
    QMutexLocker lock(&readerLock);
    if (!reader)
        return;
    reader->requestStop();
    reader->wait();
    delete reader;
    reader = nullptr;
}

void FastLoadSession::release()
{
    stopReader();
    LockTurn lock(*this);
    if (process && process->state() != QProcess::NotRunning) {
        // Ends it here rather than in the process object's destructor, which would complain.
        process->kill();
        (void)process->waitForFinished(reapTimeoutMs);
    }
    delete process;
    process = nullptr;
    processCreated.store(false);
    processId.store(0);
}

QByteArray FastLoadSession::output() const
{
    QMutexLocker lock(&processLock);
    return kept;
}
