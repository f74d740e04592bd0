// The TeradataWriter action: bulk load of the input rows into one Teradata table through FastLoad.
// Owns its settings and every run-time object (window, counters, process, reader thread); close() and
// wakeAll() may be called in any state and more than once.
#pragma once
#include "standins/ombrixcore/actionitem.h"
#include "fastloadoutputtail.h"
#include "runstate.h"
#include "teradatasettings.h"
#include <QMutex>
#include <atomic>
#include <memory>

class FastLoadProcess;
class FastLoadOutputReader;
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
    // Run (loadrun.cpp, fastloadsupervision.cpp).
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

    TeradataWriterSettings settings;
    TeradataRunState run;

    // Run-time objects (Parts of the load run and the supervision own their use).
    std::unique_ptr<SharedMemoryWindow> window;
    FastLoadProcess *fastLoadProcess = nullptr;        // guarded by processLock
    FastLoadOutputReader *outputReader = nullptr;      // guarded by readerLock
    QMutex processLock;
    QMutex readerLock;

    // Supervision bookkeeping (fastloadsupervision.cpp). The worker's copy of FastLoad's process id, for
    // a liveness check that needs no lock; and the number of threads waiting for processLock, so that the
    // output reader, which takes the lock again right after each wait, lets them in first.
    qint64 fastLoadProcessId = 0;
    std::atomic<int> processLockWaiters{0};

    // The last lines of FastLoad's output of the current run, kept whatever the debug setting says, for
    // the reasons of a failed load (fastloadoutputtail.h).
    FastLoadOutputTail outputTail;
    // How often a stalled FastLoad is reported (level 2) while records wait for it.
    int stallReportIntervalMs = 60000;
};

// The run function stored by setRunFunction.
bool runTeradataWriter(ActionItem *action);
