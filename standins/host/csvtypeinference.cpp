#include "csvtypeinference.h"

#include "csvformat.h"
#include "loadmessages.h"
#include "standins/ombrixcore/onerow.h"

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr qint64 kMaxInteger = 2147483647LL;
constexpr int kIntegerTextWidth = 11;   // -2147483648
constexpr int kBigIntTextWidth = 20;    // -9223372036854775808
constexpr int kDateWidth = 10;
constexpr int kMaxDecimalDigits = 38;
constexpr int kSampledDecimalRoom = 2;
constexpr int kMaxVarChar = 32000;      // characters of a UNICODE VARCHAR
constexpr int kMaxFieldBytes = 64000;

// What the sample says about one column.
struct ColumnStats
{
    int headerType = MetaInfo::Text;
    bool canKey = true;             // every value passes the reader's key rule
    qint64 maxKey = 0;
    bool canInteger = true;
    bool canDecimal = true;
    bool canFloat = true;           // every value is a number text the reader's float rule takes
    bool canDate = true;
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
        *error = reader.records().lineError(line, cause);
        return true;
    }
    bool header();
    bool lineEnding();
    bool valueTooWide();
    void sample();
    void decide();

    QString path;
    CsvSurveyOptions options;
    CsvSurvey *survey;
    QString *error;

    CsvReader reader;
    std::vector<ColumnStats> stats;
    std::string unescaped;
    int firstEnding = CsvTokenizer::NoEnding;
    qint64 firstEndingLine = 0;
};

const char *endingName(int ending) { return ending == CsvTokenizer::CRLF ? "CR LF" : "LF"; }

bool Scanner::run()
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        *error = loadtext::csvUnreadable(path, QStringLiteral("not a file"));
        return true;
    }
    if (reader.open(path, error))
        return true;
    if (lineEnding() || header())
        return true;
    OneRow row;
    reader.setLayout(row);
    for (;;) {
        const CsvReader::Result r = reader.next(row, error);
        if (r == CsvReader::Failed)
            return true;
        if (r == CsvReader::End)
            break;
        if (lineEnding() || valueTooWide())
            return true;
        ++survey->rows;
        if (options.sampleAll || survey->sampledRows < options.sampleRows) {
            ++survey->sampledRows;
            sample();
        }
    }
    if (survey->rows == 0) {
        *error = loadtext::csvHeaderOnly(path);
        return true;
    }
    survey->crlf = firstEnding == CsvTokenizer::CRLF;
    decide();
    return false;
}

// Every line of the file ends the same way.
bool Scanner::lineEnding()
{
    const CsvTokenizer &records = reader.records();
    const int ending = records.ending();
    if (ending == CsvTokenizer::NoEnding)
        return false;
    if (firstEnding == CsvTokenizer::NoEnding) {
        firstEnding = ending;
        firstEndingLine = records.line();
        return false;
    }
    if (ending == firstEnding)
        return false;
    // The record's last line is where its ending is.
    qint64 line = records.line();
    const std::vector<CsvField> &fields = records.fields();
    line = records.lineOf(fields.back());
    for (const char *p = fields.back().begin; p < fields.back().end; ++p)
        line += *p == '\n';
    return fail(line, loadtext::mixedLineEndings(endingName(ending), firstEndingLine, endingName(firstEnding)));
}

bool Scanner::header()
{
    const QStringList &names = reader.columnNames();
    stats.assign(size_t(names.size()), ColumnStats());
    survey->columns.resize(names.size());
    const qint64 line = reader.records().line();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names[i];
        stats[size_t(i)].headerType = reader.columnTypes()[i];
        if (name.isEmpty())
            return fail(line, loadtext::columnWithoutName(int(i) + 1));
        for (qsizetype j = 0; j < i; ++j)
            if (names[j].compare(name, Qt::CaseInsensitive) == 0)
                return fail(line, loadtext::duplicateColumn(int(j) + 1, int(i) + 1, name));
        survey->columns[i].name = name;
    }
    return false;
}

// A value that no FastLoad field can carry (a FastLoad row is at most 64 KiB: a text field takes at
// most 64000 bytes, a UNICODE VARCHAR at most 32000 characters) is named with its line and column before
// a graph is written, in sampled rows and others alike.
bool Scanner::valueTooWide()
{
    const std::vector<CsvField> &fields = reader.records().fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        const CsvField &f = fields[i];
        if (f.end - f.begin <= kMaxVarChar)
            continue;   // a shorter text cannot hold more characters or bytes
        QByteArray value(f.begin, f.end - f.begin);
        if (f.quoted)
            value.replace("\"\"", "\"");
        const qint64 chars = QString::fromUtf8(value).size();
        if (chars > kMaxVarChar || value.size() > kMaxFieldBytes)
            return fail(reader.records().lineOf(f),
                        loadtext::valueTooWide(loadtext::columnLabel(int(i) + 1, survey->columns[qsizetype(i)].name),
                                               chars, value.size(), kMaxVarChar, kMaxFieldBytes));
    }
    return false;
}

void Scanner::sample()
{
    const std::vector<CsvField> &fields = reader.records().fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        const CsvField &f = fields[i];
        ColumnStats &s = stats[i];
        // "" and the null markers are missing here in every column: a column they are in is read with
        // them missing when it is typed as a number or a date.
        if (reader.missing(int(i), f) || (f.quoted && f.begin == f.end))
            continue;
        const char *b = f.begin;
        const char *e = f.end;
        if (f.quoted && std::memchr(b, '"', size_t(e - b))) {
            unescaped.assign(b, e);
            for (size_t k = unescaped.find('"'); k != std::string::npos; k = unescaped.find('"', k + 1))
                unescaped.erase(k, 1);
            b = unescaped.data();
            e = b + unescaped.size();
        }
        ++s.values;
        uint32_t key;
        if (csvKeyValue(b, e, &key))
            s.maxKey = std::max<qint64>(s.maxKey, key);
        else
            s.canKey = false;
        const CsvNumberText form = csvNumberText(b, e);
        double d;
        if (!form.number || csvFloatValue(b, e, &d) != CsvFloatVerdict::Number) {
            s.canInteger = s.canDecimal = s.canFloat = false;
        } else if (form.exponent) {
            s.canInteger = s.canDecimal = false;
        } else {
            s.integerDigits = std::max(s.integerDigits, form.integerDigits);
            s.scale = std::max(s.scale, form.fractionDigits);
            if (form.fraction) {
                s.canInteger = false;
                s.anyFraction = true;
            } else {
                qint64 v = 0;
                const char *digits = *b == '+' ? b + 1 : b;
                const std::from_chars_result r = std::from_chars(digits, e, v);
                if (r.ec != std::errc() || r.ptr != e) {
                    s.integerOverflow = true;
                } else {
                    s.minInteger = std::min(s.minInteger, v);
                    s.maxInteger = std::max(s.maxInteger, v);
                }
            }
        }
        if (s.canDate && !csvIsoDate(b, e))
            s.canDate = false;
        const qint64 bytes = e - b;
        qint64 chars = bytes;
        if (std::any_of(b, e, [](char c) { return uchar(c) >= 0x80; })) {
            s.unicode = true;
            chars = QString::fromUtf8(b, bytes).size();
        }
        s.widestChars = std::max(s.widestChars, chars);
        s.widestBytes = std::max(s.widestBytes, bytes);
    }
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
                   (numeric && s.canInteger && s.canKey)) {
            const bool integer = s.maxKey <= kMaxInteger;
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
