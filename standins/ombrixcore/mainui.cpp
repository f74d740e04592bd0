#include "mainui.h"
#include "hostgraph.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRecursiveMutex>

#include <atomic>
#include <cstdio>

namespace {

constexpr int defaultLogLevel = MainUI::Report;
constexpr int pixelSizeWithoutGui = 8;

struct HostState
{
    // Recursive: a sink may itself log.
    QRecursiveMutex logMutex;
    MainUI::LogSink sink;
    std::atomic<int> maxLevel{defaultLogLevel};
    std::atomic<bool> stopping{false};
    std::atomic<HostGraph *> editedGraph{nullptr};
    std::atomic<int> documentModified{0};
    std::atomic<int> propertiesChanged{0};
};

HostState &state()
{
    static HostState s;
    return s;
}

} // namespace

void MainUI::addLog(int level, const QString &text)
{
    HostState &s = state();
    {
        QMutexLocker lock(&s.logMutex);
        if (level <= s.maxLevel.load()) {
            const QByteArray line = QStringLiteral("[%1] %2\n").arg(level).arg(text).toUtf8();
            std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
            std::fflush(stderr);
        }
        if (s.sink)
            s.sink(level, text);
    }
    emit HostNotifier::instance()->logged(level, text);
}

int MainUI::LoggingInsert(int level, ActionItem *, const QString &text)
{
    addLog(level, text);
    return state().stopping.load() ? 1 : 0;
}

void *MainUI::getJobHandle()
{
    // Children are bound to the host's lifetime by the platform layer on this system; there is no job
    // object to hand out.
    return nullptr;
}

uint64_t MainUI::getNearUniqueRandomID() { return QRandomGenerator::system()->generate64(); }

void MainUI::documentWasModified()
{
    state().documentModified.fetch_add(1);
    emit HostNotifier::instance()->documentModified();
}

HostGraph *MainUI::editedGraph() { return state().editedGraph.load(); }

int MainUI::pixelSize()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return pixelSizeWithoutGui;
    const int w = QFontMetrics(QGuiApplication::font()).averageCharWidth();
    return w > 0 ? w : pixelSizeWithoutGui;
}

void MainUI::setLogSink(LogSink sink)
{
    HostState &s = state();
    QMutexLocker lock(&s.logMutex);
    s.sink = std::move(sink);
}

void MainUI::setLogLevel(int maxLevel) { state().maxLevel.store(maxLevel); }
void MainUI::setStopping(bool stopping) { state().stopping.store(stopping); }
void MainUI::setEditedGraph(HostGraph *graph) { state().editedGraph.store(graph); }
int MainUI::documentModifiedCount() { return state().documentModified.load(); }
int MainUI::propertiesChangedCount() { return state().propertiesChanged.load(); }

void MainUI::resetCounters()
{
    state().documentModified.store(0);
    state().propertiesChanged.store(0);
}

void MainUI::notePropertiesChanged()
{
    state().propertiesChanged.fetch_add(1);
    emit HostNotifier::instance()->propertiesChanged();
}

HostNotifier *HostNotifier::instance()
{
    static HostNotifier *notifier = [] {
        auto *n = new HostNotifier;
        // Lives in the application's thread whichever thread logged first.
        if (QCoreApplication::instance())
            n->moveToThread(QCoreApplication::instance()->thread());
        return n;
    }();
    return notifier;
}

UpdateClassWidget::UpdateClassWidget(QWidget *parent) : QWidget(parent) {}
UpdateClassWidget::~UpdateClassWidget() = default;
void UpdateClassWidget::commitEdits() {}
void UpdateClassWidget::refreshDisplayOfProperties() {}
void UpdateClassWidget::userModeChanged() {}

void UpdateClassWidget::propertiesChanged()
{
    MainUI::notePropertiesChanged();
    emit propertiesChangedSignal();
}
