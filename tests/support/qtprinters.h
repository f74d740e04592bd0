// How GoogleTest shows Qt's texts in a failure: QString, QStringView, QLatin1String, QChar and QByteArray
// as quoted text, with control characters, quotes and backslashes escaped (\n, \t, \x01, \u{fffe}, a
// lone surrogate as \u{d800}), instead of as the bytes of the object ("2-byte object <69-00>"). Lists and
// pairs of them print through these as well. Text can also be streamed into a failure message
// (EXPECT_TRUE(ok) << text).
//
// Every test program that uses Qt gets this header before its own code (ombrix_add_test force-includes
// it), so no test file includes it or defines printers of its own for these types.
#pragma once
#include <QByteArray>
#include <QChar>
#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <cstdio>
#include <ostream>
#include <string>

namespace ombrix_test_printers {

inline void appendEscaped(std::string &out, char32_t c)
{
    char buffer[16];
    switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    default: break;
    }
    if (c < 0x20 || c == 0x7F) {
        std::snprintf(buffer, sizeof buffer, "\\x%02x", unsigned(c));
        out += buffer;
    } else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) {
        std::snprintf(buffer, sizeof buffer, "\\u{%04x}", unsigned(c));
        out += buffer;
    } else {
        out += QString::fromUcs4(&c, 1).toStdString();
    }
}

inline std::string quoted(QStringView text)
{
    std::string out = "\"";
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            appendEscaped(out, QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else {
            appendEscaped(out, c.unicode());
        }
    }
    return out + '"';
}

inline std::string quoted(const QByteArray &bytes)
{
    std::string out = "\"";
    char buffer[8];
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80) {
            std::snprintf(buffer, sizeof buffer, "\\x%02x", unsigned(b));
            out += buffer;
        } else {
            appendEscaped(out, b);
        }
    }
    return out + '"';
}

} // namespace ombrix_test_printers

// In the global namespace, Qt's own, where GoogleTest's lookup finds them.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << ombrix_test_printers::quoted(QStringView(text));
}
inline void PrintTo(QStringView text, std::ostream *os)
{
    *os << ombrix_test_printers::quoted(text);
}
inline void PrintTo(QLatin1String text, std::ostream *os)
{
    *os << ombrix_test_printers::quoted(QString(text));
}
inline void PrintTo(QChar c, std::ostream *os)
{
    *os << ombrix_test_printers::quoted(QStringView(&c, 1));
}
inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << ombrix_test_printers::quoted(bytes);
}

// Plain text (not quoted) in a failure message.
inline std::ostream &operator<<(std::ostream &os, const QString &text)
{
    return os << text.toStdString();
}
