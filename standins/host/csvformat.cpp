#include "csvformat.h"

#include "standins/ombrixcore/onerow.h"

#include "loadmessages.h"

#include <charconv>
#include <cstring>
#include <utility>

namespace {

constexpr size_t kWriteBlock = 1 << 20;
constexpr uint32_t kMissingKey = kCsvMissingKey;
constexpr uint64_t kMissingFloatBits = kCsvMissingFloatBits;
// The text length prefix holds at most 4 groups of 7 bits.
constexpr size_t kMaxTextUnits = (size_t(1) << 28) - 2;
constexpr char kKeySuffix[] = ":K";
constexpr char kFloatSuffix[] = ":F";

const QString &keySuffix()
{
    static const QString suffix = QLatin1String(kKeySuffix);
    return suffix;
}

const QString &floatSuffix()
{
    static const QString suffix = QLatin1String(kFloatSuffix);
    return suffix;
}

// "Cannot write CSV file 'path': cause", into *error when given.
void fileError(QString *error, const QString &path, const QString &cause)
{
    if (error)
        *error = QStringLiteral("Cannot write CSV file '%1': %2").arg(path, cause);
}

QString typeWordOf(int type)
{
    return type == MetaInfo::Key ? QStringLiteral("key") : type == MetaInfo::Float ? QStringLiteral("float")
                                                                                   : QStringLiteral("text");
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

CsvReader::Result CsvReader::valueError(const CsvField &field, const QString &cause, QString *error) const
{
    if (error)
        *error = tokenizer.lineError(tokenizer.lineOf(field), cause);
    return Failed;
}

bool CsvReader::open(const QString &path, const CsvReadOptions &readOptions, QString *error)
{
    options = readOptions;
    names.clear();
    headerTypes.clear();
    out.clear();
    pendingFirst = false;
    if (tokenizer.open(path, options.skipLines, error))
        return true;

    QString cause;
    const CsvTokenizer::Result first = tokenizer.next(&cause);
    if (first == CsvTokenizer::Failed) {
        if (error)
            *error = cause;
        return true;
    }
    if (first == CsvTokenizer::End) {
        if (error)
            *error = options.header ? loadtext::csvEmpty(path) : loadtext::csvNoRows(path);
        return true;
    }
    if (options.header && tokenizer.emptyLine()) {
        if (error)
            *error = tokenizer.lineError(tokenizer.line(), loadtext::emptyHeader());
        return true;
    }
    const std::vector<CsvField> &fields = tokenizer.fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!options.header) {
            names.push_back(QStringLiteral("c%1").arg(i + 1));
            headerTypes.push_back(MetaInfo::Text);
            continue;
        }
        const CsvField &field = fields[i];
        if (csvInvalidUtf8At(field.begin, field.end) >= 0) {
            valueError(field, csvNotUtf8(field, loadtext::headerColumnLabel(int(i) + 1), path), error);
            return true;
        }
        QByteArray bytes(field.begin, field.end - field.begin);
        if (field.quoted)
            bytes.replace("\"\"", "\"");
        QString name;
        headerTypes.push_back(csvColumnType(QString::fromUtf8(bytes), &name));
        names.push_back(name);
    }
    pendingFirst = !options.header;
    setColumnTypes(headerTypes);
    return false;
}

void CsvReader::setColumnTypes(const QVector<int> &columnTypes)
{
    QVector<CsvColumn> columns;
    for (int i = 0; i < nColumns(); ++i)
        columns.append({names[i], columnTypes.value(i, MetaInfo::Text), false, false});
    setColumns(columns);
}

void CsvReader::setColumns(const QVector<CsvColumn> &columns)
{
    out = columns;
    fileIndex.clear();
    rules.assign(size_t(nColumns()), CsvMissingRule());
    fileTypes.assign(size_t(nColumns()), MetaInfo::Text);
    int next = 0;
    for (const CsvColumn &c : out) {
        if (c.lineNumber) {
            fileIndex.push_back(-1);
            continue;
        }
        fileIndex.push_back(next);
        if (next < nColumns()) {
            CsvMissingRule &rule = rules[size_t(next)];
            rule.quotedEmpty = c.type != MetaInfo::Text || c.quotedEmptyMissing;
            rule.setMarkers(options.nullMarkers);
            fileTypes[size_t(next)] = c.type;
        }
        ++next;
    }
    offsets.resize(size_t(out.size()));
}

