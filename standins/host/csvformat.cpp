#include "csvformat.h"

#include "standins/ombrixcore/onerow.h"

#include <charconv>
#include <cstring>

namespace {

constexpr size_t kReadBlock = 1 << 20;
constexpr size_t kWriteBlock = 1 << 20;
constexpr uint32_t kMissingKey = 0xFFFFFFFFu;
constexpr uint64_t kMissingFloatBits = ~uint64_t(0);
// The text length prefix holds at most 4 groups of 7 bits.
constexpr size_t kMaxTextUnits = (size_t(1) << 28) - 2;
constexpr int kShownValueLength = 40;

const QString &keySuffix()
{
    static const QString suffix = QStringLiteral(":K");
    return suffix;
}

const QString &floatSuffix()
{
    static const QString suffix = QStringLiteral(":F");
    return suffix;
}

// Decodes UTF-8 into UTF-16LE bytes at `out`, turning each doubled quote into one when `unescape` is
// set. False when the bytes are not valid UTF-8 (overlong forms, surrogates and code points beyond
// U+10FFFF included).
bool utf8ToUtf16(const char *s, const char *e, bool unescape, uint8_t *out, size_t *units)
{
    uint8_t *o = out;
    const auto put = [&o](uint32_t u) {
        o[0] = uint8_t(u);
        o[1] = uint8_t(u >> 8);
        o += 2;
    };
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    const auto *end = reinterpret_cast<const unsigned char *>(e);
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            put(c);
            p += (unescape && c == '"' && p + 1 < end && p[1] == '"') ? 2 : 1;
            continue;
        }
        int extra;
        uint32_t cp;
        uint32_t min;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1, cp = c & 0x1F, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, cp = c & 0x0F, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned t = p[k];
            if ((t & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
        p += extra + 1;
    }
    *units = size_t(o - out) / 2;
    return true;
}

bool parseKey(const char *s, const char *e, uint32_t *value)
{
    if (s == e || e - s > 10)
        return false;
    uint64_t v = 0;
    for (const char *p = s; p < e; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + unsigned(*p - '0');
    }
    // The all-ones pattern is the missing key: a stored 4294967295 would read back as missing.
    if (v >= kMissingKey)
        return false;
    *value = uint32_t(v);
    return true;
}

bool parseFloat(const char *s, const char *e, double *value)
{
    if (s < e && *s == '+') {
        ++s;
        if (s < e && (*s == '+' || *s == '-'))
            return false;
    }
    if (s == e)
        return false;
    const std::from_chars_result r = std::from_chars(s, e, *value);
    return r.ec == std::errc() && r.ptr == e;
}

// "Cannot read/write CSV file 'path': cause", into *error when given.
void fileError(QString *error, const char *verb, const QString &path, const QString &cause)
{
    if (error)
        *error = QStringLiteral("Cannot %1 CSV file '%2': %3").arg(QLatin1String(verb), path, cause);
}

} // namespace

int csvColumnType(const QString &headerCell, QString *name)
{
    if (headerCell.endsWith(keySuffix())) {
        *name = headerCell.chopped(keySuffix().size());
        return MetaInfo::Key;
    }
    if (headerCell.endsWith(floatSuffix())) {
        *name = headerCell.chopped(floatSuffix().size());
        return MetaInfo::Float;
    }
    *name = headerCell;
    return MetaInfo::Text;
}

QString csvHeaderCell(const QString &name, int type)
{
    if (type == MetaInfo::Key)
        return name + keySuffix();
    if (type == MetaInfo::Float)
        return name + floatSuffix();
    return name;
}

// ---------------------------------------------------------------------------------------------------
// Reader

QString CsvReader::lineError(qint64 line, const QString &cause) const
{
    return QStringLiteral("File '%1', line %2: %3").arg(filePath).arg(line).arg(cause);
}

bool CsvReader::fieldError(const Field &field, const QString &cause, QString *error) const
{
    // Fields of one record may span lines (quoted line breaks): count them to name the right line.
    qint64 line = recordLine;
    for (const char *p = recordBegin; p < field.begin; ++p)
        line += (*p == '\n');
    if (error)
        *error = lineError(line, cause);
    return false;
}

