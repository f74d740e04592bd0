// The load run of a TeradataWriter: one input row per call of the run function, filtered, handed on to
// output pin 0 with its status, encoded straight into the shared memory window; FastLoad started on the
// first accepted row; the end of data and the report.
//
// Everything here runs in the host's worker thread, the only writer of the run state and of the ring.
// Other threads meet it through freeSlots (wakeAll posts it) and the process object under processLock.
#include "encoders.h"
#include "fastloadsupervision.h"
#include "globalparameters.h"
#include "mainui.h"
#include "onerow.h"
#include "scriptbuilder.h"
#include "sharedmemorywindow.h"
#include "teradatamessages.h"
#include "teradatawriter.h"

#include <QMutexLocker>
#include <cstring>

using TeradataText::text;

namespace {

// The worker waits for a free slot in slices of this length, and between slices looks whether the run
// was stopped or FastLoad has gone (which would otherwise leave it waiting for ever).
constexpr int32_t freeSlotSliceMs = 200;

bool isRunning(const TeradataWriter &w)
{
    return !w.globalParameters || w.globalParameters->runState == GlobalParameters::Running;
}

// Ends the run as failed: the message at level 1, runState 5, hasError. Returns true for the caller to
// return.
bool fail(TeradataWriter &w, const QString &message)
{
    MainUI::addLog(MainUI::Error, message);
    if (w.globalParameters)
        w.globalParameters->runState = GlobalParameters::Failed;
    w.hasError = 1;
    return true;
}

// Hands the input row on: its value pointers into output row 0 (the status cell, last, stays pointed at
// rowStatus), marked ready.
void forwardRow(TeradataWriter &w, const OneRow &in)
{
    OneRow *out = w.getOutputRowForOutputPin(0);
    const uint8_t **cells = out->getAllColForWrite();
    for (int i = 0; i < in.nColumns(); ++i)
        cells[i] = in.value(i);
    w.setRowReadyForOutput(0);
}

// True when the row is skipped by the filter (and then handed on with status 1).
bool skippedByFilter(TeradataWriter &w, const OneRow &row)
{
    TeradataRunState &run = w.run;
    if (run.testColumnIndex < 0 || row.col(run.testColumnIndex) == w.settings.testValue)
        return false;
    ++run.skippedRows;
    run.rowStatus = RowStatus::Skipped;
    forwardRow(w, row);
    return true;
}

// Output pin 0: the input columns, then the status column (key, size -1) whose cell is rowStatus.
void setOutputLayout(TeradataWriter &w, const OneRow &in)
{
    OneRow *out = w.getOutputRowForOutputPin(0);
    const int n = in.nColumns();
    out->copyFrom(in);
    out->setNumberOfColumns(n + 1);
    out->setColName(n, w.settings.statusName);
    MetaInfo status;
    status.type = MetaInfo::Key;
    status.size = -1;
    out->setMetaType(n, status);
    out->getAllColForWrite()[n] = reinterpret_cast<const uint8_t *>(&w.run.rowStatus);
}

enum class SlotWait { Got, Stopped, Failed };

// Waits for a free slot when needFreeSlot is set, in slices. Stopped: the run is no longer running
// (after wakeAll, whose posted units end the wait at once). Failed: FastLoad has exited while records
// still wait for it, or the counters failed; the run has been failed with the message.
SlotWait waitForFreeSlot(TeradataWriter &w)
{
    TeradataRunState &run = w.run;
    while (w.window->waitForFreeSlot(run.needFreeSlot, freeSlotSliceMs)) {
        if (!isRunning(w))
            return SlotWait::Stopped;
        QString message;
        if (fastLoadExitedEarly(w, &message)) {
            fail(w, message);
            return SlotWait::Failed;
        }
        if (!w.window->freeSlots().isValid()) {
            fail(w, text(TeradataText::windowSlotFailed));
            return SlotWait::Failed;
        }
    }
    return isRunning(w) ? SlotWait::Got : SlotWait::Stopped;
}

// What the setup leaves the run function to do with the row.
enum class Setup {
    Feed,      // done: feed the row
    Skipped,   // the row was skipped by the filter and handed on; the setup runs again later
    End,       // return true: failed, stopAfterFirstRow, or the host is stopping
};

// The setup, run on the first row the filter accepts: the output layout with the status column, the
// record columns and their encoders, the window, the script, FastLoad and its output reader.
Setup setUp(TeradataWriter &w, const OneRow &row)
{
    TeradataWriterSettings &s = w.settings;
    TeradataRunState &run = w.run;

    if (!s.writeAllRows && run.testColumnIndex < 0) {
        run.testColumnIndex = row.getIndexOfColumn(s.testCol);
        if (run.testColumnIndex < 0) {
            run.testColumnIndex = -1;
            fail(w, text(TeradataText::testColumnNotFoundBegin) + s.testCol + text(TeradataText::testColumnNotFoundEnd));
            return Setup::End;
        }
    }
    setOutputLayout(w, row);
    if (skippedByFilter(w, row))
        return Setup::Skipped;
    if (w.globalParameters && w.globalParameters->stopAfterFirstRow) {
        run.rowStatus = RowStatus::Sent;
        forwardRow(w, row);
        return Setup::End;
    }
    run.firstRow = false;

    RecordColumnLists lists;
    QString message;
    if (prepareRecordColumns(w, row, lists, &message)) {
        fail(w, message);
        return Setup::End;
    }

    auto window = std::make_unique<SharedMemoryWindow>();
    std::string windowError;
    if (window->create(uint32_t(run.recordLength), s.memoryBufferSize, MainUI::getNearUniqueRandomID(), w.getIdx(),
                       &windowError)) {
        fail(w, QString::fromStdString(windowError));
        return Setup::End;
    }
    run.recordLength = window->slotSize();
    run.writePos = window->ringStart();
    run.needFreeSlot = true;
    {
        // wakeAll, from another thread, posts to the window's counter under this lock.
        QMutexLocker lock(&w.processLock);
        w.window = std::move(window);
    }

    const QString script = buildScript(w, lists, inmodModulePath(), QString::fromStdString(w.window->name()),
                                       w.window->totalSize());
    if (startFastLoad(w, script, &message)) {
        fail(w, message);
        return Setup::End;
    }
    if (MainUI::LoggingInsert(MainUI::Report, &w, text(TeradataText::fastLoadStarted) + s.tableName) != 0)
        return Setup::End;
    return Setup::Feed;
}

// Encodes one accepted row into the next free slot of the ring and posts it to FastLoad; a row an
// encoder rejects keeps its slot for the next row. Returns the run function's result.
bool feedRow(TeradataWriter &w, const OneRow &row)
{
    TeradataRunState &run = w.run;
    if (!isRunning(w))
        return true;
    if (waitForFreeSlot(w) != SlotWait::Got)
        return true;
    forwardRow(w, row);
    run.rowStatus = RowStatus::Sent;
    if (w.window->beginRecord(run.writePos, run.needFreeSlot))
        return fail(w, text(TeradataText::windowSlotFailed));
    run.indicatorPos = run.writePos;
    std::memset(run.indicatorPos, 0, size_t(run.indicatorBytes));
    run.writePos += run.indicatorBytes;
    const size_t n = run.encoders.size();
    for (size_t j = 0; j < n; ++j) {
        if (run.encoders[j](w, int(j), row.value(run.sourceColumns[j]))) {
            ++run.rejectedRows;
            w.hasWarning = 1;
            w.window->abandonRecord(run.writePos, run.needFreeSlot);
            return false;
        }
    }
    w.window->commitRecord(run.writePos);
    ++run.sentRows;
    return false;
}

void logReport(TeradataWriter &w, bool fastLoadStarted)
{
    const TeradataRunState &run = w.run;
    const QString begin = text(TeradataText::reportBegin) + text(TeradataText::reportQuote) + w.settings.tableName
        + text(TeradataText::reportQuote);
    if (!fastLoadStarted) {
        MainUI::addLog(MainUI::Report, begin
                                           + text(TeradataText::shortReport)
                                                 .arg(run.rowNumber)
                                                 .arg(run.skippedRows)
                                                 .arg(run.rejectedRows)
                                                 .arg(run.sentRows));
        return;
    }
    std::array<int64_t, windowlayout::kStatisticsCount> counts{};
    if (w.window)
        counts = w.window->readStatistics();
    QString tail = text(TeradataText::longReport);
    // One pass over all thirteen numbers, so that %1 can never be taken for the start of %10..%13.
    tail = tail.arg(QString::number(counts[0]), QString::number(counts[1]), QString::number(counts[2]),
                    QString::number(counts[3]), QString::number(counts[4]), QString::number(counts[5]),
                    QString::number(counts[6]), QString::number(counts[7]),
                    QString::number(fastLoadExitCode(w)))
               .arg(run.rowNumber)
               .arg(run.skippedRows)
               .arg(run.rejectedRows)
               .arg(run.sentRows);
    MainUI::addLog(MainUI::Report, begin + tail);
}

// End of data: writes the end command, waits for FastLoad to exit and logs the report.
bool endOfData(TeradataWriter &w)
{
    TeradataRunState &run = w.run;
    const bool windowMade = w.window && run.writePos;
    if (windowMade) {
        switch (waitForFreeSlot(w)) {
        case SlotWait::Got:
            break;
        case SlotWait::Stopped:
            return true;
        case SlotWait::Failed:
            stopOutputReader(w);
            return true;
        }
        if (w.window->writeEnd(run.writePos, run.needFreeSlot))
            return fail(w, text(TeradataText::windowSlotFailed));
    }
    const bool started = w.fastLoadProcess != nullptr;
    if (started) {
        if (waitForFastLoadExit(w))
            return true;
        stopOutputReader(w);
        // FastLoad has exited; records (or the end command) it never took mean the load is incomplete.
        if (windowMade && w.window->filledSlots().value() > 0) {
            QString message;
            if (fastLoadExitedEarly(w, &message)) {
                logReport(w, true);
                return fail(w, message);
            }
        }
    }
    logReport(w, started);
    return true;
}

} // namespace

bool TeradataWriter::prepareRun()
{
    // Both locks are unlocked here: a run never begins inside close() or wakeAll().
    run = TeradataRunState();
    fastLoadProcessId = 0;
    return false;
}

void TeradataWriter::setRunFunction()
{
    runFunction = runTeradataWriter;
}

bool runTeradataWriter(ActionItem *action)
{
    auto &w = static_cast<TeradataWriter &>(*action);
    TeradataRunState &run = w.run;

    const OneRow *row = w.getNextRowFromInPin(0);
    if (!row)
        return endOfData(w);
    ++run.rowNumber;
    if (skippedByFilter(w, *row))
        return false;
    if (run.firstRow) {
        switch (setUp(w, *row)) {
        case Setup::Feed:
            break;
        case Setup::Skipped:
            return false;
        case Setup::End:
            return true;
        }
    }
    return feedRow(w, *row);
}
