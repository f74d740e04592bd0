/*
 * Streams a CSV file through one buffer and cuts it into records, then fields. open() resets the
 * state, passes a byte-order mark and skips lines; each next() call first tries plainRecord(),
 * which handles a simple line in one pass, and otherwise has findRecord() locate the record's end
 * and split() cut it. The methods share the window [pos, filled) of the buffer, the line counters
 * and parts. Since fill() moves or reallocates the buffer, pointers into it do not survive the
 * next call.
 */
#include "csvtokenizer.h"

#include "loadmessages.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// 1 MiB, the first size of the buffer. A record that does not fit makes fill() double it.
constexpr size_t kReadBlock = 1 << 20;

} // namespace

QString CsvTokenizer::lineError(qint64 line, const QString &cause) const
{
    return loadtext::csvAtLine(filePath, line, cause);
}

qint64 CsvTokenizer::lineOf(const CsvField &field) const
{
    qint64 line = recordLine;
    for (const char *p = recordBegin; p < field.begin; ++p)
        line += (*p == '\n');
    return line;
}

// Wraps a bare position in an empty field so that lineOf() can count up to it. It returns false so
// that split() can report and leave in one statement.
bool CsvTokenizer::failAt(const char *at, const QString &cause, QString *error) const
{
    if (error)
        *error = lineError(lineOf({at, at, false}), cause);
    return false;
}

// True means failure here, while fill(), findRecord() and split() return false for it.
bool CsvTokenizer::open(const QString &path, qint64 skipLines, QString *error)
{
    filePath = path;
    file.setFileName(path);
    if (!file.exists()) {
        if (error)
            *error = loadtext::csvMissing(path);
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = loadtext::csvUnreadable(path, file.errorString());
        return true;
    }
    fileSize = file.size();
    consumedBefore = 0;
    // The extra bytes past room are never filled from the file; they keep the promise that
    // kReadablePastField bytes after a field can be read.
    buffer.assign(kReadBlock + kReadablePastField, 0);
    room = kReadBlock;
    pos = filled = 0;
    atEnd = false;
    nextLine = 1;
    recordLine = 0;
    recordBegin = nullptr;
    parts.clear();

    // A read may deliver fewer than three bytes, so this repeats until the mark can be compared or
    // the file has ended.
    while (filled < 3 && !atEnd)
        if (!fill(error))
            return true;
    if (filled >= 3 && std::memcmp(buffer.data(), "\xEF\xBB\xBF", 3) == 0)
        pos = 3;
    // Counts plain line feeds and pays no heed to quotes, so a quoted value that spans two lines
    // above the header counts as two lines.
    for (qint64 k = 0; k < skipLines; ++k) {
        for (;;) {
            const auto *nl = static_cast<const char *>(std::memchr(buffer.data() + pos, '\n', filled - pos));
            if (nl) {
                pos = size_t(nl + 1 - buffer.data());
                ++nextLine;
                break;
            }
            // The file ends within the skipped lines. That is no failure: everything counts as
            // consumed and the first next() gives End.
            if (atEnd) {
                pos = filled;
                return false;
            }
            if (!fill(error))
                return true;
        }
    }
    return false;
}

// Keeps the unconsumed bytes, makes room and reads on. False on a read error.
bool CsvTokenizer::fill(QString *error)
{
    // The current record's bytes move to the front, which invalidates pointers into the buffer;
    // callers compute theirs again from pos after each fill.
    const size_t kept = filled - pos;
    if (pos > 0)
        std::memmove(buffer.data(), buffer.data() + pos, kept);
    consumedBefore += qint64(pos);
    pos = 0;
    filled = kept;
    // Still full after the move means that one record takes up the whole room. Without doubling,
    // the read below would ask for zero bytes and its result would pass for the end of the file.
    if (filled == room) {
        room *= 2;
        buffer.resize(room + kReadablePastField);
    }
    const qint64 got = file.read(buffer.data() + filled, qint64(room - filled));
    if (got < 0) {
        if (error)
            *error = loadtext::csvUnreadable(filePath, file.errorString());
        return false;
    }
    if (got == 0)
        atEnd = true;
    filled += size_t(got);
    return true;
}

