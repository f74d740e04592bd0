// Supervision of the FastLoad child process of a TeradataWriter run: starting it with the script on its
// standard input, the thread that drains its standard output, waiting for its exit, and the pieces of
// close() and wakeAll() that end it.
//
// Ownership: the action owns both objects. fastLoadProcess is created by startFastLoad and deleted by
// close(); outputReader is created by startFastLoad and deleted by stopOutputReader. processLock guards
// fastLoadProcess, readerLock guards outputReader, and no thread ever holds both: stopOutputReader
// releases readerLock before anything here takes processLock.
//
// Threads: the host's worker thread runs startFastLoad, waitForFastLoadExit and fastLoadExitedEarly;
// the reader runs in its own thread; wakeAll() and close() may come from any thread, also while the
// worker waits for a free slot.
//
// The process object is never driven by an event loop: it is parked on a thread that never runs, so
// Qt makes no socket notifiers for it and every thread that touches it (always under processLock)
// goes through the blocking waitFor... calls only.
#pragma once
#include <QProcess>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <functional>

class TeradataWriter;

// The FastLoad child process: a plain Qt process object.
class FastLoadProcess : public QProcess
{
};

// Drains FastLoad's standard output until its stop flag is set; with the debug setting, collects it and
// logs it as one "FastLoad output=" entry (level 3) when it stops.
class FastLoadOutputReader : public QThread
{
public:
    explicit FastLoadOutputReader(TeradataWriter *action) : action(action) {}

    // Sets the stop flag; the reader sees it within one wait (at most 1000 ms) and then drains what is
    // left. Call wait() afterwards.
    void requestStop();

protected:
    void run() override;

private:
    TeradataWriter *action;
    std::atomic<bool> stop{false};
    QSemaphore wake;   // cuts short the pause of a reader that has nothing to wait on
};

// The environment every FastLoad of the plug-in runs with: the host's, without the default password
// and the password cipher key (the script carries the one password FastLoad needs).
QProcessEnvironment fastLoadEnvironment();

// Starts FastLoad as `"<fastLoadPath>" -i UTF8 -c UTF8 <flOptions>` (split as Qt splits a command text),
// bound to the host's lifetime, writes `script` as UTF-8 to its standard input and closes it, then
// starts the output reader. The script never appears on the command line.
// True on failure, with the start message in *errorMessage; the process object then stays for close().
[[nodiscard]] bool startFastLoad(TeradataWriter &w, const QString &script, QString *errorMessage);

// Waits in slices of 500 ms until FastLoad has exited (false), or until the graph's runState is no
// longer 2 (true: the run was stopped; also when FastLoad exited because wakeAll killed it). No process
// counts as exited.
[[nodiscard]] bool waitForFastLoadExit(TeradataWriter &w);

// Waits like waitForFastLoadExit and calls betweenWaits after each slice that FastLoad did not end in
// (before runState is looked at, so that betweenWaits may fail the run).
[[nodiscard]] bool waitForFastLoadExit(TeradataWriter &w, const std::function<void()> &betweenWaits);

// FastLoad's exit code once it has exited (Qt's exit code); 0 when there is no process.
int fastLoadExitCode(TeradataWriter &w);
// True when FastLoad has exited by a signal (Qt's crash exit).
bool fastLoadCrashed(TeradataWriter &w);
// Kills FastLoad when it still runs and waits for it to be gone (the run is being failed).
void endFastLoad(TeradataWriter &w);

// For a worker that waits for FastLoad to take records: true when FastLoad was started and has exited.
// Cheap while FastLoad runs (no lock taken). *message then holds the failure text naming the exit code.
[[nodiscard]] bool fastLoadExitedEarly(TeradataWriter &w, QString *message);

// Under readerLock: when a reader exists, stops it, waits for it (no time limit), deletes it.
void stopOutputReader(TeradataWriter &w);

// What close() does after its log line and the base operation: wakeAll(), clears the run's column
// tables, releases the window and deletes the process object (ending FastLoad if it still runs). Safe in
// every state and more than once; the destructor uses it to release a run that was never closed.
void releaseRunObjects(TeradataWriter &w);
