// The load run of a TeradataWriter: one input row per call of the run function, filtered, handed on to
// output pin 0 with its status, encoded straight into the shared memory window; FastLoad started on the
// first accepted row; the end of data and the report.
//
// Everything here runs in the host's worker thread, the only writer of the run state and of the ring.
// Other threads meet it through freeSlots (wakeAll posts it) and the FastLoad session (its own locks).
#include "encoders.h"
#include "runrelease.h"
#include "teradata/fastload/fastloadending.h"
#include "teradata/fastload/fastloadmessages.h"
#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/mainui.h"
#include "standins/ombrixcore/onerow.h"
#include "scriptbuilder.h"
#include "teradata/window/sharedmemorywindow.h"
#include "teradatamessages.h"
#include "teradatawriter.h"

#include <QMutexLocker>
#include <QRegularExpression>
#include <cstring>

using TeradataText::text;
namespace FL = FastLoadText;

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

// A failure message followed by FastLoad's own reasons: the lines of its last output that carry its or
// the database's error (LOGON lines and the password masked).
QString withReasons(const TeradataWriter &w, const QString &message)
{
    const QStringList reasons = w.fastLoad.tail().reasonLines();
    if (reasons.isEmpty())
        return message;
    QString out = message + QLatin1Char('\n') + FL::text(FL::fastLoadSaid);
    for (const QString &line : reasons)
        out += QLatin1Char('\n') + FL::text(FL::reasonLineIndent) + line;
    return out;
}

// What is known of FastLoad once it has exited.
FastLoadFacts fastLoadFacts(TeradataWriter &w, bool recordsLeft)
{
    FastLoadFacts f;
    f.exitCode = w.fastLoad.exitCode();
    f.crashed = w.fastLoad.crashed();
    f.paused = w.fastLoad.tail().pausedSeen();
    f.applicationCompleted = w.fastLoad.tail().applicationCompleted();
    std::array<int64_t, windowlayout::kStatisticsCount> counts{};
    if (w.window)
        counts = w.window->readStatistics();
    f.highestReturnCode = std::max<int64_t>(counts[windowlayout::kStatisticsCount - 1],
                                            w.fastLoad.tail().announcedReturnCode());
    f.recordsLeft = recordsLeft;
    return f;
}

// For a worker whose records wait for FastLoad: true when FastLoad has exited, with the failure message
// that names its exit code in *message.
bool fastLoadExitedEarly(TeradataWriter &w, QString *message)
{
    if (!w.fastLoad.exitedEarly())
        return false;
    w.fastLoad.stopReader();   // FastLoad has exited: its last lines are in the tail once the reader stops
    const FastLoadFacts f = fastLoadFacts(w, true);
    const QString reason = w.fastLoad.tail().leadingReason();
    if (isLogonRefusal(reason))
        *message = logonRefusedMessage(reason, w.settings.login, w.settings.tdPID, f.exitCode);
    else if (isUnreachableSystem(reason, w.fastLoad.tail().lines()))
        *message = unreachableSystemMessage(reason, w.settings.tdPID, f.exitCode);
    else if (!f.crashed && reason.startsWith(QLatin1String("RDBMS error"))) {
        QString cause = reason.trimmed();
        if (cause.endsWith(QLatin1Char('.')))
            cause.chop(1);
        // One pass, so that a "%" in the reason is shown as it stands.
        *message = FL::text(FL::fastLoadExitedEarlyWithReason)
                       .arg(cause, QString::number(f.exitCode), QString::number(w.run.sentRows));
    } else
        *message = fastLoadFailureMessage(judgeFastLoadEnding(f), f, w.settings.tableName, w.run.sentRows, 0, QString());
    return true;
}

// FastLoad has gone while records wait for it: fails the run with *message and FastLoad's reasons.
bool failWithFastLoadReasons(TeradataWriter &w, const QString &message)
{
    w.fastLoad.stopReader();   // FastLoad has exited: the reader drains its last lines and stops
    return fail(w, withReasons(w, message));
}