// Gives the record's bounds without its line feed but with a carriage return before it, which
// split() cuts off. False with *error untouched means that no record is left; next() tells the two
// cases apart by that.
bool CsvTokenizer::findRecord(const char **begin, const char **end, QString *error)
{
    // After a fill the search starts again at the record's first byte with fresh quote state,
    // since the earlier pointers are void.
    for (;;) {
        const char *b = buffer.data() + pos;
        const char *e = buffer.data() + filled;
        const char *recordEnd = nullptr;
        int inner = 0;
        bool needMore = false;
        bool inQuotes = false;
        const char *bareCr = nullptr;

        // Shortcut: with no quote before the first line feed, that line feed must end the record.
        // The first carriage return has to stand directly before it, so both "a\rb\n" and
        // "a\r\r\n" are refused.
        const auto *nl = static_cast<const char *>(std::memchr(b, '\n', size_t(e - b)));
        if (nl && !std::memchr(b, '"', size_t(nl - b))) {
            recordEnd = nl;
            const auto *cr = static_cast<const char *>(std::memchr(b, '\r', size_t(nl - b)));
            if (cr && cr + 1 != nl)
                bareCr = cr;
        } else {
            // A quote opens a quoted field only at the start of a field; anywhere else it is a stray
            // character that split() reports.
            bool fieldStart = true;
            for (const char *p = b; p < e; ++p) {
                const char c = *p;
                if (inQuotes) {
                    if (c == '"') {
                        if (p + 1 == e && !atEnd) {
                            needMore = true;   // a doubled quote may straddle the block end
                            break;
                        }
                        if (p + 1 < e && p[1] == '"')
                            ++p;
                        else
                            inQuotes = false;
                    } else if (c == '\n') {
                        ++inner;
                    }
                } else if (c == '"' && fieldStart) {
                    inQuotes = true;
                } else if (c == '\n') {
                    recordEnd = p;
                    break;
                } else if (c == '\r') {
                    if (p + 1 == e && !atEnd) {
                        needMore = true;   // its line feed may be in the next block
                        break;
                    }
                    if (p + 1 == e || p[1] != '\n') {
                        bareCr = p;
                        recordEnd = p;
                        break;
                    }
                }
                // A comma inside quotes does not start a field, and neither does the position
                // after a closing quote.
                fieldStart = !inQuotes && c == ',';
            }
        }

        // The last record may lack a line feed. With b == e at the end of the file nothing is
        // left, so a final line feed does not produce an extra empty record.
        if (recordEnd || (atEnd && !needMore && b < e)) {
            recordLine = nextLine;
            recordBegin = b;
            if (bareCr) {
                if (error)
                    *error = lineError(nextLine + inner, loadtext::bareCarriageReturn());
                return false;
            }
            if (!recordEnd && inQuotes) {
                if (error)
                    *error = lineError(nextLine, loadtext::quoteNotClosed());
                return false;
            }
            *begin = b;
            *end = recordEnd ? recordEnd : e;
            recordEnding = !recordEnd ? NoEnding : (recordEnd > b && recordEnd[-1] == '\r') ? CRLF : LF;
            pos = size_t((recordEnd ? recordEnd + 1 : e) - buffer.data());
            nextLine += 1 + inner;
            return true;
        }
        if (atEnd)
            return false;
        if (!fill(error))
            return false;
    }
}

