#include "csvtypeinference.h"

#include "csvformat.h"
#include "loadmessages.h"
#include "standins/ombrixcore/onerow.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr qint64 kReadBlock = 1 << 20;
constexpr int kShownValueLength = 40;
constexpr qint64 kMaxKey = 4294967294LL;
constexpr qint64 kMaxInteger = 2147483647LL;
constexpr int kIntegerTextWidth = 11;   // -2147483648
constexpr int kBigIntTextWidth = 20;    // -9223372036854775808
constexpr int kDateWidth = 10;
constexpr int kMaxDecimalDigits = 38;
constexpr int kSampledDecimalRoom = 2;
constexpr int kMaxVarChar = 32000;      // characters of a UNICODE VARCHAR
constexpr int kMaxFieldBytes = 64000;

// True when the bytes are valid UTF-8 (no overlong forms, no surrogates, nothing beyond U+10FFFF).
bool validUtf8(const std::string &s)
{
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const auto *end = p + s.size();
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        uint32_t cp;
        uint32_t min;
        if (c >= 0xC2 && c <= 0xDF)
            extra = 1, cp = c & 0x1F, min = 0x80;
        else if (c >= 0xE0 && c <= 0xEF)
            extra = 2, cp = c & 0x0F, min = 0x800;
        else if (c >= 0xF0 && c <= 0xF4)
            extra = 3, cp = c & 0x07, min = 0x10000;
        else
            return false;
        if (end - p <= extra)
            return false;
        for (int k = 1; k <= extra; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

// The number forms the maker recognises: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
struct NumberForm
{
    bool number = false;
    bool fraction = false;
    bool exponent = false;
    bool negative = false;
    int integerDigits = 0;
    int fractionDigits = 0;
};

NumberForm numberForm(const std::string &s)
{
    NumberForm f;
    size_t i = 0;
    const size_t n = s.size();
    const auto digit = [&](size_t k) { return k < n && s[k] >= '0' && s[k] <= '9'; };
    if (i < n && s[i] == '-')
        f.negative = true, ++i;
    if (!digit(i))
        return f;
    if (s[i] == '0') {
        ++i;
        f.integerDigits = 1;
        if (digit(i))
            return f;   // a leading zero: a code, not a quantity
    } else {
        while (digit(i))
            ++i, ++f.integerDigits;
    }
    if (i < n && s[i] == '.') {
        ++i;
        if (!digit(i))
            return f;
        f.fraction = true;
        while (digit(i))
            ++i, ++f.fractionDigits;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (!digit(i))
            return f;
        f.exponent = true;
        while (digit(i))
            ++i;
    }
    f.number = i == n;
    return f;
}

bool isIsoDate(const std::string &s)
{
    if (s.size() != 10 || s[4] != '-' || s[7] != '-')
        return false;
    for (size_t k : {0, 1, 2, 3, 5, 6, 8, 9})
        if (s[k] < '0' || s[k] > '9')
            return false;
    return QDate::fromString(QString::fromLatin1(s.data(), 10), Qt::ISODate).isValid();
}

// What the sample says about one column.
struct ColumnStats
{
    int headerType = MetaInfo::Text;
    bool canInteger = true;
    bool canDecimal = true;
    bool canFloat = true;
    bool canDate = true;
    bool negative = false;
    bool anyFraction = false;
    bool integerOverflow = false;   // a whole number beyond 64 bits
    qint64 minInteger = std::numeric_limits<qint64>::max();
    qint64 maxInteger = std::numeric_limits<qint64>::min();
    int integerDigits = 0;
    int scale = 0;
    qint64 widestChars = 0;
    qint64 widestBytes = 0;
    bool unicode = false;
    qint64 values = 0;
};

struct Field
{
    std::string text;
    bool quoted = false;
    bool highBytes = false;
};

QString shownValue(const std::string &s)
{
    const QString text = QString::fromUtf8(s.data(), qsizetype(std::min<size_t>(s.size(), kShownValueLength)));
    return s.size() > size_t(kShownValueLength) ? text + QStringLiteral("...") : text;
}

class Scanner
{
public:
    Scanner(const QString &path, const CsvSurveyOptions &options, CsvSurvey *survey, QString *error)
        : path(path), options(options), survey(survey), error(error)
    {
    }

    bool run();

private:
    bool fail(qint64 line, const QString &cause)
    {
        *error = loadtext::csvAtLine(path, line, cause);
        return true;
    }
    bool endRecord(qint64 line, int ending);
    bool header(qint64 line);
    bool record(qint64 line);
    bool sample(qint64 line);
    void decide();

    QString path;
    CsvSurveyOptions options;
    CsvSurvey *survey;
    QString *error;

    std::vector<Field> fields;
    size_t nFields = 0;
    std::vector<ColumnStats> stats;
    bool haveHeader = false;
    int firstEnding = -1;   // 0 LF, 1 CR LF
    qint64 firstEndingLine = 0;
};

const char *endingName(int ending) { return ending == 1 ? "CR LF" : "LF"; }

bool Scanner::run()
{
    QFile file(path);
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = loadtext::csvMissing(path);
        return true;
    }
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        *error = loadtext::csvUnreadable(path, info.isFile() ? file.errorString() : QStringLiteral("not a file"));
        return true;
    }

    std::vector<char> block(kReadBlock);
    qint64 line = 1;
    qint64 recordLine = 1;
    bool inQuotes = false;
    bool afterQuote = false;    // a quoted field has been closed; a comma or the line end must follow
    bool pendingCr = false;
    bool recordOpen = false;    // some byte of the current record has been seen
    bool first = true;
    size_t bomLeft = 0;
    static constexpr char bom[] = "\xEF\xBB\xBF";
    fields.assign(1, Field());
    nFields = 1;
    const auto field = [this]() -> Field & { return fields[nFields - 1]; };
    const auto nextField = [this] {
        if (fields.size() <= nFields)
            fields.emplace_back();
        Field &f = fields[nFields++];
        f.text.clear();
        f.quoted = f.highBytes = false;
    };
    const auto newRecord = [&] {
        nFields = 1;
        Field &f = fields[0];
        f.text.clear();
        f.quoted = f.highBytes = false;
        recordOpen = false;
        afterQuote = false;
    };

    for (;;) {
        const qint64 got = file.read(block.data(), kReadBlock);
        if (got < 0) {
            *error = loadtext::csvUnreadable(path, file.errorString());
            return true;
        }
        if (got == 0)
            break;
        for (qint64 k = 0; k < got; ++k) {
            const char c = block[size_t(k)];
            if (first) {
                // A byte-order mark before the header is skipped.
                if (bomLeft < 3 && c == bom[bomLeft]) {
                    ++bomLeft;
                    if (bomLeft == 3)
                        first = false;
                    continue;
                }
                first = false;
                if (bomLeft > 0) {
                    field().text.append(bom, bomLeft);
                    field().highBytes = true;
                    recordOpen = true;
                }
            }
            if (pendingCr) {
                pendingCr = false;
                if (c != '\n')
                    return fail(line, loadtext::bareCarriageReturn());
                if (endRecord(recordLine, 1))
                    return true;
                ++line;
                recordLine = line;
                newRecord();
                continue;
            }
            if (inQuotes) {
                if (c == '"') {
                    inQuotes = false;
                    afterQuote = true;
                } else {
                    if (c == '\n')
                        ++line;
                    if (uchar(c) >= 0x80)
                        field().highBytes = true;
                    field().text += c;
                }
                continue;
            }
            if (afterQuote && c == '"') {
                // A doubled quote inside a quoted field.
                field().text += '"';
                afterQuote = false;
                inQuotes = true;
                continue;
            }
            switch (c) {
            case ',':
                afterQuote = false;
                recordOpen = true;
                nextField();
                break;
            case '\r':
                pendingCr = true;
                break;
            case '\n':
                if (endRecord(recordLine, 0))
                    return true;
                ++line;
                recordLine = line;
                newRecord();
                break;
            case '"':
                recordOpen = true;
                if (!field().text.empty() || field().quoted)
                    return fail(line, loadtext::quoteInsideField(int(nFields)));
                field().quoted = true;
                inQuotes = true;
                break;
            default:
                if (afterQuote)
                    return fail(line, loadtext::charactersAfterQuote(int(nFields)));
                recordOpen = true;
                if (uchar(c) >= 0x80)
                    field().highBytes = true;
                field().text += c;
            }
        }
    }
    if (inQuotes)
        return fail(recordLine, loadtext::quoteNotClosed());
    if (pendingCr)
        return fail(line, loadtext::bareCarriageReturn());
    if (recordOpen || nFields > 1 || !fields[0].text.empty()) {
        if (endRecord(recordLine, -1))
            return true;
    }
    if (!haveHeader) {
        *error = loadtext::csvEmpty(path);
        return true;
    }
    if (survey->rows == 0) {
        *error = loadtext::csvHeaderOnly(path);
        return true;
    }
    survey->crlf = firstEnding == 1;
    decide();
    return false;
}

