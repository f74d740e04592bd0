#include "csvtypeinference.h"

#include "loadmessages.h"
#include "teradatanames.h"
#include "standins/ombrixcore/onerow.h"

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kDateWidth = 10;
constexpr int kSampledDecimalRoom = 2;
constexpr int kMaxVarChar = 32000;      // characters of a UNICODE VARCHAR
constexpr int kMaxFieldBytes = 64000;
constexpr qint64 kProgressEvery = 4096; // rows
constexpr size_t kDistinctSketch = 4096;

struct IntegerType
{
    CsvColumnType::Kind kind;
    qint64 min;
    qint64 max;
    int defType;
    int keyWidth;    // bytes of the binary field when read as key
    int textWidth;   // characters of the number text with its sign
};

constexpr IntegerType kIntegerTypes[] = {
    {CsvColumnType::ByteInt, -128, 127, 3, 1, 4},
    {CsvColumnType::SmallInt, -32768, 32767, 4, 2, 6},
    {CsvColumnType::Integer, -2147483648LL, 2147483647LL, 5, 4, 11},
    {CsvColumnType::BigInt, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), 6, 8, 20},
};

// The smallest integer type that holds [min, max]; from a sample at least INTEGER. Null when none does.
const IntegerType *integerTypeFor(qint64 min, qint64 max, bool sampled)
{
    for (const IntegerType &t : kIntegerTypes) {
        if (sampled && t.kind < CsvColumnType::Integer)
            continue;
        if (min >= t.min && max <= t.max)
            return &t;
    }
    return nullptr;
}

const IntegerType &integerType(CsvColumnType::Kind kind)
{
    for (const IntegerType &t : kIntegerTypes)
        if (t.kind == kind)
            return t;
    return kIntegerTypes[2];
}

// Distinct values, exactly up to kDistinctSketch, estimated above it from the smallest hashes kept.
class DistinctCount
{
public:
    void add(std::string_view value)
    {
        const uint64_t h = mix(std::hash<std::string_view>()(value));
        if (kept.size() >= kDistinctSketch && h >= *kept.rbegin())
            return;
        if (kept.insert(h).second && kept.size() > kDistinctSketch)
            kept.erase(std::prev(kept.end()));
    }
    bool estimated() const { return kept.size() >= kDistinctSketch; }
    qint64 estimate() const
    {
        if (kept.size() < kDistinctSketch)
            return qint64(kept.size());
        const double largest = double(*kept.rbegin()) / 18446744073709551616.0;
        return qint64(double(kDistinctSketch - 1) / std::max(largest, 1e-300));
    }

private:
    static uint64_t mix(uint64_t x)
    {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ULL;
        return x ^ (x >> 33);
    }
    std::set<uint64_t> kept;
};

// What the rows the type comes from say about one column.
struct ColumnStats
{
    int headerType = MetaInfo::Text;
    bool canKey = true;             // every value passes the reader's key rule
    qint64 maxKey = 0;
    bool canNumber = true;          // every value is number text
    bool canFloat = true;           // every value keeps its value as a double
    bool canDate = true;
    bool anyFraction = false;
    bool anyExponent = false;
    bool integerOverflow = false;   // a whole number beyond 64 bits
    qint64 minInteger = std::numeric_limits<qint64>::max();
    qint64 maxInteger = std::numeric_limits<qint64>::min();
    int integerDigits = 0;
    int scale = 0;
    qint64 widestChars = 0;
    qint64 widestBytes = 0;
    bool unicode = false;
    qint64 values = 0;
    QString unkeptValue;            // the first number a double would not keep, and its line
    qint64 unkeptLine = 0;
    DistinctCount distinct;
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
    QString withNamesFix(const QString &cause, const QStringList &names) const;
    bool lineEnding();
    bool valueTooWide();
    void judgeHeader();
    // The value of field i without its doubled quotes; missing values give false.
    bool value(size_t i, const char **begin, const char **end);
    void sample();
    bool checkFits();
    void decide();

    QString path;
    CsvSurveyOptions options;
    CsvSurvey *survey;
    QString *error;