// Works on the bounds findRecord() gave and needs its recordEnding and recordBegin. The fields
// point into the buffer and doubled quotes stay doubled.
bool CsvTokenizer::split(const char *begin, const char *end, QString *error)
{
    if (recordEnding == CRLF)
        --end;
    parts.clear();
    const char *p = begin;
    for (;;) {
        if (p < end && *p == '"') {
            const char *start = p + 1;
            const char *q = start;
            const char *close = nullptr;
            while (!close) {
                const auto *quote = static_cast<const char *>(std::memchr(q, '"', size_t(end - q)));
                if (!quote)
                    return failAt(p, loadtext::quoteNotClosed(), error);
                if (quote + 1 < end && quote[1] == '"')
                    q = quote + 2;
                else
                    close = quote;
            }
            parts.push_back({start, close, true});
            p = close + 1;
            // Ending here differs from ending after a comma: for "a", with a trailing comma the
            // loop runs once more with p == end and adds an empty unquoted field, as it does for
            // an empty line.
            if (p == end)
                return true;
            if (*p != ',')
                return failAt(p, loadtext::charactersAfterQuote(int(parts.size())), error);
            ++p;
            continue;
        }
        const auto *comma = static_cast<const char *>(std::memchr(p, ',', size_t(end - p)));
        const char *fieldEnd = comma ? comma : end;
        // The field is not yet in parts, hence the + 1 in its number; the quoted case above has
        // already added its own.
        if (const auto *quote = static_cast<const char *>(std::memchr(p, '"', size_t(fieldEnd - p))))
            return failAt(quote, loadtext::quoteInsideField(int(parts.size()) + 1), error);
        parts.push_back({p, fieldEnd, false});
        if (!comma)
            return true;
        p = comma + 1;
    }
}

// Most records are one line without a quote and without a carriage return but the one before its line
// feed: one pass over the line, 16 bytes at a time, finds its end and its commas and cuts the fields as
// split() would. Anything else (a quote, another carriage return, the line's end not within the bytes
// read, the last 16 bytes of the buffer) is left untouched for findRecord() and split(), which say the
// same of such a line. True when the record was taken.
bool CsvTokenizer::plainRecord()
{
#if defined(__SSE2__)
    const char *const b = buffer.data() + pos;
    const char *const e = buffer.data() + filled;
    const __m128i lf = _mm_set1_epi8('\n'), comma = _mm_set1_epi8(','), quote = _mm_set1_epi8('"'),
                  cr = _mm_set1_epi8('\r');
    // The fields overwrite those of the record before (an append per field is a call); parts is cut to
    // this record's fields at the end. A line left to findRecord() and split() is cut anew there.
    size_t n = 0;
    const auto add = [this, &n](const char *fieldBegin, const char *fieldEnd) {
        if (n < parts.size())
            parts[n] = {fieldBegin, fieldEnd, false};
        else
            parts.push_back({fieldBegin, fieldEnd, false});
        ++n;
    };
    const char *fieldBegin = b;
    const char *firstCr = nullptr;
    for (const char *p = b; e - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const unsigned lfBits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
        // Only what comes before the line feed counts.
        const unsigned before = lfBits ? (lfBits & (0u - lfBits)) - 1 : 0xFFFFu;
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)) & before)
            return false;
        if (const unsigned crBits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr))) & before) {
            // A second carriage return, in this block or an earlier one, cannot be part of a plain
            // line.
            if (firstCr || (crBits & (crBits - 1)))
                return false;
            firstCr = p + __builtin_ctz(crBits);
        }
        for (unsigned commas = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma))) & before; commas;
             commas &= commas - 1) {
            const char *c = p + __builtin_ctz(commas);
            add(fieldBegin, c);
            fieldBegin = c + 1;
        }
        if (lfBits) {
            const char *nl = p + __builtin_ctz(lfBits);
            if (firstCr && firstCr + 1 != nl)
                return false;
            recordEnding = firstCr ? CRLF : LF;
            add(fieldBegin, firstCr ? firstCr : nl);
            if (parts.size() > n)
                parts.resize(n);
            // The position and line counters change once the record is certain; until then a
            // return of false leaves findRecord() the same starting point.
            recordLine = nextLine;
            recordBegin = b;
            ++nextLine;
            pos = size_t(nl + 1 - buffer.data());
            return true;
        }
    }
#endif
    return false;
}

CsvTokenizer::Result CsvTokenizer::next(QString *error)
{
    if (plainRecord())
        return Record;
    const char *begin;
    const char *end;
    QString cause;
    // The cause is collected in a local string, because an empty one is what separates the end of
    // the file from a failure, even when the caller passes no error pointer.
    if (!findRecord(&begin, &end, &cause)) {
        if (cause.isEmpty())
            return End;
        if (error)
            *error = cause;
        return Failed;
    }
    return split(begin, end, error) ? Record : Failed;
}
