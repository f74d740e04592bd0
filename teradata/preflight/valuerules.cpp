#include "valuerules.h"

#include <QDate>
#include <QRegularExpression>

namespace {

constexpr int overflow = 2616;
constexpr int notANumber = 2679;
constexpr int noSuchDate = 2665;
constexpr int tooLong = 3996;
constexpr int nullNotAllowed = 3604;

// The largest value of an integer type; 0 for a type that is not one.
qint64 integerMaximum(const QString &type)
{
    if (type == QLatin1String("BYTEINT"))
        return 127;
    if (type == QLatin1String("SMALLINT"))
        return 32767;
    if (type == QLatin1String("INTEGER"))
        return 2147483647;
    if (type == QLatin1String("BIGINT"))
        return std::numeric_limits<qint64>::max();
    return 0;
}

// Digits of the integer part of a number text, after rounding half away from zero at `scale` fraction
// digits; -1 when the text is no number (blanks around and one sign are allowed).
int integerDigits(const QString &text, int scale, bool *negative, QString *integerPart)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?)(\\d*)(?:\\.(\\d*))?\\s*$"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        return -1;
    *negative = m.captured(1) == QLatin1String("-");
    QString digits = m.captured(2);
    const QString fraction = m.captured(3);
    if (fraction.size() > scale && fraction.at(scale) >= QLatin1Char('5')) {
        // Rounding up may carry into the integer part only when every kept fraction digit is a 9.
        bool carries = true;
        for (int i = 0; i < scale; ++i)
            carries = carries && fraction.at(i) == QLatin1Char('9');
        if (carries) {
            int i = int(digits.size()) - 1;
            for (; i >= 0 && digits.at(i) == QLatin1Char('9'); --i)
                digits[i] = QLatin1Char('0');
            if (i < 0)
                digits.prepend(QLatin1Char('1'));
            else
                digits[i] = QChar(digits.at(i).unicode() + 1);
        }
    }
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits == QLatin1String("0"))
        digits.clear();
    *integerPart = digits;
    return int(digits.size());
}

int numberRefusal(const TableColumn &c, const QString &text)
{
    if (text.trimmed().isEmpty())
        return 0; // blank text is 0
    bool negative = false;
    QString integerPart;
    const bool isDecimal = c.type == QLatin1String("DECIMAL");
    if (c.type == QLatin1String("FLOAT")) {
        bool ok = false;
        (void)text.trimmed().toDouble(&ok);
        return ok ? 0 : notANumber;
    }
    const int digits = integerDigits(text, isDecimal ? c.scale : 0, &negative, &integerPart);
    if (digits < 0)
        return notANumber;
    if (isDecimal)
        return digits > c.length - c.scale ? overflow : 0;
    if (digits > 19)
        return overflow;
    bool ok = false;
    const quint64 magnitude = integerPart.isEmpty() ? 0 : integerPart.toULongLong(&ok);
    if (!integerPart.isEmpty() && !ok)
        return overflow;
    const quint64 maximum = quint64(integerMaximum(c.type));
    return magnitude > maximum + (negative ? 1 : 0) ? overflow : 0;
}

bool isDateText(const QString &text)
{
    static const QRegularExpression date(QStringLiteral("^\\s*(\\d{4})[-/](\\d{2})[-/](\\d{2})\\s*$"));
    const QRegularExpressionMatch m = date.match(text);
    return m.hasMatch() && QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid();
}

qsizetype codePoints(const QString &text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++n)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return n;
}

} // namespace

int refusalCode(const TableColumn &c, const CellValue &v)
{
    if (v.kind == CellValue::Missing)
        return c.notNull && !c.hasDefault ? nullNotAllowed : 0;
    if (isNumericType(c.type)) {
        if (v.kind == CellValue::Key)
            return c.type == QLatin1String("FLOAT") ? 0 : numberRefusal(c, QString::number(v.key));
        if (v.kind == CellValue::Text)
            return numberRefusal(c, v.text);
        return 0;
    }
    if (v.kind != CellValue::Text)
        return 0;
    if (isTextType(c.type)) {
        QString t = v.text;
        while (t.endsWith(QLatin1Char(' ')))
            t.chop(1);
        return c.length > 0 && codePoints(t) > c.length ? tooLong : 0;
    }
    if (c.type == QLatin1String("DATE"))
        return v.text.trimmed().isEmpty() || isDateText(v.text) ? 0 : noSuchDate;
    return 0;
}

QString refusalMeaning(int code)
{
    switch (code) {
    case overflow:
        return QStringLiteral("numeric overflow: the number does not fit the column");
    case notANumber:
        return QStringLiteral("not a number");
    case noSuchDate:
        return QStringLiteral("no such date");
    case tooLong:
        return QStringLiteral("longer than the column");
    case nullNotAllowed:
        return QStringLiteral("missing value for a NOT NULL column");
    default:
        return QString();
    }
}