// FastLoad has been seen to take a record (or nothing waits for it): the stall clock starts again.
void noteFastLoadProgress(TeradataWriter &w)
{
    TeradataRunState &run = w.run;
    run.sinceFastLoadTook.start();
    run.stallReports = 0;
    run.lastFilledSlots = w.window ? w.window->filledSlots().value() : 0;
    run.lastFreeSlots = w.window ? w.window->freeSlots().value() : 0;
}

// Between two waits for FastLoad while records (or the end command) wait in the ring: logs at level 2
// how long FastLoad has taken none, every stallReportIntervalMs; fails the run once the graph's stall
// time-out (when set) has passed, ending FastLoad. The stall clock runs from FastLoad's start and
// starts again whenever FastLoad is seen to have taken a record: a free slot the worker got after
// waiting (waitForFreeSlot), fewer filled or more free slots than at the last look, or nothing left for
// it. (The reader may count the filled slots it took only later, so both counters are looked at.)
// `endWritten`: the end command is among the filled slots (it is no record). True when the run was
// failed.
bool stallTimedOut(TeradataWriter &w, bool endWritten)
{
    TeradataRunState &run = w.run;
    const int32_t filled = w.window ? w.window->filledSlots().value() : 0;
    const int32_t free = w.window ? w.window->freeSlots().value() : 0;
    if (filled <= 0 || !run.sinceFastLoadTook.isValid() || filled < run.lastFilledSlots || free > run.lastFreeSlots) {
        noteFastLoadProgress(w);
        return false;
    }
    run.lastFilledSlots = filled;
    run.lastFreeSlots = free;
    const qint64 stalledMs = run.sinceFastLoadTook.elapsed();
    const int timeoutSeconds = w.globalParameters ? w.globalParameters->stallTimeoutSeconds : 0;
    if (timeoutSeconds > 0 && stalledMs >= qint64(timeoutSeconds) * 1000) {
        w.fastLoad.end();
        w.fastLoad.stopReader();
        fail(w, withReasons(w, FL::text(FL::fastLoadStallTimeout).arg(timeoutSeconds)));
        return true;
    }
    const qint64 interval = std::max(1, w.stallReportIntervalMs);
    if (stalledMs >= (run.stallReports + 1) * interval) {
        ++run.stallReports;
        MainUI::addLog(MainUI::Odbc, FL::text(FL::fastLoadStalled)
                                         .arg(stalledMs / 1000)
                                         .arg(filled - (endWritten ? 1 : 0)));
    }
    return false;
}

