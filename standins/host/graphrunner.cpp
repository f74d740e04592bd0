#include "graphrunner.h"

#include "csvnodes.h"
#include "standins/ombrixcore/actionitem.h"
#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/hostgraph.h"
#include "standins/ombrixcore/mainui.h"
#include "platform/threadexit.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kPollMilliseconds = 50;
// The plug-in's bulk writer, known to the host by its type name only.
constexpr char kBulkWriterType[] = "TeradataWriter";

QString actionLabel(const ActionItem *action)
{
    return QStringLiteral("%1 %2").arg(QLatin1String(action->typeName())).arg(action->getIdx());
}

// The pull side of the chain: what input pin 0 of action k+1 asks action k for.
class Chain
{
public:
    Chain(std::vector<ActionItem *> actions, GlobalParameters &parameters)
        : actions(std::move(actions)), parameters(parameters), finished(this->actions.size(), false)
    {
    }

    OneRow *pull(size_t k)
    {
        ActionItem *a = actions[k];
        while (!finished[k]) {
            if (parameters.runState != GlobalParameters::Running) {
                finished[k] = true;
                break;
            }
            if (a->runFunction(a))
                finished[k] = true;
            // Only now, with the run function returned, is the row complete.
            if (a->takeRowReadyForOutput(0))
                return a->getOutputRowForOutputPin(0);
        }
        return nullptr;
    }

    void drive()
    {
        const size_t last = actions.size() - 1;
        while (!finished[last]) {
            if (parameters.runState != GlobalParameters::Running)
                break;
            if (actions[last]->runFunction(actions[last]))
                finished[last] = true;
            (void)actions[last]->takeRowReadyForOutput(0);
        }
    }

private:
    std::vector<ActionItem *> actions;
    GlobalParameters &parameters;
    std::vector<bool> finished;
};

} // namespace

GraphRunner::GraphRunner(HostGraph &graph) : graph(graph) {}

const char *GraphRunner::outcomeText(Outcome outcome)
{
    switch (outcome) {
    case Succeeded:
        return "finished";
    case Failed:
        return "failed";
    case Stopped:
        return "stopped";
    }
    return "";
}

void GraphRunner::stop()
{
    GlobalParameters &parameters = graph.globalParameters();
    int running = GlobalParameters::Running;
    if (!parameters.runState.compare_exchange_strong(running, GlobalParameters::Stopped))
        return;   // already failed or stopped
    stopped = true;
    MainUI::setStopping(true);
    MainUI::addLog(MainUI::Report, QStringLiteral("Stopping the graph"));
    for (int i = 0; i < graph.nActions(); ++i)
        graph.action(i)->wakeAll();
}

