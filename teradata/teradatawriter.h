// The TeradataWriter action: bulk load of the input rows into one Teradata table through FastLoad.
// Owns its settings and every run-time object (window, counters, process, reader thread); close() and
// wakeAll() may be called in any state and more than once.
#pragma once
#include "standins/ombrixcore/actionitem.h"
#include "teradata/fastload/fastloadsession.h"
#include "runstate.h"
#include "teradatasettings.h"
#include <QMutex>
#include <memory>

class SharedMemoryWindow;
class QPixmap;

class TeradataWriter : public ActionItem
{
public:
    // Reads the settings from the node (teradatasettingsxml.h); a stored password that cannot be
    // decrypted is logged and sets hasError.
    TeradataWriter(XMLNode node, GlobalParameters *globalParameters);

    const char *typeName() const override;
    UpdateClassWidget *createInterface(QWidget *parent) override;
    QPixmap *getIcon(double size) override;
    QString getDescription() const override;
    void openHelpPage() override;
    QStringList getCategories() const override;
    QStringList getKeywords() const override;
    void saveXML(QTextStream &out, const QString &hostText) override;
    // Run (loadrun.cpp, runrelease.cpp).
    bool prepareRun() override;
    int close() override;
    void setRunFunction() override;
    void wakeAll() override;
    ~TeradataWriter() override;
    ActionItem *newInstance(XMLNode node, GlobalParameters *globalParameters) override;

    // The panel is built by the user-interface library, which registers its factory here; without one,
    // createInterface returns null.
    using PanelFactory = UpdateClassWidget *(*)(QWidget *parent, TeradataWriter *action);
    static void setPanelFactory(PanelFactory factory);

    // The pre-flight part (teradata/preflight/) registers itself here, as the panel does, since it builds
    // on this library. checkRun: the run function of a check-only run (GlobalParameters::Check).
    // beforeFastLoad: called with the built script once the window exists and before FastLoad starts;
    // it looks at the table, may rewrite the script (a locked table's way out) and returns true to fail
    // the run with *errorMessage. afterFailedLoad: called by close() after a failed load, with whether FastLoad
    // was started, said it paused the load, and its leading reason, to say what the load left of the table. Each may be null.
    struct PreflightHooks
    {
        RunFunction checkRun = nullptr;
        bool (*beforeFastLoad)(TeradataWriter &w, QString *script, QString *errorMessage) = nullptr;
        void (*afterFailedLoad)(TeradataWriter &w, bool fastLoadStarted, bool pausedSeen,
                                const QString &fastLoadReason) = nullptr;
    };
    static void setPreflightHooks(const PreflightHooks &hooks);
    static const PreflightHooks &preflightHooks();

    TeradataWriterSettings settings;
    TeradataRunState run;

    // Run-time objects. windowLock guards the window pointer against wakeAll() and FastLoad's output
    // reader, which may use the window's counters from other threads; it is never held while the
    // session's own locks are taken.
    std::unique_ptr<SharedMemoryWindow> window;
    QMutex windowLock;
    // FastLoad of the current run: its process, output reader and the last lines of its output
    // (teradata/fastload/fastloadsession.h).
    FastLoadSession fastLoad;
    // How often a stalled FastLoad is reported (level 2) while records wait for it.
    int stallReportIntervalMs = 60000;
};

// The run function stored by setRunFunction.
bool runTeradataWriter(ActionItem *action);
