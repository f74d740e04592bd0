// The per-run state of a TeradataWriter that the encoders, the script builder and the load run share.
// prepareRun() resets it; close() clears the per-column tables.
#pragma once
#include "teradatanames/rowstatus.h"

#include <QElapsedTimer>
#include <QString>
#include <QVector>
#include <array>
#include <cstdint>
#include <vector>

class TeradataWriter;

// Writes one field of the record being built at run.writePos. Returns true when the row must be rejected
// (rowStatus set, warning possibly logged, writePos unchanged); false when the field was written (or
// marked missing) and writePos advanced by exactly the field width. Never writes outside the field.
using ColumnEncoder = bool (*)(TeradataWriter &w, int j, const uint8_t *value);

struct TeradataRunState
{
    uint8_t *writePos = nullptr;       // next byte of the current slot
    uint8_t *indicatorPos = nullptr;   // first null-indicator byte of the current record
    std::vector<int32_t> fieldWidths;  // CHAR width per record column
    QVector<QString> columnNames;      // record column names
    int32_t warningCount = 0;
    int32_t rowStatus = 0;             // value cell of the output status column
    int64_t rowNumber = 0;             // input rows fetched in this run
    bool firstRow = true;
    int32_t testColumnIndex = -1;
    std::vector<ColumnEncoder> encoders;
    std::vector<int32_t> sourceColumns;
    int32_t recordLength = 0;
    int32_t indicatorBytes = 0;
    bool needFreeSlot = true;
    int64_t skippedRows = 0;
    int64_t rejectedRows = 0;
    int64_t sentRows = 0;
    // Rejected rows per status code, for the status lines after the report.
    std::array<int64_t, RowStatus::kCount> rejectedByStatus{};
    // The error tables named by the script's BEGIN LOADING (or the default script's names).
    QString errorTable1;
    QString errorTable2;
    // Stall watch while records wait for FastLoad: the counters' values at the last look, since when
    // FastLoad has taken no record (started with FastLoad), and the stall reports already logged.
    int32_t lastFilledSlots = 0;
    int32_t lastFreeSlots = 0;
    QElapsedTimer sinceFastLoadTook;
    int64_t stallReports = 0;
};