GraphRunner::Outcome GraphRunner::run(const std::function<bool()> &poll)
{
    GlobalParameters &parameters = graph.globalParameters();
    std::vector<ActionItem *> actions;
    for (int i = 0; i < graph.nActions() && (lastAction < 0 || i <= lastAction); ++i)
        actions.push_back(graph.action(i));
    stopped = false;
    MainUI::setStopping(false);
    if (actions.empty()) {
        MainUI::addLog(MainUI::Report, QStringLiteral("The graph has no actions: nothing to run"));
        return Succeeded;
    }

    // An element kept only to be saved back has nothing to run: refuse the graph before any action
    // is prepared, so that no row is read and nothing is written.
    for (ActionItem *a : actions) {
        if (const auto *opaque = dynamic_cast<const OpaqueAction *>(a)) {
            MainUI::addLog(MainUI::Error, QStringLiteral("Cannot run the graph '%1': this host cannot run actions of "
                                                         "type '%2' (the element at line %3)")
                                              .arg(graph.filePath(), QLatin1String(opaque->typeName()))
                                              .arg(opaque->lineNumber()));
            return Failed;
        }
    }

    // The actions run as a chain in file order, each fed by the one before it. A source reads no input:
    // whatever comes before it never gets a row (a writer there would load nothing and report success).
    // Refuse such a graph before anything runs.
    for (size_t k = 1; k < actions.size(); ++k) {
        if (dynamic_cast<const ReadCSVAction *>(actions[k])) {
            MainUI::addLog(MainUI::Error, QStringLiteral("Cannot run the graph '%1': %2 reads no input, but %3 comes "
                                                         "before it and would receive no rows (the actions run as a "
                                                         "chain in the order of the file): move %2 to the front")
                                              .arg(graph.filePath(), actionLabel(actions[k]), actionLabel(actions[0])));
            return Failed;
        }
    }
    // Nothing feeds the first action: a bulk writer there would load nothing and report success.
    if (std::strcmp(actions[0]->typeName(), kBulkWriterType) == 0) {
        MainUI::addLog(MainUI::Error, QStringLiteral("Cannot run the graph '%1': %2 comes first, so no action feeds it "
                                                     "rows (the actions run as a chain in the order of the file): put "
                                                     "its source (a readCSV) before it")
                                          .arg(graph.filePath(), actionLabel(actions[0])));
        return Failed;
    }

    QElapsedTimer clock;
    clock.start();
    if (!quiet)
        MainUI::addLog(MainUI::Report, QStringLiteral("Running graph '%1' (%2 actions)")
                                           .arg(graph.filePath())
                                           .arg(actions.size()));
    parameters.runState = GlobalParameters::Running;

    // Prepare in file order; a failure there means no row is ever run.
    size_t prepared = 0;
    bool ready = true;
    for (ActionItem *a : actions) {
        a->hasError = 0;
        a->hasWarning = 0;
        ++prepared;
        if (a->prepareRun()) {
            if (!a->hasError)
                MainUI::addLog(MainUI::Error, QStringLiteral("%1: cannot prepare the run").arg(actionLabel(a)));
            ready = false;
            break;
        }
        a->setRunFunction();
        if (!a->runFunction) {
            MainUI::addLog(MainUI::Error, QStringLiteral("%1: the action has no run function").arg(actionLabel(a)));
            ready = false;
            break;
        }
    }
    if (!ready) {
        parameters.runState = GlobalParameters::Failed;
        prepared = actions.size();   // close every action: close works from any state
    }

    if (ready) {
        auto chain = std::make_shared<Chain>(actions, parameters);
        for (size_t k = 1; k < actions.size(); ++k)
            actions[k]->connectInputPin(0, [chain, k] { return chain->pull(k - 1); });

        std::atomic<int64_t> workerTask{0};
        std::unique_ptr<QThread> worker(QThread::create([chain, &workerTask] {
            workerTask.store(platform::currentThreadTask());
            chain->drive();
        }));
        worker->setObjectName(QStringLiteral("ombrix worker"));
        worker->start();
        while (!worker->wait(QDeadlineTimer(kPollMilliseconds))) {
            if (poll && poll())
                stop();
        }
        // wait() returns before the (detached) thread's own exit has freed its thread data; the host
        // often ends right after a run, and a leak check at exit must not find that memory in between.
        platform::waitForThreadGone(workerTask.load(), 1000);
        for (size_t k = 1; k < actions.size(); ++k)
            actions[k]->connectInputPin(0, {});
    }

    // A failure reported only through hasError still fails the graph, before the sinks decide in close
    // whether their output is complete.
    for (ActionItem *a : actions) {
        if (a->hasError) {
            int running = GlobalParameters::Running;
            parameters.runState.compare_exchange_strong(running, GlobalParameters::Failed);
        }
    }
    for (size_t k = 0; k < prepared; ++k)
        (void)actions[k]->close();

    Outcome outcome = Succeeded;
    if (stopped || parameters.runState == GlobalParameters::Stopped)
        outcome = Stopped;
    else if (parameters.runState == GlobalParameters::Failed)
        outcome = Failed;
    for (ActionItem *a : actions)
        if (a->hasError && outcome == Succeeded)
            outcome = Failed;

    if (!quiet)
        MainUI::addLog(outcome == Succeeded ? MainUI::Report : MainUI::Error,
                       QStringLiteral("Graph %1 after %2 s")
                       .arg(QLatin1String(outcomeText(outcome)))
                       .arg(double(clock.elapsed()) / 1000.0, 0, 'f', 3));
    parameters.runState = GlobalParameters::Idle;
    MainUI::setStopping(false);
    return outcome;
}