    CsvReader reader;
    QList<QByteArray> headerCells;   // the header's cells as the file has them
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
    if (reader.open(path, options.read, error))
        return true;
    if (options.read.header && lineEnding())
        return true;
    if (header())
        return true;
    OneRow row;
    reader.setLayout(row);
    const bool all = options.sampleRows <= 0;
    bool decided = false;
    for (;;) {
        const CsvReader::Result r = reader.next(row, error);
        if (r == CsvReader::Failed) {
            // A first row of another width: often lines above the header, or no header at all.
            if ((survey->rows == 0 || reader.nColumns() == 1) && options.read.header && reader.fieldCountFailed()) {
                const QByteArray first = headerCells.isEmpty() ? QByteArray() : headerCells.first();
                if (reader.nColumns() == 1 && first.contains(';'))
                    *error += loadtext::separatorHint(QStringLiteral("';'"), QStringLiteral(";"), path);
                else if (reader.nColumns() == 1 && first.contains('\t'))
                    *error += loadtext::separatorHint(QStringLiteral("tabs"), QStringLiteral("\\t"), path);
                else
                    *error += loadtext::headerOptionsHint(reader.records().line() - 1);
            }
            return true;
        }
        if (r == CsvReader::End)
            break;
        if (lineEnding() || valueTooWide())
            return true;
        ++survey->rows;
        survey->lastLine = reader.records().line();
        if (all || survey->sampledRows < options.sampleRows) {
            ++survey->sampledRows;
            sample();
        } else {
            if (!decided) {
                decide();
                decided = true;
            }
            if (checkFits())
                return true;
        }
        if (options.progress && survey->rows % kProgressEvery == 0)
            options.progress(reader.records().consumed(), reader.records().size(), survey->rows);
    }
    if (options.progress)
        options.progress(reader.records().consumed(), reader.records().size(), survey->rows);
    if (survey->rows == 0) {
        *error = options.read.header ? loadtext::csvHeaderOnly(path) : loadtext::csvNoRows(path);
        return true;
    }
    survey->crlf = firstEnding == CsvTokenizer::CRLF;
    if (!decided)
        decide();
    if (options.read.header)
        judgeHeader();
    return false;
}

// Whether the header row looks like a row of data: every cell a number, or every cell of a column typed
// other than VARCHAR fitting that type (a date in a DATE column, a number in a number column).
void Scanner::judgeHeader()
{
    bool allNumbers = true;
    bool allFit = true;
    int typed = 0;
    QStringList examples;
    for (qsizetype i = 0; i < headerCells.size(); ++i) {
        const QByteArray &cell = headerCells[i];
        const char *b = cell.constData();
        const char *e = b + cell.size();
        const CsvNumberText form = csvNumberText(b, e);
        allNumbers = allNumbers && form.number;
        const CsvColumnType &c = survey->columns[i];
        if (c.kind == CsvColumnType::VarChar)
            continue;
        ++typed;
        const bool fits = c.kind == CsvColumnType::Date ? csvIsoDate(b, e) : form.number;
        allFit = allFit && fits;
        if (fits && examples.size() < 2)
            examples << loadtext::cellOfType(QString::fromUtf8(cell), c.sqlType());
    }
    if (allNumbers)
        survey->headerAsData = loadtext::headerAllNumbers();
    else if (typed > 0 && allFit)
        survey->headerAsData = loadtext::headerFitsTypes(examples.join(QStringLiteral(", ")));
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
    const CsvField &last = records.fields().back();
    qint64 line = records.lineOf(last);
    for (const char *p = last.begin; p < last.end; ++p)
        line += *p == '\n';
    return fail(line, loadtext::mixedLineEndings(endingName(ending), firstEndingLine, endingName(firstEnding)));
}