bool Scanner::endRecord(qint64 line, int ending)
{
    if (ending >= 0) {
        if (firstEnding < 0) {
            firstEnding = ending;
            firstEndingLine = line;
        } else if (ending != firstEnding) {
            return fail(line, loadtext::mixedLineEndings(endingName(ending), firstEndingLine,
                                                          endingName(firstEnding)));
        }
    }
    if (!haveHeader)
        return header(line);
    return record(line);
}

bool Scanner::header(qint64 line)
{
    if (nFields == 1 && fields[0].text.empty() && !fields[0].quoted) {
        if (line == 1 && firstEnding < 0)
            return false;   // nothing at all: the file is empty
        return fail(line, loadtext::emptyHeader());
    }
    haveHeader = true;
    stats.assign(nFields, ColumnStats());
    survey->columns.resize(qsizetype(nFields));
    for (size_t i = 0; i < nFields; ++i) {
        if (fields[i].highBytes && !validUtf8(fields[i].text))
            return fail(line, loadtext::notUtf8(QString::number(i + 1)));
        QString name;
        stats[i].headerType = csvColumnType(QString::fromUtf8(fields[i].text.data(), qsizetype(fields[i].text.size())),
                                            &name);
        if (name.isEmpty())
            return fail(line, loadtext::columnWithoutName(int(i) + 1));
        for (size_t j = 0; j < i; ++j)
            if (survey->columns[qsizetype(j)].name.compare(name, Qt::CaseInsensitive) == 0)
                return fail(line, loadtext::duplicateColumn(int(j) + 1, int(i) + 1, name));
        survey->columns[qsizetype(i)].name = name;
    }
    return false;
}