void CsvReader::setLayout(OneRow &row) const
{
    row.setNumberOfColumns(int(out.size()));
    for (int i = 0; i < int(out.size()); ++i) {
        row.setColName(i, out[i].name);
        MetaInfo meta;
        meta.type = out[i].type;
        meta.size = -1;
        row.setMetaType(i, meta);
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
    if (pendingFirst) {
        pendingFirst = false;
    } else {
        for (;;) {
            QString cause;
            const CsvTokenizer::Result r = tokenizer.next(&cause);
            if (r == CsvTokenizer::End)
                return End;
            if (r == CsvTokenizer::Failed) {
                if (error)
                    *error = cause;
                return Failed;
            }
            if (!(tokenizer.emptyLine() && nColumns() > 1))
                break;
        }
    }
    const std::vector<CsvField> &fields = tokenizer.fields();
    raggedRecord = int(fields.size()) != nColumns();
    if (raggedRecord) {
        if (error)
            *error = tokenizer.lineError(tokenizer.line(), loadtext::raggedRow(qint64(fields.size()), nColumns()));
        return Failed;
    }

    // Room for the whole record at once: no value takes more than 8 bytes or 4 + 2 per byte of its
    // text, so the columns below write into it without asking again.
    storeUsed = 0;
    const size_t recordBytes = size_t(fields.back().end - fields.front().begin);
    uint8_t *const base = reserve(8 * out.size() + 2 * recordBytes + 4 * fields.size() + kCsvWidenSlack);
    const QString &path = tokenizer.path();
    for (size_t i = 0; i < size_t(out.size()); ++i) {
        offsets[i] = storeUsed;
        const int index = fileIndex[i];
        if (index < 0) {
            const qint64 line = tokenizer.line();
            if (line > qint64(kCsvMaxKey)) {
                if (error)
                    *error = tokenizer.lineError(line, loadtext::lineNumberTooLarge(out[int(i)].name));
                return Failed;
            }
            const uint32_t v = uint32_t(line);
            std::memcpy(base + storeUsed, &v, 4);
            storeUsed += 4;
            continue;
        }
        const CsvField &f = fields[size_t(index)];
        const int type = fileTypes[size_t(index)];
        const QString &name = std::as_const(out)[int(i)].name;   // no detach check per value
        const bool missing = rules[size_t(index)].missing(f);
        // Why the column is read as a number, for a refused value.
        const auto context = [&] {
            if (headerTypes[index] == type)
                return loadtext::typeBySuffix(type == MetaInfo::Key ? kKeySuffix : kFloatSuffix);
            return loadtext::typeByColumnList(name, typeWordOf(type));
        };
        if (type == MetaInfo::Key) {
            uint32_t v = kMissingKey;
            if (!missing && !csvKeyValue(f.begin, f.end, &v)) {
                if (csvInvalidUtf8At(f.begin, f.end) >= 0)
                    return valueError(f, csvNotUtf8(f, loadtext::valueColumnLabel(name), path), error);
                return valueError(f, csvNotKey(f, name) + context(), error);
            }
            std::memcpy(base + storeUsed, &v, 4);
            storeUsed += 4;
        } else if (type == MetaInfo::Float) {
            double v;
            if (missing) {
                std::memcpy(&v, &kMissingFloatBits, 8);
            } else if (const CsvFloatVerdict verdict = csvFloatValue(f.begin, f.end, &v);
                       verdict != CsvFloatVerdict::Number) {
                if (csvInvalidUtf8At(f.begin, f.end) >= 0)
                    return valueError(f, csvNotUtf8(f, loadtext::valueColumnLabel(name), path), error);
                return valueError(f, csvNotFloat(f, name, verdict) + context(), error);
            }
            std::memcpy(base + storeUsed, &v, 8);
            storeUsed += 8;
        } else if (missing) {
            base[storeUsed] = 0x80;
            storeUsed += 1;
        } else {
            uint8_t *o = base + storeUsed;
            size_t units = 0;
            if (!csvUtf8ToUtf16(f.begin, f.end, f.quoted, o + 4, &units))
                return valueError(f, csvNotUtf8(f, loadtext::valueColumnLabel(name), path), error);
            if (units > kMaxTextUnits)
                return valueError(f, loadtext::textTooLong(name), error);
            // The prefix goes right before the text; its length is known only now.
            const uint32_t v = uint32_t(units + 1);
            const int prefix = v < (1u << 7) ? 1 : v < (1u << 14) ? 2 : v < (1u << 21) ? 3 : 4;
            uint8_t *start = o + 4 - prefix;
            for (int k = 0; k < prefix; ++k)
                start[k] = uint8_t((v >> (7 * k)) & 0x7F);
            start[prefix - 1] |= 0x80;
            offsets[i] = storeUsed + size_t(4 - prefix);
            storeUsed += 4 + 2 * units;
        }
    }
    const uint8_t **cells = row.getAllColForWrite();
    for (size_t i = 0; i < size_t(out.size()); ++i)
        cells[i] = store.data() + offsets[i];
    return Row;
}

// ---------------------------------------------------------------------------------------------------
// Writer

bool CsvWriter::open(const QString &path, QString *error)
{
    filePath = path;
    QString reason;
    if (file.open(path, OutputFile::SharedAccess, &reason)) {
        fileError(error, path, reason);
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
        fileError(error, filePath,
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
        fileError(error, filePath, reason);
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
        fileError(error, filePath, reason);
        return true;
    }
    return false;
}

void CsvWriter::cancel()
{
    out.used = 0;
    file.cancel();
}
