// Column encoders: the conversion of one stored host value into its FastLoad record field.
//
// One encoder is chosen per record column by selectEncoder, once per run while the script is built, and
// held in run.encoders; the feeding loop then calls run.encoders[j](w, j, value) for every column of
// every row, after it has zeroed the record's null-indicator bytes at run.indicatorPos and set
// run.writePos to the first field. Each encoder reads the host's stored bytes directly (any alignment),
// writes its field at run.writePos and either accepts (returns false, writePos advanced by exactly the
// field width, for a VARCHAR field its length bytes and the text bytes written) or rejects the whole
// row (returns true, run.rowStatus set to one of the codes of teradatanames/rowstatus.h,
// writePos unchanged, a warning logged through the run's throttle). An encoder never writes outside
// its field: CHAR widths below 1 are treated as 0 here, and prepareRecordColumns refuses such columns
// before a run starts. Encoders keep no state of their own; they read w.settings.castChar and
// w.settings.castFloat and the run state fields named in runstate.h.
#pragma once
#include "runstate.h"
#include "teradatanames/numbercharacters.h"
#include "teradatanames/rowstatus.h"
#include <QString>
#include <array>
#include <cstdint>
#include <cstring>

class TeradataWriter;

// The row statuses an encoder gives (RowStatus::CharTooWide ... NotAFloat) and the number characters
// (numberCharacters, isNumberCharacter) are Teradata's facts shared with the host: see teradatanames/.

// The encoders, one per record field (columntypes.h).
bool encodeKeyByteInt(TeradataWriter &w, int j, const uint8_t *value);    // BYTEINT, 0..127
bool encodeKeySmallInt(TeradataWriter &w, int j, const uint8_t *value);   // SMALLINT, 0..32767
bool encodeKeyInteger(TeradataWriter &w, int j, const uint8_t *value);    // INTEGER, 0..2147483647
bool encodeKeyBigInt(TeradataWriter &w, int j, const uint8_t *value);     // BIGINT, never rejects
bool encodeKeyFloat(TeradataWriter &w, int j, const uint8_t *value);      // FLOAT from a key, never rejects
bool encodeFloat(TeradataWriter &w, int j, const uint8_t *value);         // FLOAT from a float, never rejects
bool encodeTextChar(TeradataWriter &w, int j, const uint8_t *value);      // CHAR(n), UTF-8
// CHAR(n), number characters; besides them one leading "+" or "-" after leading blanks and before the
// digits (or a full stop and a digit).
bool encodeTextNumber(TeradataWriter &w, int j, const uint8_t *value);
bool encodeTextFloat(TeradataWriter &w, int j, const uint8_t *value);     // FLOAT parsed from a text
// VARCHAR(n): a 2-byte length (little-endian) and the text's UTF-8 bytes, at most n; the same whole
// characters and the same status 2 as encodeTextChar, no padding. Advances by 2 and the bytes written;
// a missing text writes the length 0.
bool encodeTextVarChar(TeradataWriter &w, int j, const uint8_t *value);

// Chooses the encoder of record column j (0-based) from the column's host meta type (MetaInfo::type),
// its definition (the last entry of settings.Definitions whose name equals `name` without regard to
// letter case) and the settings castNumber and maxStringLength, by the table of column types
// (columntypes.h). Stores the encoder in run.encoders[j] and the field width in run.fieldWidths[j]
// (growing both tables when needed), adds the field's bytes to run.recordLength (saturating at
// INT32_MAX) and returns the column's DEFINE fragment, such as "C1(INTEGER),". The chosen width may be
// below 1 for fields of a declared width; the caller decides about that.
QString selectEncoder(TeradataWriter &w, int j, const QString &name, int metaType);

// Before a row's first encoder: the record's null-indicator bytes at recordStart zeroed (one per eight
// columns, so a few stores rather than a call), run.indicatorPos there and run.writePos on the first
// field.
inline void beginRecordFields(TeradataRunState &run, uint8_t *recordStart)
{
    run.indicatorPos = recordStart;
    const int32_t n = run.indicatorBytes;
    if (n >= 8) {
        std::memset(recordStart, 0, size_t(n));
    } else if (n >= 4) {
        const uint32_t zero = 0;
        std::memcpy(recordStart, &zero, 4);
        std::memcpy(recordStart + n - 4, &zero, 4);
    } else if (n >= 2) {
        const uint16_t zero = 0;
        std::memcpy(recordStart, &zero, 2);
        std::memcpy(recordStart + n - 2, &zero, 2);
    } else if (n == 1) {
        *recordStart = 0;
    }
    run.writePos = recordStart + n;
}

// The text length prefix of the host's stored texts: 1 to 4 bytes of 7 bits each, least significant
// group first, a set high bit ends the prefix, the fourth byte always does. Stores the value in *v
// (0 missing, else v - 1 UTF-16LE code units follow) and returns the first code unit's byte.
inline const uint8_t *readTextPrefix(const uint8_t *p, uint32_t *v)
{
    uint32_t value = p[0] & 0x7Fu;
    if (p[0] & 0x80u) {
        *v = value;
        return p + 1;
    }
    value |= uint32_t(p[1] & 0x7Fu) << 7;
    if (p[1] & 0x80u) {
        *v = value;
        return p + 2;
    }
    value |= uint32_t(p[2] & 0x7Fu) << 14;
    if (p[2] & 0x80u) {
        *v = value;
        return p + 3;
    }
    *v = value | (uint32_t(p[3] & 0x7Fu) << 21);
    return p + 4;
}

// The warning throttle shared by every encoder of a run: at most 100 warnings, then one closing line
// ("Some More Errors won't be reported..." when the 100th warning was a number-too-wide one with
// status 3, else "Fastload: Some More Warnings won't be reported..."), then nothing. All at log
// level 4. Build a message only when warningWanted() says it will be logged.
inline bool warningWanted(const TeradataRunState &run) { return run.warningCount <= 100; }
void logThrottledWarning(TeradataRunState &run, int32_t status, const QString &message);