bool Scanner::record(qint64 line)
{
    // An empty line carries no record in a file of more than one column (as the host's reader has it).
    if (nFields == 1 && stats.size() > 1 && fields[0].text.empty() && !fields[0].quoted)
        return false;
    if (nFields != stats.size())
        return fail(line, loadtext::raggedRow(qint64(nFields), int(stats.size())));
    ++survey->rows;
    for (size_t i = 0; i < nFields; ++i)
        if (fields[i].highBytes && !validUtf8(fields[i].text))
            return fail(line, loadtext::notUtf8(survey->columns[qsizetype(i)].name));
    if (options.sampleAll || survey->sampledRows < options.sampleRows) {
        ++survey->sampledRows;
        return sample(line);
    }
    return false;
}

bool Scanner::sample(qint64 line)
{
    for (size_t i = 0; i < nFields; ++i) {
        const Field &f = fields[i];
        ColumnStats &s = stats[i];
        const QString &name = survey->columns[qsizetype(i)].name;
        if (f.text.empty() && !f.quoted)
            continue;   // missing
        const NumberForm form = numberForm(f.text);
        if (s.headerType == MetaInfo::Key) {
            if (f.text.empty())
                continue;   // "" is missing in a key column
            if (!form.number || form.fraction || form.exponent || form.negative || form.integerDigits > 10 ||
                std::stoll(f.text) > kMaxKey)
                return fail(line, loadtext::notKey(shownValue(f.text), name));
        }
        if (s.headerType == MetaInfo::Float) {
            if (f.text.empty())
                continue;
            if (!form.number)
                return fail(line, loadtext::notFloat(shownValue(f.text), name));
        }
        ++s.values;
        if (!form.number) {
            s.canInteger = s.canDecimal = s.canFloat = false;
        } else {
            if (form.negative)
                s.negative = true;
            if (form.exponent) {
                s.canInteger = s.canDecimal = false;
            } else {
                s.integerDigits = std::max(s.integerDigits, form.integerDigits);
                s.scale = std::max(s.scale, form.fractionDigits);
                if (form.fraction) {
                    s.canInteger = false;
                    s.anyFraction = true;
                } else {
                    qint64 v = 0;
                    const char *end = f.text.data() + f.text.size();
                    const std::from_chars_result r = std::from_chars(f.text.data(), end, v);
                    if (r.ec != std::errc() || r.ptr != end) {
                        s.integerOverflow = true;
                    } else {
                        s.minInteger = std::min(s.minInteger, v);
                        s.maxInteger = std::max(s.maxInteger, v);
                    }
                }
            }
        }
        if (s.canDate && !isIsoDate(f.text))
            s.canDate = false;
        const QString text = QString::fromUtf8(f.text.data(), qsizetype(f.text.size()));
        s.widestChars = std::max<qint64>(s.widestChars, text.size());
        s.widestBytes = std::max<qint64>(s.widestBytes, qint64(f.text.size()));
        if (f.highBytes)
            s.unicode = true;
    }
    return false;
}

