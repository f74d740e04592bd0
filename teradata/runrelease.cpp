// wakeAll() and close() of a TeradataWriter: stopping FastLoad and its reader, waking a waiting worker,
// releasing the run's objects.
#include "runrelease.h"

#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/mainui.h"
#include "teradata/window/sharedmemorywindow.h"
#include "teradatamessages.h"
#include "teradatawriter.h"

#include <QMutexLocker>

namespace {

constexpr int32_t wakeUnits = 1000;

// With windowLock held.
void abandonLockWaitsOfWindow(TeradataWriter &w)
{
    if (w.window && w.window->freeSlots().isValid()) {
        w.window->freeSlots().abandonLockWaits();
        w.window->filledSlots().abandonLockWaits();
    }
}

} // namespace

void abandonCounterLockWaits(TeradataWriter &w)
{
    QMutexLocker lock(&w.windowLock);
    abandonLockWaitsOfWindow(w);
}

void TeradataWriter::wakeAll()
{
    fastLoad.stopReader();
    fastLoad.kill();
    QMutexLocker lock(&windowLock);
    if (window && window->freeSlots().isValid()) {
        // FastLoad may have died inside a counter's lock: no wait for a lock, here or in the worker,
        // may then go on for ever.
        abandonLockWaitsOfWindow(*this);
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
    {
        QMutexLocker lock(&w.windowLock);
        run.writePos = nullptr;
        run.indicatorPos = nullptr;
        w.window.reset();
    }
    w.fastLoad.release();
}

int TeradataWriter::close()
{
    const bool loading = !globalParameters || globalParameters->runPurpose == GlobalParameters::Load;
    if (loading)
        (void)MainUI::LoggingInsert(MainUI::Report, this, TeradataText::text(TeradataText::sentRowsLine).arg(run.sentRows));
    ActionItem::close();
    const bool fastLoadStarted = fastLoad.isStarted();
    const bool paused = fastLoad.tail().pausedSeen();
    const QString reason = fastLoad.tail().leadingReason();
    releaseRunObjects(*this);
    if (hasError && loading)
        if (const auto tell = preflightHooks().afterFailedLoad)
            tell(*this, fastLoadStarted, paused, reason);
    return 0;
}