bool CsvReader::open(const QString &path, QString *error)
{
    filePath = path;
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fileError(error, "read", path, file.errorString());
        return true;
    }
    buffer.resize(kReadBlock);
    pos = fill = 0;
    atEnd = false;
    nextLine = 1;

    const char *begin;
    const char *end;
    int newlines;
    QString cause;
    if (!nextRecord(&begin, &end, &newlines, &cause)) {
        if (error)
            *error = cause.isEmpty() ? QStringLiteral("File '%1': no header row").arg(path) : cause;
        return true;
    }
    constexpr char bom[] = "\xEF\xBB\xBF";
    if (end - begin >= 3 && std::memcmp(begin, bom, 3) == 0)
        begin += 3;
    if (begin == end || (end - begin == 1 && *begin == '\r')) {
        if (error)
            *error = lineError(recordLine, QStringLiteral("the header row is empty"));
        return true;
    }
    if (!splitFields(begin, end, error))
        return true;
    names.clear();
    types.clear();
    for (const Field &field : fields) {
        QByteArray bytes(field.begin, field.end - field.begin);
        if (field.quoted)
            bytes.replace("\"\"", "\"");
        QString name;
        types.push_back(csvColumnType(QString::fromUtf8(bytes), &name));
        names.push_back(name);
    }
    offsets.resize(names.size());
    return false;
}

void CsvReader::setLayout(OneRow &row) const
{
    row.setNumberOfColumns(nColumns());
    for (int i = 0; i < nColumns(); ++i) {
        row.setColName(i, names[i]);
        MetaInfo meta;
        meta.type = types[i];
        meta.size = -1;
        row.setMetaType(i, meta);
    }
}

bool CsvReader::nextRecord(const char **begin, const char **end, int *newlines, QString *error)
{
    for (;;) {
        const char *b = buffer.data() + pos;
        const char *e = buffer.data() + fill;
        const char *recordEnd = nullptr;
        int inner = 0;
        bool needMore = false;
        bool inQuotes = false;

        const auto *nl = static_cast<const char *>(std::memchr(b, '\n', size_t(e - b)));
        if (nl && !std::memchr(b, '"', size_t(nl - b))) {
            recordEnd = nl;
        } else {
            // A quote opens a quoted field only at the start of a field; anywhere else it is a stray
            // character that splitFields reports.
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
                }
                fieldStart = !inQuotes && c == ',';
            }
        }

        if (recordEnd || (atEnd && !needMore && b < e)) {
            if (!recordEnd && inQuotes) {
                if (error)
                    *error = lineError(nextLine, QStringLiteral("a quoted field is not closed"));
                return false;
            }
            *begin = b;
            *end = recordEnd ? recordEnd : e;
            *newlines = inner;
            pos = size_t((recordEnd ? recordEnd + 1 : e) - buffer.data());
            recordLine = nextLine;
            nextLine += 1 + inner;
            recordBegin = b;
            return true;
        }
        if (atEnd)
            return false;

        // Keep the unfinished record, make room, read on.
        const size_t kept = fill - pos;
        if (pos > 0)
            std::memmove(buffer.data(), buffer.data() + pos, kept);
        pos = 0;
        fill = kept;
        if (fill == buffer.size())
            buffer.resize(buffer.size() * 2);
        const qint64 got = file.read(buffer.data() + fill, qint64(buffer.size() - fill));
        if (got < 0) {
            fileError(error, "read", filePath, file.errorString());
            return false;
        }
        if (got == 0)
            atEnd = true;
        fill += size_t(got);
    }
}

bool CsvReader::splitFields(const char *begin, const char *end, QString *error)
{
    if (end > begin && end[-1] == '\r')
        --end;
    fields.clear();
    const char *p = begin;
    for (;;) {
        if (p < end && *p == '"') {
            const char *start = p + 1;
            const char *q = start;
            const char *close = nullptr;
            while (!close) {
                const auto *quote = static_cast<const char *>(std::memchr(q, '"', size_t(end - q)));
                if (!quote)
                    return fieldError({p, end, true}, QStringLiteral("a quoted field is not closed"), error);
                if (quote + 1 < end && quote[1] == '"')
                    q = quote + 2;
                else
                    close = quote;
            }
            fields.push_back({start, close, true});
            p = close + 1;
            if (p == end)
                return true;
            if (*p != ',')
                return fieldError({p, end, false}, QStringLiteral("characters follow a closing quote"),
                                  error);
            ++p;
            continue;
        }
        const auto *comma = static_cast<const char *>(std::memchr(p, ',', size_t(end - p)));
        const char *fieldEnd = comma ? comma : end;
        if (std::memchr(p, '"', size_t(fieldEnd - p)))
            return fieldError({p, fieldEnd, false},
                              QStringLiteral("a quote inside an unquoted field"), error);
        fields.push_back({p, fieldEnd, false});
        if (!comma)
            return true;
        p = comma + 1;
    }
}

