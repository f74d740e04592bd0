// Runs a graph's actions as a chain in file order: output pin 0 of each action feeds input pin 0 of the
// next. The rows are pulled: the last action is driven, and when an action asks its input pin for a
// row, the action before it is run until it has marked its output row ready or has finished. An
// action's output row is handed on only after its run function has returned, so whatever the action
// sets after handing the row on (a status column, say) is already in place when the next one reads it.
//
// One run: runState 2; for every action prepareRun and setRunFunction; the run functions in one worker
// thread until the last action returns true; then close for every action, in file order, on the
// calling thread. The graph keeps owning the actions; the pins are disconnected again after the run.
#pragma once
#include <QString>
#include <functional>

class HostGraph;

class GraphRunner
{
public:
    enum Outcome { Succeeded, Failed, Stopped };

    explicit GraphRunner(HostGraph &graph);

    // Runs the graph and returns when every action is closed. `poll` is called on the calling thread
    // about every 50 ms while the worker runs; when it returns true the run is stopped (see stop()).
    Outcome run(const std::function<bool()> &poll = {});

    // Stops a run from a thread other than the worker: runState leaves 2 (becomes 3), the host reports
    // "stopping" to LoggingInsert, and every action's wakeAll is called to unblock a waiting worker.
    void stop();

    static const char *outcomeText(Outcome outcome);

    // Runs only the actions up to the one at `index` (file order), which becomes the end of the chain; the
    // actions after it are neither prepared nor run (a check must not let a sink write its file).
    void setLastAction(int index) { lastAction = index; }
    // Leaves out the runner's own log lines (the start and the outcome of the graph).
    void setQuiet(bool on) { quiet = on; }

private:
    HostGraph &graph;
    bool stopped = false;
    int lastAction = -1;
    bool quiet = false;
};