// Hands the input row on: its value pointers into output row 0 (the status cell, last, stays pointed at
// rowStatus), marked ready.
void forwardRow(TeradataWriter &w, const OneRow &in)
{
    OneRow *out = w.getOutputRowForOutputPin(0);
    const uint8_t **cells = out->getAllColForWrite();
    const int n = in.nColumns();
    for (int i = 0; i < n; ++i)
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

// A post to filledSlots gave up: its lock waits were abandoned, because FastLoad's process ended while
// it held that lock (the output reader saw the end) or because the run was stopped. Fails the run with
// FastLoad's exit unless it was stopped. Returns true for the caller to return.
bool postGaveUp(TeradataWriter &w)
{
    if (!isRunning(w))
        return true;
    QString message;
    if (fastLoadExitedEarly(w, &message))
        return failWithFastLoadReasons(w, message);
    return fail(w, text(TeradataText::windowSlotFailed));
}

enum class SlotWait { Got, Stopped, Failed };

// Waits for a free slot when needFreeSlot is set, in slices. Stopped: the run is no longer running
// (after wakeAll, whose posted units end the wait at once). Failed: FastLoad has exited while records
// still wait for it, or the counters failed; the run has been failed with the message.
SlotWait waitForFreeSlot(TeradataWriter &w)
{
    TeradataRunState &run = w.run;
    bool waited = false;
    while (w.window->waitForFreeSlot(run.needFreeSlot, freeSlotSliceMs)) {
        if (!isRunning(w))
            return SlotWait::Stopped;
        QString message;
        if (fastLoadExitedEarly(w, &message)) {
            failWithFastLoadReasons(w, message);
            return SlotWait::Failed;
        }
        if (!w.window->freeSlots().isValid()) {
            fail(w, text(TeradataText::windowSlotFailed));
            return SlotWait::Failed;
        }
        if (stallTimedOut(w, false))
            return SlotWait::Failed;
        waited = true;
    }
    // A slot came free after a wait: FastLoad has taken a record.
    if (waited)
        noteFastLoadProgress(w);
    return isRunning(w) ? SlotWait::Got : SlotWait::Stopped;
}

// Starts FastLoad with the writer's command line, its output reader (which logs FastLoad's output when
// the debug setting is on) and the script on its standard input. True on failure with the start message.
bool startFastLoad(TeradataWriter &w, const QByteArray &script, QString *errorMessage)
{
    const TeradataWriterSettings &s = w.settings;
    FastLoadStart how;
    how.fastLoadPath = s.fastLoadPath;
    how.options = s.flOptions;
    how.jobHandle = MainUI::getJobHandle();
    if (s.debug)
        how.onReaderStopped = [](const QString &output) {
            MainUI::addLog(MainUI::Report, FL::text(FL::fastLoadOutput) + FastLoadOutputTail::masked(output));
        };
    how.onProcessEnded = [&w] { abandonCounterLockWaits(w); };
    QString reason;
    if (w.fastLoad.start(how, &reason)) {
        MainUI::addLog(MainUI::Detail, FL::text(FL::startFailedDetail).arg(s.fastLoadPath, reason));
        *errorMessage = FL::text(FL::startFailed);
        return true;
    }
    w.fastLoad.writeScript(script);
    // The stall clock counts from here: a FastLoad that never reads its script stalls as much as one
    // that stops taking records.
    noteFastLoadProgress(w);
    return false;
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
    // What FastLoad would do to the user's table is looked at before anything exists.
    if (checkScriptBeforeLoad(s, &message)) {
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
        QMutexLocker lock(&w.windowLock);
        w.window = std::move(window);
    }

    QString script = buildScript(w, lists, inmodModulePath(), QString::fromStdString(w.window->name()),
                                 w.window->totalSize());
    errorTableNames(script, s.tableName, &run.errorTable1, &run.errorTable2);
    if (const auto look = TeradataWriter::preflightHooks().beforeFastLoad; look && look(w, &script, &message)) {
        fail(w, message);
        return Setup::End;
    }
    if (startFastLoad(w, script.toUtf8(), &message)) {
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
    beginRecordFields(run, run.writePos);
    const size_t n = run.encoders.size();
    for (size_t j = 0; j < n; ++j) {
        if (run.encoders[j](w, int(j), row.value(run.sourceColumns[j]))) {
            ++run.rejectedRows;
            if (run.rowStatus >= RowStatus::kFirstRejection && run.rowStatus < RowStatus::kCount)
                ++run.rejectedByStatus[size_t(run.rowStatus)];
            w.hasWarning = 1;
            w.window->abandonRecord(run.writePos, run.needFreeSlot);
            return false;
        }
    }
    if (w.window->commitRecord(run.writePos))
        return postGaveUp(w);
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
                    QString::number(w.fastLoad.exitCode()))
               .arg(run.rowNumber)
               .arg(run.skippedRows)
               .arg(run.rejectedRows)
               .arg(run.sentRows);
    MainUI::addLog(MainUI::Report, begin + tail);
}

// After the report, one level-2 line per rejection status that occurred: count and meaning.
void logRejectedStatuses(const TeradataWriter &w)
{
    for (int32_t status = RowStatus::kFirstRejection; status < RowStatus::kCount; ++status) {
        const int64_t count = w.run.rejectedByStatus[size_t(status)];
        if (count > 0)
            MainUI::addLog(MainUI::Odbc, text(TeradataText::rejectedRows)
                                             .arg(count)
                                             .arg(QString::fromLatin1(rowStatusMeaning(status)))
                                             .arg(status));
    }
}

// How FastLoad ended, once it has read every record: its crash, a paused load, an exit code of 8 or
// more (or any code but 0 and 4), a highest return code of 8 or more fail the run with FastLoad's
// reasons (saying what is in the table when END LOADING completed all the same); return code 4 is a
// warning naming the rows of each error table. Once the load was applied, rows FastLoad dropped as
// duplicates are counted (level 2, a warning). Returns true (the run ends).
bool judgeFastLoadEnding(TeradataWriter &w)
{
    const TeradataRunState &run = w.run;
    const FastLoadFacts facts = fastLoadFacts(w, false);
    const FastLoadEnding ending = judgeFastLoadEnding(facts);
    std::array<int64_t, windowlayout::kStatisticsCount> counts{};
    if (w.window)
        counts = w.window->readStatistics();
    if (applicationCompleted(ending)) {
        if (const int64_t duplicates = duplicateRows(counts); duplicates > 0) {
            w.hasWarning = 1;
            MainUI::addLog(MainUI::Odbc, FL::text(FL::duplicateRowsDropped).arg(duplicates));
        }
    }
    if (failsTheRun(ending)) {
        const QString reason = w.fastLoad.tail().leadingReason();
        if (ending == FastLoadEnding::Failed && isLogonRefusal(reason))
            return fail(w, withReasons(w, logonRefusedMessage(reason, w.settings.login, w.settings.tdPID, facts.exitCode)));
        if (ending == FastLoadEnding::Failed && isUnreachableSystem(reason, w.fastLoad.tail().lines()))
            return fail(w, withReasons(w, unreachableSystemMessage(reason, w.settings.tdPID, facts.exitCode)));
        return fail(w, withReasons(w, fastLoadFailureMessage(ending, facts, w.settings.tableName, run.sentRows, counts[4],
                                                             reason)));
    }
    if (ending == FastLoadEnding::CompletedWithErrorRows) {
        w.hasWarning = 1;
        MainUI::addLog(MainUI::Odbc, FL::text(FL::fastLoadWarning).arg(std::max<int64_t>(facts.highestReturnCode, facts.exitCode))
                                         + FL::text(FL::errorTableRows).arg(counts[5]).arg(run.errorTable1)
                                         + FL::text(FL::errorTableSeparator)
                                         + FL::text(FL::errorTableRows).arg(counts[6]).arg(run.errorTable2));
    }
    return true;
}

// End of data: writes the end command, waits for FastLoad to exit, logs the report and judges how
// FastLoad ended.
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
            w.fastLoad.stopReader();
            return true;
        }
        if (w.window->writeEnd(run.writePos, run.needFreeSlot))
            return postGaveUp(w);
    }
    const bool started = w.fastLoad.hasProcess();
    if (!started) {
        logReport(w, false);
        return true;
    }
    bool stalledOut = false;
    const bool stopped = w.fastLoad.waitForExit(
        [&] {
            if (!stalledOut && windowMade)
                stalledOut = stallTimedOut(w, true);
        },
        [&] { return !isRunning(w); });
    // A FastLoad that wakeAll has just killed has "exited" too; the run was stopped all the same.
    if (stopped || !isRunning(w))
        return true;
    w.fastLoad.stopReader();
    // FastLoad has exited; records (or the end command) it never took mean the load is incomplete.
    if (windowMade && w.window->filledSlots().value() > 0) {
        QString message;
        if (fastLoadExitedEarly(w, &message)) {
            logReport(w, true);
            logRejectedStatuses(w);
            return fail(w, withReasons(w, message));
        }
    }
    logReport(w, true);
    logRejectedStatuses(w);
    return judgeFastLoadEnding(w);
}

} // namespace

bool TeradataWriter::prepareRun()
{
    // Both locks are unlocked here: a run never begins inside close() or wakeAll().
    run = TeradataRunState();
    return false;
}

void TeradataWriter::setRunFunction()
{
    runFunction = runTeradataWriter;
    if (globalParameters && globalParameters->runPurpose == GlobalParameters::Check && preflightHooks().checkRun)
        runFunction = preflightHooks().checkRun;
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