uint8_t *CsvReader::reserve(size_t bytes)
{
    if (store.size() < storeUsed + bytes)
        store.resize(std::max(store.size() * 2, storeUsed + bytes));
    return store.data() + storeUsed;
}

CsvReader::Result CsvReader::next(OneRow &row, QString *error)
{
    const char *begin;
    const char *end;
    int newlines;
    for (;;) {
        QString cause;
        if (!nextRecord(&begin, &end, &newlines, &cause)) {
            if (cause.isEmpty())
                return End;
            if (error)
                *error = cause;
            return Failed;
        }
        const bool empty = begin == end || (end - begin == 1 && *begin == '\r');
        if (!(empty && nColumns() > 1))
            break;
    }
    if (!splitFields(begin, end, error))
        return Failed;
    if (int(fields.size()) != nColumns()) {
        if (error)
            *error = lineError(recordLine, QStringLiteral("%1 fields where the header has %2")
                                               .arg(fields.size()).arg(nColumns()));
        return Failed;
    }

    // Room for the whole record at once: no value takes more than 8 bytes or 4 + 2 per byte of its
    // text, so the columns below write into it without asking again.
    storeUsed = 0;
    uint8_t *const base = reserve(8 * size_t(nColumns()) + 2 * size_t(end - begin));
    for (int i = 0; i < nColumns(); ++i) {
        const Field &f = fields[size_t(i)];
        const bool missing = f.begin == f.end && !(f.quoted && types[i] == MetaInfo::Text);
        const auto valueText = [&] {
            const qsizetype n = std::min<qsizetype>(f.end - f.begin, kShownValueLength);
            return QString::fromUtf8(f.begin, n) + (f.end - f.begin > n ? QStringLiteral("...") : QString());
        };
        offsets[size_t(i)] = storeUsed;
        if (types[i] == MetaInfo::Key) {
            uint32_t v = kMissingKey;
            if (!missing && !parseKey(f.begin, f.end, &v)) {
                fieldError(f, QStringLiteral("'%1' in column '%2' is not a key (a whole number from 0 to 4294967294)")
                                  .arg(valueText(), names[i]), error);
                return Failed;
            }
            std::memcpy(base + storeUsed, &v, 4);
            storeUsed += 4;
        } else if (types[i] == MetaInfo::Float) {
            double v;
            if (missing) {
                std::memcpy(&v, &kMissingFloatBits, 8);
            } else if (!parseFloat(f.begin, f.end, &v)) {
                fieldError(f, QStringLiteral("'%1' in column '%2' is not a number").arg(valueText(), names[i]),
                           error);
                return Failed;
            }
            std::memcpy(base + storeUsed, &v, 8);
            storeUsed += 8;
        } else if (missing) {
            base[storeUsed] = 0x80;
            storeUsed += 1;
        } else {
            uint8_t *o = base + storeUsed;
            size_t units = 0;
            if (!utf8ToUtf16(f.begin, f.end, f.quoted, o + 4, &units)) {
                fieldError(f, QStringLiteral("column '%1' holds text that is not valid UTF-8").arg(names[i]),
                           error);
                return Failed;
            }
            if (units > kMaxTextUnits) {
                fieldError(f, QStringLiteral("the text in column '%1' is too long").arg(names[i]), error);
                return Failed;
            }
            // The prefix goes right before the text; its length is known only now.
            const uint32_t v = uint32_t(units + 1);
            const int prefix = v < (1u << 7) ? 1 : v < (1u << 14) ? 2 : v < (1u << 21) ? 3 : 4;
            uint8_t *start = o + 4 - prefix;
            for (int k = 0; k < prefix; ++k)
                start[k] = uint8_t((v >> (7 * k)) & 0x7F);
            start[prefix - 1] |= 0x80;
            offsets[size_t(i)] = storeUsed + size_t(4 - prefix);
            storeUsed += 4 + 2 * units;
        }
    }
    const uint8_t **cells = row.getAllColForWrite();
    for (int i = 0; i < nColumns(); ++i)
        cells[i] = store.data() + offsets[size_t(i)];
    return Row;
}

// ---------------------------------------------------------------------------------------------------
// Writer

bool CsvWriter::open(const QString &path, QString *error)
{
    filePath = path;
    QString reason;
    if (file.open(path, OutputFile::SharedAccess, &reason)) {
        fileError(error, "write", path, reason);
        return true;
    }
    out.room(kWriteBlock + 4096);
    columns = -1;
    rows = 0;
    return false;
}

