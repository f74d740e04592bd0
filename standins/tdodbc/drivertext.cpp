#include "drivertext.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tdodbc {

namespace {

template <typename Unit>
qsizetype measured(const Unit *text, SQLINTEGER length, bool *invalid)
{
    if (length == SQL_NTS) {
        qsizetype n = 0;
        while (text[n] != 0)
            ++n;
        return n;
    }
    if (length < 0) {
        if (invalid)
            *invalid = true;
        return -1;
    }
    return length;
}

SQLSMALLINT clampedSmall(SQLLEN value)
{
    return static_cast<SQLSMALLINT>(std::min<SQLLEN>(value, std::numeric_limits<SQLSMALLINT>::max()));
}

} // namespace

QString fromWide(const SQLWCHAR *text, SQLINTEGER length, bool *invalid)
{
    if (!text)
        return QString();
    const qsizetype n = measured(text, length, invalid);
    if (n < 0)
        return QString();
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text), n);
}

QString fromNarrow(const SQLCHAR *text, SQLINTEGER length, bool *invalid)
{
    if (!text)
        return QString();
    const qsizetype n = measured(text, length, invalid);
    if (n < 0)
        return QString();
    return QString::fromUtf8(reinterpret_cast<const char *>(text), n);
}

bool toWide(const QString &text, SQLWCHAR *buffer, SQLLEN capacity, SQLLEN *fullLength)
{
    if (fullLength)
        *fullLength = text.size();
    if (!buffer)
        return false;
    if (capacity <= 0)
        return !text.isEmpty();
    qsizetype n = std::min<qsizetype>(text.size(), capacity - 1);
    // Never leave half of a surrogate pair at the end of a cut text.
    if (n < text.size() && n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    std::memcpy(buffer, text.utf16(), static_cast<size_t>(n) * sizeof(SQLWCHAR));
    buffer[n] = 0;
    return n < text.size();
}

bool toNarrow(const QString &text, SQLCHAR *buffer, SQLLEN capacity, SQLLEN *fullLength)
{
    const QByteArray utf8 = text.toUtf8();
    if (fullLength)
        *fullLength = utf8.size();
    if (!buffer)
        return false;
    if (capacity <= 0)
        return !utf8.isEmpty();
    qsizetype n = std::min<qsizetype>(utf8.size(), capacity - 1);
    // Never cut inside a UTF-8 sequence.
    while (n > 0 && n < utf8.size() && (static_cast<unsigned char>(utf8.at(n)) & 0xC0) == 0x80)
        --n;
    std::memcpy(buffer, utf8.constData(), static_cast<size_t>(n));
    buffer[n] = 0;
    return n < utf8.size();
}

bool toWide(const QString &text, SQLWCHAR *buffer, SQLLEN capacity, SQLSMALLINT *fullLength)
{
    SQLLEN full = 0;
    const bool cut = toWide(text, buffer, capacity, &full);
    if (fullLength)
        *fullLength = clampedSmall(full);
    return cut;
}

bool toNarrow(const QString &text, SQLCHAR *buffer, SQLLEN capacity, SQLSMALLINT *fullLength)
{
    SQLLEN full = 0;
    const bool cut = toNarrow(text, buffer, capacity, &full);
    if (fullLength)
        *fullLength = clampedSmall(full);
    return cut;
}

} // namespace tdodbc