void Scanner::decide()
{
    const bool sampled = !options.sampleAll;
    for (size_t i = 0; i < stats.size(); ++i) {
        const ColumnStats &s = stats[i];
        CsvColumnType &c = survey->columns[qsizetype(i)];
        c.values = s.values;
        const bool numeric = s.values > 0 && s.canFloat;
        const auto textCarried = [&c](CsvColumnType::Kind kind, int width) {
            c.kind = kind;
            c.readType = MetaInfo::Text;
            c.defType = 0;
            c.fieldLength = width;
        };
        if (s.headerType == MetaInfo::Float || (numeric && !s.canInteger && !s.canDecimal)) {
            c.kind = CsvColumnType::Float;
            c.readType = MetaInfo::Float;
            c.defType = 1;
            c.fieldLength = 8;
        } else if (s.headerType == MetaInfo::Key ||
                   (numeric && s.canInteger && !s.integerOverflow && s.minInteger >= 0 && s.maxInteger <= kMaxKey)) {
            const bool integer = s.values == 0 || s.maxInteger <= kMaxInteger;
            c.kind = integer ? CsvColumnType::Integer : CsvColumnType::BigInt;
            c.readType = MetaInfo::Key;
            c.defType = integer ? 5 : 6;
            c.fieldLength = integer ? 4 : 8;
        } else if (numeric && s.canInteger && !s.integerOverflow) {
            const bool integer = s.minInteger >= -kMaxInteger - 1 && s.maxInteger <= kMaxInteger;
            textCarried(integer ? CsvColumnType::Integer : CsvColumnType::BigInt,
                        integer ? kIntegerTextWidth : kBigIntTextWidth);
            c.defType = integer ? 5 : 6;   // number text, converted by Teradata
        } else if (numeric && s.canDecimal && s.scale <= kMaxDecimalScale &&
                   s.integerDigits + s.scale + (sampled ? kSampledDecimalRoom : 0) <=
                       (s.anyFraction ? kMaxDecimalPrecision : kMaxDecimalDigits)) {
            c.precision = s.integerDigits + s.scale + (sampled ? kSampledDecimalRoom : 0);
            c.scale = s.scale;
            // Sign, digits and the point.
            textCarried(CsvColumnType::Decimal, c.precision + (c.scale > 0 ? 2 : 1));
            c.defType = 2;
        } else if (numeric && !s.canInteger) {
            c.kind = CsvColumnType::Float;
            c.readType = MetaInfo::Float;
            c.defType = 1;
            c.fieldLength = 8;
        } else if (s.values > 0 && s.canDate) {
            textCarried(CsvColumnType::Date, kDateWidth);
        } else {
            const qint64 chars = sampled ? widthWithRoom(s.widestChars) : std::max<qint64>(1, s.widestChars);
            const qint64 bytes = sampled ? widthWithRoom(s.widestBytes) : std::max<qint64>(1, s.widestBytes);
            textCarried(CsvColumnType::VarChar, int(std::min<qint64>(bytes, kMaxFieldBytes)));
            c.width = int(std::min<qint64>(chars, kMaxVarChar));
            c.unicode = s.unicode;
        }
    }
}

} // namespace

int widthWithRoom(qint64 widest)
{
    const qint64 room = widest + widest / 4;
    return int(std::max<qint64>(10, (room + 9) / 10 * 10));
}

QString CsvColumnType::sqlType() const
{
    switch (kind) {
    case Integer: return QStringLiteral("INTEGER");
    case BigInt: return QStringLiteral("BIGINT");
    case Decimal: return QStringLiteral("DECIMAL(%1,%2)").arg(precision).arg(scale);
    case Float: return QStringLiteral("FLOAT");
    case Date: return QStringLiteral("DATE FORMAT 'YYYY-MM-DD'");
    case VarChar: return QStringLiteral("VARCHAR(%1) CHARACTER SET UNICODE").arg(width);
    }
    return QString();
}

QString CsvColumnType::fieldType() const
{
    if (readType == MetaInfo::Text && defType != 0)
        return QStringLiteral("CHAR(%1) number text").arg(fieldLength);
    switch (defType) {
    case 1: return QStringLiteral("FLOAT");
    case 5: return QStringLiteral("INTEGER");
    case 6: return QStringLiteral("BIGINT");
    default: return QStringLiteral("CHAR(%1)").arg(fieldLength);
    }
}

bool surveyCsv(const QString &path, const CsvSurveyOptions &options, CsvSurvey *survey, QString *error)
{
    *survey = CsvSurvey();
    survey->path = path;
    Scanner scanner(path, options, survey, error);
    return scanner.run();
}