void CsvWriter::appendText(const char16_t *units, size_t n)
{
    bool quote = n == 0;
    for (size_t k = 0; k < n && !quote; ++k) {
        const char16_t u = units[k];
        quote = u == u',' || u == u'"' || u == u'\n' || u == u'\r';
    }
    // At most 3 bytes per unit (a doubled quote takes 2, a surrogate pair 4 for two units), plus quotes.
    char *const start = out.room(3 * n + 2);
    char *o = start;
    if (quote)
        *o++ = '"';
    for (size_t k = 0; k < n; ++k) {
        uint32_t u = units[k];
        if (u < 0x80) {
            if (u == '"')
                *o++ = '"';
            *o++ = char(u);
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < n && units[k + 1] >= 0xDC00 && units[k + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (units[k + 1] - 0xDC00);
            ++k;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;   // a lone surrogate has no UTF-8 form
        }
        if (u < 0x800) {
            *o++ = char(0xC0 | (u >> 6));
        } else if (u < 0x10000) {
            *o++ = char(0xE0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
        } else {
            *o++ = char(0xF0 | (u >> 18));
            *o++ = char(0x80 | ((u >> 12) & 0x3F));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
        }
        *o++ = char(0x80 | (u & 0x3F));
    }
    if (quote)
        *o++ = '"';
    out.used += size_t(o - start);
}

void CsvWriter::appendUtf8Cell(const QString &text)
{
    appendText(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
}

bool CsvWriter::writeRow(const OneRow &row, QString *error)
{
    const int n = row.nColumns();
    if (columns < 0) {
        columns = n;
        for (int i = 0; i < n; ++i) {
            if (i)
                out.put(',');
            appendUtf8Cell(csvHeaderCell(row.getColName(i), row.getMetaType(i).type));
        }
        out.put('\n');
    } else if (n != columns) {
        fileError(error, "write", filePath,
                  QStringLiteral("row %1 has %2 columns, the first row had %3").arg(rows + 1).arg(n).arg(columns));
        return true;
    }

    char number[32];
    const auto appendNumber = [this](const char *begin, const char *end) {
        std::memcpy(out.room(size_t(end - begin)), begin, size_t(end - begin));
        out.used += size_t(end - begin);
    };
    for (int i = 0; i < n; ++i) {
        if (i)
            out.put(',');
        const uint8_t *v = row.value(i);
        if (!v)
            continue;
        const int type = row.getMetaType(i).type;
        if (type == MetaInfo::Key) {
            uint32_t key;
            std::memcpy(&key, v, 4);
            if (key != kMissingKey)
                appendNumber(number, std::to_chars(number, number + sizeof number, key).ptr);
        } else if (type == MetaInfo::Float) {
            uint64_t bits;
            std::memcpy(&bits, v, 8);
            if (bits != kMissingFloatBits) {
                double d;
                std::memcpy(&d, v, 8);
                appendNumber(number, std::to_chars(number, number + sizeof number, d).ptr);
            }
        } else {
            uint32_t len = 0;
            int k = 0;
            for (; k < 4; ++k) {
                len |= uint32_t(v[k] & 0x7F) << (7 * k);
                if (v[k] & 0x80)
                    break;
            }
            if (len == 0)
                continue;   // missing
            // The fourth byte ends the prefix even without its high bit. Units are stored
            // little-endian and need not be aligned: copy them out in blocks.
            const uint8_t *units = v + (k < 4 ? k + 1 : 4);
            size_t count = len - 1;
            char16_t local[256];
            if (count <= std::size(local)) {
                std::memcpy(local, units, count * 2);
                appendText(local, count);
            } else {
                std::u16string wide(count, u'\0');
                std::memcpy(wide.data(), units, count * 2);
                appendText(wide.data(), count);
            }
        }
    }
    out.put('\n');
    ++rows;
    return out.used >= kWriteBlock && flush(error);
}

bool CsvWriter::flush(QString *error)
{
    QString reason;
    if (out.used && file.write(out.bytes.data(), qint64(out.used), &reason)) {
        fileError(error, "write", filePath, reason);
        return true;
    }
    out.used = 0;
    return false;
}

bool CsvWriter::commit(QString *error)
{
    if (flush(error))
        return true;
    QString reason;
    if (file.commit(&reason)) {
        fileError(error, "write", filePath, reason);
        return true;
    }
    return false;
}

void CsvWriter::cancel()
{
    out.used = 0;
    file.cancel();
}