// A header with a blank or a repeated name (R's and pandas' row-name column, a trailing comma) loads as
// it is when its line is skipped and the columns are named: a blank one c1, c2, ... by its place, a
// repeated one with its place after it, one Teradata refuses as it would be renamed. Names given with
// --names are the user's own: no fix then.
QString Scanner::withNamesFix(const QString &cause, const QStringList &names) const
{
    if (!options.read.header)
        return cause;
    QStringList given;
    for (qsizetype i = 0; i < names.size(); ++i) {
        QString name = names[i];
        if (name.isEmpty())
            name = QStringLiteral("c%1").arg(i + 1);
        else if (checkTeradataName(name).problem != TeradataNameCheck::Valid)
            name = suggestTeradataName(name);   // a name the table takes, so that one step loads the file
        name.replace(QLatin1Char(','), QLatin1Char('_'));   // --names separates with commas
        const auto taken = [&given](const QString &n) {
            return std::any_of(given.begin(), given.end(),
                               [&n](const QString &g) { return g.compare(n, Qt::CaseInsensitive) == 0; });
        };
        if (taken(name))
            name += QStringLiteral("_%1").arg(i + 1);
        while (taken(name))
            name += QLatin1Char('_');
        given << name;
    }
    const QString options = QStringLiteral("--skip-lines %1 --names %2")
                                .arg(this->options.read.skipLines + 1)
                                .arg(loadtext::shellWord(given.join(QLatin1Char(','))));
    return loadtext::headerNamesFix(cause, options);
}

