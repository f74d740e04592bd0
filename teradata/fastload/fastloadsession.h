// One FastLoad child process and everything about it: starting it with its script on standard input,
// the thread that drains its standard output into the output tail, waiting for its exit, its exit code,
// and ending it. The writer's load run holds one per run; the optimize tool runs one for its listing.
//
// Ownership: the session owns the process object and the reader thread. The process object is created
// by start() and deleted by release() (or the destructor); the reader is created by start() and deleted
// by stopReader(). processLock guards the process object, readerLock the reader, and no thread ever
// holds both: stopReader() releases readerLock before anything here takes processLock.
//
// Threads: one thread drives the session (start, writeScript, waitForExit, exitedEarly, ...); the
// reader runs in its own thread; stop() and release() may come from any thread, also while the driving
// thread waits.
//
// The process object is never driven by an event loop: it is parked on a thread that never runs, so
// Qt makes no socket notifiers for it and every thread that touches it (always under processLock) goes
// through the blocking waitFor... calls only. The script is handed to the process object's write
// buffer and goes out to FastLoad during those waits (the reader's, mostly): nothing ever waits for
// FastLoad to read its script while holding processLock, so a stop is never held up by a FastLoad that
// reads its input late.
#pragma once
#include "fastloadoutputtail.h"

#include <QByteArray>
#include <QMutex>
#include <QProcess>
#include <QSemaphore>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

// The FastLoad child process: a plain Qt process object.
class FastLoadProcess : public QProcess
{
};

class FastLoadSession;

// Drains FastLoad's standard output into the session's tail until its stop flag is set.
class FastLoadOutputReader : public QThread
{
public:
    explicit FastLoadOutputReader(FastLoadSession *session) : session(session) {}
    // After wait(). wait() learns that run() has returned through Qt's own lock, which ThreadSanitizer
    // cannot see; the load of `returned` orders what run() did before the object goes.
    ~FastLoadOutputReader() override { (void)returned.load(std::memory_order_acquire); }

    // Sets the stop flag; the reader sees it within one wait and then drains what is left. Call wait()
    // afterwards.
    void requestStop();

protected:
    void run() override;

private:
    FastLoadSession *session;
    std::atomic<bool> stop{false};
    std::atomic<bool> returned{false};   // stored last by run()
    QSemaphore wake;   // cuts short the pause of a reader that has nothing to wait on
};

// How a session starts FastLoad.
struct FastLoadStart
{
    QString fastLoadPath;   // the program
    QString options;        // further arguments, split as Qt splits a command text (flOptions)
    void *jobHandle = nullptr;   // the host's job object the process is assigned to (a refusal is ignored)
    // Every byte of standard output is kept (output()), besides the bounded tail.
    bool keepOutput = false;
    // Called by the reader thread, once, when it has stopped, with everything FastLoad printed (decoded
    // as UTF-8); implies keepOutput. Empty: not called.
    std::function<void(const QString &output)> onReaderStopped;
    // Called by the reader thread, once, when it sees that FastLoad has ended (no session lock held).
    std::function<void()> onProcessEnded;
};

class FastLoadSession
{
public:
    FastLoadSession() = default;
    ~FastLoadSession();   // release()
    FastLoadSession(const FastLoadSession &) = delete;
    FastLoadSession &operator=(const FastLoadSession &) = delete;

    // The environment every FastLoad runs with: this process's, without the default password and the
    // password cipher key (the script carries the one password FastLoad needs).
    static QProcessEnvironment environment();

    // Starts FastLoad as `"<fastLoadPath>" -i UTF8 -c UTF8 <options>` (split as Qt splits a command
    // text), bound to this process's lifetime and assigned to the job, and starts the output reader.
    // Forgets the output of an earlier start. True on failure (not started within 30 s): *reason then
    // holds the system's reason; the process object stays until release().
    [[nodiscard]] bool start(const FastLoadStart &how, QString *reason);

    // Hands the script to FastLoad's standard input, then closes it (FastLoad reads the script to its
    // end). Returns at once: the bytes go out while the reader waits for FastLoad's output.
    void writeScript(const QByteArray &script);

    // A process object exists (also one that never started), until release().
    bool hasProcess() const { return processCreated.load(); }
    // FastLoad was started (it has a process id), until release().
    bool isStarted() const { return processId > 0; }
    qint64 pid() const { return processId; }

    // True when FastLoad was started and has exited. Cheap while FastLoad runs (no lock taken).
    [[nodiscard]] bool exitedEarly();

    // Waits in slices of 500 ms until FastLoad has exited (false). After each slice that FastLoad did
    // not end in, calls betweenWaits (when set), then stopped: when that says true, returns true at once.
    // No process counts as exited.
    [[nodiscard]] bool waitForExit(const std::function<void()> &betweenWaits, const std::function<bool()> &stopped);

    // FastLoad's exit code once it has exited (Qt's exit code); 0 when there is no process.
    int exitCode();
    // True when FastLoad has exited by a signal (Qt's crash exit).
    bool crashed();
    // Kills FastLoad when it still runs and waits for it to be gone.
    void end();
    // Kills FastLoad when it still runs, without waiting (a stop from another thread).
    void kill();

    // The output reader runs (it is stopped and deleted by stopReader()).
    bool hasReader();
    // Under readerLock: when a reader exists, stops it, waits for it (no time limit), deletes it.
    void stopReader();
    // stopReader(), end(), and deletes the process object. Safe in every state and more than once.
    void release();

    // The last lines of FastLoad's output and what they announced (paused, highest return code, ...).
    const FastLoadOutputTail &tail() const { return outputTail; }
    // Everything FastLoad printed, when the start asked to keep it (read it after stopReader()).
    QByteArray output() const;
    // Bytes of standard output read so far.
    qint64 outputSize() const { return bytesRead.load(); }

private:
    friend class FastLoadOutputReader;
    class LockTurn;

    // The reader's side.
    void takeOutput(FastLoadProcess *p);

    mutable QMutex processLock;
    QMutex readerLock;
    FastLoadProcess *process = nullptr;       // guarded by processLock
    FastLoadOutputReader *reader = nullptr;   // guarded by readerLock
    std::atomic<bool> processCreated{false};
    // The driving thread's copy of FastLoad's process id, for a liveness check that needs no lock.
    std::atomic<qint64> processId{0};
    // Threads waiting for processLock, so that the reader, which takes the lock again right after each
    // wait, lets them in first.
    std::atomic<int> lockWaiters{0};
    FastLoadStart started;
    FastLoadOutputTail outputTail;
    QByteArray kept;   // guarded by processLock
    std::atomic<qint64> bytesRead{0};
};
