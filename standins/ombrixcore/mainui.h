// The host's application services: the log, the run log, the job object, identifiers, the
// document-modified notification and the user-interface services (column choosers, connection managers).
#pragma once
#include "ombrixcore_global.h"
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>

class ActionItem;
class GlobalParameters;
class HostGraph;
struct MetaInfo;

class OMBRIXCORE_EXPORT MainUI
{
public:
    enum LogLevel : int { Error = 1, Odbc = 2, Report = 3, Detail = 4 };

    // Writes one entry to the host's log (standard error of `ombrix`: "[level] text") and to the sink.
    static void addLog(int level, const QString &text);
    // The run log of an action: logged at `level` like addLog; non-zero means the host is stopping
    // and the caller should end its run.
    static int LoggingInsert(int level, ActionItem *action, const QString &text);
    static void *getJobHandle();
    static uint64_t getNearUniqueRandomID();
    static void documentWasModified();
    static HostGraph *editedGraph();
    static int pixelSize();

    // Column choosers over the columns of the action's input pin `pin` in the edited graph.
    static QString selectColumn(QWidget *parent, HostGraph *graph, const QString &current, int pin,
                                ActionItem *action, bool *accepted, const MetaInfo *pinMeta = nullptr);
    static QStringList selectColumn(QWidget *parent, HostGraph *graph, const QStringList &current, int pin,
                                    ActionItem *action, bool *accepted, const MetaInfo *pinMeta = nullptr);
    // Connection managers; the index of the connection chosen last, negative when none.
    static int editODBCConnection(QWidget *parent, GlobalParameters *gp);
    static int editOleDBConnection(QWidget *parent, GlobalParameters *gp);

    // Host and test hooks.
    using LogSink = std::function<void(int level, const QString &text)>;
    static void setLogSink(LogSink sink);            // empty function: none
    static void setLogLevel(int maxLevel);           // standard error shows levels <= maxLevel
    static void setStopping(bool stopping);          // LoggingInsert then returns non-zero
    static void setEditedGraph(HostGraph *graph);
    static int documentModifiedCount();
    static int propertiesChangedCount();
    static void resetCounters();
    static void notePropertiesChanged();
};

// Base of every property panel.
class OMBRIXCORE_EXPORT UpdateClassWidget : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateClassWidget(QWidget *parent = nullptr);
    ~UpdateClassWidget() override;
    virtual void commitEdits();
    virtual void refreshDisplayOfProperties();
    virtual void userModeChanged();
    // Tells the host that the action's output columns may have changed.
    void propertiesChanged();
signals:
    void propertiesChangedSignal();
};

// Observable host notifications, for the host window and for tests: emitted from whichever thread
// made the call (connect with a queued connection when that matters).
class OMBRIXCORE_EXPORT HostNotifier : public QObject
{
    Q_OBJECT
public:
    static HostNotifier *instance();
signals:
    void documentModified();
    void propertiesChanged();
    void logged(int level, const QString &text);
};