bool Scanner::header()
{
    QStringList names = reader.columnNames();
    if (!options.read.header && !options.names.isEmpty()) {
        if (options.names.size() != names.size())
            return fail(reader.records().line(), loadtext::namesCountMismatch(int(options.names.size()),
                                                                               int(names.size())));
        names = options.names;
    }
    stats.assign(size_t(names.size()), ColumnStats());
    survey->columns.resize(names.size());
    const qint64 line = reader.records().line();
    if (options.read.header)
        for (const CsvField &f : reader.records().fields())
            headerCells << QByteArray(f.begin, f.end - f.begin).replace("\"\"", "\"");
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names[i];
        stats[size_t(i)].headerType = reader.columnTypes()[i];
        if (name.isEmpty())
            return fail(line, withNamesFix(loadtext::columnWithoutName(int(i) + 1), names));
        for (qsizetype j = 0; j < i; ++j)
            if (names[j].compare(name, Qt::CaseInsensitive) == 0)
                return fail(line, withNamesFix(loadtext::duplicateColumn(int(j) + 1, int(i) + 1, name), names));
        survey->columns[i].name = name;
        if (options.read.header)
            survey->columns[i].headerName = name;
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

bool Scanner::value(size_t i, const char **begin, const char **end)
{
    const CsvField &f = reader.records().fields()[i];
    // "" and the null markers are missing here in every column: a column they are in is read with them
    // missing when it is typed as a number or a date, and a text column keeps "" as an empty text.
    if (reader.missing(int(i), f) || (f.quoted && f.begin == f.end))
        return false;
    *begin = f.begin;
    *end = f.end;
    if (f.quoted && std::memchr(f.begin, '"', size_t(f.end - f.begin))) {
        unescaped.assign(f.begin, f.end);
        for (size_t k = unescaped.find('"'); k != std::string::npos; k = unescaped.find('"', k + 1))
            unescaped.erase(k, 1);
        *begin = unescaped.data();
        *end = *begin + unescaped.size();
    }
    return true;
}

qint64 characters(const char *b, const char *e, bool *unicode)
{
    if (!std::any_of(b, e, [](char c) { return uchar(c) >= 0x80; }))
        return e - b;
    *unicode = true;
    return QString::fromUtf8(b, e - b).size();
}

void Scanner::sample()
{
    const size_t n = stats.size();
    for (size_t i = 0; i < n; ++i) {
        const char *b;
        const char *e;
        if (!value(i, &b, &e))
            continue;
        ColumnStats &s = stats[i];
        ++s.values;
        s.distinct.add(std::string_view(b, size_t(e - b)));
        uint32_t key;
        if (csvKeyValue(b, e, &key))
            s.maxKey = std::max<qint64>(s.maxKey, key);
        else
            s.canKey = false;
        if (s.canNumber || s.canFloat) {
            const CsvNumberText form = csvNumberText(b, e);
            if (!form.number) {
                s.canNumber = s.canFloat = false;
            } else {
                if (s.canFloat && !csvFloatKeepsValue(b, e)) {
                    s.canFloat = false;
                    s.unkeptValue = csvShownValue(b, e);
                    s.unkeptLine = reader.records().lineOf(reader.records().fields()[i]);
                }
                if (form.exponent) {
                    s.anyExponent = true;
                } else {
                    s.integerDigits = std::max(s.integerDigits, form.integerDigits);
                    s.scale = std::max(s.scale, form.fractionDigits);
                    if (form.fraction) {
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
            }
        }
        if (s.canDate && !csvIsoDate(b, e))
            s.canDate = false;
        s.widestChars = std::max(s.widestChars, characters(b, e, &s.unicode));
        s.widestBytes = std::max<qint64>(s.widestBytes, e - b);
    }
}

// A row after the sample: every value fits the type the sample gave its column.
bool Scanner::checkFits()
{
    const size_t n = stats.size();
    for (size_t i = 0; i < n; ++i) {
        const char *b;
        const char *e;
        if (!value(i, &b, &e))
            continue;
        const CsvColumnType &c = survey->columns[qsizetype(i)];
        const ColumnStats &s = stats[i];
        bool fits = true;
        switch (c.kind) {
        case CsvColumnType::ByteInt:
        case CsvColumnType::SmallInt:
        case CsvColumnType::Integer:
        case CsvColumnType::BigInt: {
            const IntegerType &t = integerType(c.kind);
            if (c.readType == MetaInfo::Key) {
                uint32_t key;
                fits = csvKeyValue(b, e, &key) && qint64(key) <= t.max;
            } else {
                const CsvNumberText form = csvNumberText(b, e);
                qint64 v = 0;
                const char *digits = *b == '+' ? b + 1 : b;
                const std::from_chars_result r = std::from_chars(digits, e, v);
                fits = form.number && !form.fraction && !form.exponent && r.ec == std::errc() && r.ptr == e &&
                       v >= t.min && v <= t.max;
            }
            break;
        }
        case CsvColumnType::Decimal: {
            const CsvNumberText form = csvNumberText(b, e);
            fits = form.number && !form.exponent && form.integerDigits <= c.precision - c.scale &&
                   form.fractionDigits <= c.scale;
            break;
        }
        case CsvColumnType::Float:
            // A column the header types as float takes what the reader's rule takes (checked by it).
            fits = s.headerType == MetaInfo::Float || csvFloatKeepsValue(b, e);
            break;
        case CsvColumnType::Date:
            fits = csvIsoDate(b, e);
            break;
        case CsvColumnType::VarChar: {
            bool unicode = false;
            fits = e - b <= c.fieldLength && characters(b, e, &unicode) <= c.width;
            break;
        }
        }
        if (!fits)
            return fail(reader.records().lineOf(reader.records().fields()[i]),
                        loadtext::valuePastSample(csvShownValue(b, e), c.name, c.sqlType(), survey->sampledRows));
    }
    return false;
}

void Scanner::decide()
{
    const bool sampled = options.sampleRows > 0;
    for (size_t i = 0; i < stats.size(); ++i) {
        const ColumnStats &s = stats[i];
        CsvColumnType &c = survey->columns[qsizetype(i)];
        c.values = s.values;
        c.distinct = s.distinct.estimate();
        c.distinctEstimated = s.distinct.estimated();
        const auto asFloat = [&c] {
            c.kind = CsvColumnType::Float;
            c.readType = MetaInfo::Float;
            c.defType = 1;
            c.fieldLength = 8;
        };
        const auto asKey = [&](qint64 max) {
            const IntegerType *t = integerTypeFor(0, max, sampled);
            c.kind = t->kind;
            c.readType = MetaInfo::Key;
            c.defType = t->defType;
            c.fieldLength = t->keyWidth;
        };
        const auto asNumberText = [&c](CsvColumnType::Kind kind, int defType, int width) {
            c.kind = kind;
            c.readType = MetaInfo::Text;
            c.defType = defType;   // number text, converted by Teradata
            c.fieldLength = width;
        };
        const auto asDecimal = [&](int integerDigits, int scale) {
            c.scale = scale;
            c.precision = std::clamp(integerDigits + scale + (sampled ? kSampledDecimalRoom : 0), 1, kMaxDecimalDigits);
            // Sign, the whole part (at least its 0), the point and the decimals.
            asNumberText(CsvColumnType::Decimal, 2,
                         1 + std::max(c.precision - c.scale, 1) + (c.scale > 0 ? 1 + c.scale : 0));
        };
        const auto asVarChar = [&] {
            const qint64 chars = sampled ? widthWithRoom(s.widestChars) : std::max<qint64>(1, s.widestChars);
            const qint64 bytes = sampled ? widthWithRoom(s.widestBytes) : std::max<qint64>(1, s.widestBytes);
            c.kind = CsvColumnType::VarChar;
            c.readType = MetaInfo::Text;
            c.defType = options.varCharFieldType;
            c.fieldLength = int(std::min<qint64>(bytes, kMaxFieldBytes));
            c.width = int(std::min<qint64>(chars, kMaxVarChar));
            c.unicode = s.unicode;
        };
        const auto orVarChar = [&] {
            if (s.canFloat) {
                asFloat();
                return;
            }
            asVarChar();
            survey->notes << loadtext::numbersAsVarChar(c.name, s.unkeptValue, s.unkeptLine);
        };

        if (s.headerType == MetaInfo::Float) {
            asFloat();
        } else if (s.headerType == MetaInfo::Key) {
            asKey(s.maxKey);
        } else if (s.values == 0 || !s.canNumber) {
            if (s.values > 0 && s.canDate)
                asNumberText(CsvColumnType::Date, 0, kDateWidth);
            else
                asVarChar();
        } else if (!s.anyFraction && !s.anyExponent) {
            if (s.canKey) {
                asKey(s.maxKey);
            } else if (const IntegerType *t = s.integerOverflow ? nullptr
                                                                : integerTypeFor(s.minInteger, s.maxInteger, sampled)) {
                asNumberText(t->kind, t->defType, t->textWidth);
            } else if (s.integerDigits <= kMaxDecimalDigits) {
                asDecimal(s.integerDigits, 0);
            } else {
                orVarChar();
            }
        } else if (!s.anyExponent && s.integerDigits + s.scale <= kMaxDecimalDigits) {
            asDecimal(s.integerDigits, s.scale);
        } else {
            orVarChar();
        }
    }
}

} // namespace

int widthWithRoom(qint64 widest)
{
    const qint64 room = widest + widest / 4;
    return int(std::max<qint64>(10, (room + 9) / 10 * 10));
}

bool CsvColumnType::quotedEmptyMissing() const
{
    return readType == MetaInfo::Text && kind != VarChar && !lineNumber;
}

QString CsvColumnType::sqlType() const
{
    switch (kind) {
    case ByteInt: return QStringLiteral("BYTEINT");
    case SmallInt: return QStringLiteral("SMALLINT");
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
    if (readType == MetaInfo::Text && defType >= 2 && defType <= 6)
        return QStringLiteral("CHAR(%1) number text").arg(fieldLength);
    switch (defType) {
    case 0: return QStringLiteral("CHAR(%1)").arg(fieldLength);
    case 1: return QStringLiteral("FLOAT");
    case 3: return QStringLiteral("BYTEINT");
    case 4: return QStringLiteral("SMALLINT");
    case 5: return QStringLiteral("INTEGER");
    case 6: return QStringLiteral("BIGINT");
    default: return QStringLiteral("VARCHAR(%1)").arg(fieldLength);
    }
}

int CsvColumnType::recordBytes() const
{
    if (readType == MetaInfo::Text && defType >= 2 && defType <= 6)
        return fieldLength;   // number text in a CHAR field
    switch (defType) {
    case 0: return fieldLength;
    case 1: return 8;
    case 3: return 1;
    case 4: return 2;
    case 5: return 4;
    case 6: return 8;
    default: return 2 + fieldLength;
    }
}

bool surveyCsv(const QString &path, const CsvSurveyOptions &options, CsvSurvey *survey, QString *error)
{
    *survey = CsvSurvey();
    survey->path = path;
    Scanner scanner(path, options, survey, error);
    return scanner.run();
}
