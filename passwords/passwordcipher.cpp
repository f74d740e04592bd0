#include "passwordcipher.h"
#include "noekeon.h"
#include <QDateTime>
#include <QStringDecoder>
#include <QtEndian>
#include <atomic>
#include <memory>
#include <new>

namespace {

constexpr qint32 headerSize = 12;
constexpr qint32 blockSize = 16;
constexpr qint32 shortestValue = headerSize + blockSize;
// zlib never expands data by more than this factor; a declared uncompressed length beyond it is damage.
constexpr qint64 deflateMaxRatio = 1032;

std::atomic<PasswordClock> &clockSlot()
{
    static std::atomic<PasswordClock> clock{nullptr};
    return clock;
}

quint32 clockMillis()
{
    if (const PasswordClock clock = clockSlot().load(std::memory_order_relaxed))
        return clock();
    return quint32(QDateTime::currentMSecsSinceEpoch() % 1000);
}

// The k2 of the next encryption: the millisecond part of the clock, first read when passwords are
// first used, then after every encryption. Atomic only so that concurrent encryptions are not a data race.
std::atomic<quint32> &lastMillis()
{
    static std::atomic<quint32> millis{clockMillis()};
    return millis;
}

NoekeonCipher cipherFor(quint32 k0, quint32 k2, const PasswordKey &key)
{
    return NoekeonCipher({k0, key.first, k2, key.second});
}

} // namespace

QString passwordCodeText(quint8 code)
{
    switch (code) {
    case PasswordDecrypted:
        return {};
    case PasswordBadHeader:
        return QStringLiteral("bad header");
    case PasswordOutOfMemory:
        return QStringLiteral("out of memory");
    case PasswordNotDecompressed:
        return QStringLiteral("the plaintext does not decompress");
    default:
        return QStringLiteral("code %1").arg(code);
    }
}

void setPasswordClock(PasswordClock clock)
{
    (void)lastMillis();   // first use: the reading of the clock being replaced
    clockSlot().store(clock, std::memory_order_relaxed);
    lastMillis().store(clockMillis(), std::memory_order_relaxed);
}

QByteArray encryptPassword(const QString &password)
{
    return encryptPassword(password, passwordKey());
}

QByteArray encryptPassword(const QString &password, const PasswordKey &key)
{
    if (password.isEmpty())
        return {};
    const quint32 k0 = clockMillis();
    const quint32 k2 = lastMillis().load(std::memory_order_relaxed);
    QByteArray data = qCompress(password.toUtf8(), 9);
    if (const qsizetype rest = data.size() % blockSize)
        data.append(blockSize - rest, '\0');
    const qint32 n = qint32(data.size());

    QByteArray result(headerSize + n, Qt::Uninitialized);
    uchar *out = reinterpret_cast<uchar *>(result.data());
    qToLittleEndian<qint32>(headerSize + n, out);
    qToLittleEndian<quint32>(k0, out + 4);
    qToLittleEndian<quint32>(k2, out + 8);
    lastMillis().store(clockMillis(), std::memory_order_relaxed);

    const NoekeonCipher cipher = cipherFor(k0, k2, key);
    memcpy(out + headerSize, data.constData(), size_t(n));
    for (qint32 offset = 0; offset < n; offset += blockSize)
        cipher.encryptBlock(out + headerSize + offset);
    return result;
}

quint8 decryptPassword(const char *bytes, qint32 count, QString &text)
{
    return decryptPassword(bytes, count, text, passwordKey());
}

quint8 decryptPassword(const char *bytes, qint32 count, QString &text, const PasswordKey &key)
{
    if (!bytes || count < 4) {
        text.clear();
        return PasswordDecrypted;
    }
    const uchar *in = reinterpret_cast<const uchar *>(bytes);
    const qint32 total = qFromLittleEndian<qint32>(in);
    if (total < shortestValue || total > count)
        return PasswordBadHeader;
    const qint32 n = total - headerSize;
    // encryptPassword always fills to whole blocks: a partial block is damage, not data.
    if (n % blockSize != 0)
        return PasswordBadHeader;

    std::unique_ptr<uchar[]> plain(new (std::nothrow) uchar[size_t(n)]);
    if (!plain)
        return PasswordOutOfMemory;
    const NoekeonCipher cipher = cipherFor(qFromLittleEndian<quint32>(in + 4), qFromLittleEndian<quint32>(in + 8), key);
    memcpy(plain.get(), in + headerSize, size_t(n));
    for (qint32 offset = 0; offset < n; offset += blockSize)
        cipher.decryptBlock(plain.get() + offset);

    // qUncompress trusts the declared length for its first allocation; deciphered garbage could declare
    // up to 4 GiB. No genuine value declares more than deflate can expand N bytes to.
    const quint32 declared = qFromBigEndian<quint32>(plain.get());
    if (qint64(declared) > deflateMaxRatio * n)
        return PasswordNotDecompressed;
    const QByteArray utf8 = qUncompress(plain.get(), n);
    if (utf8.isEmpty())
        return PasswordNotDecompressed;
    // Decoded without skipping a byte-order mark: a password may begin with U+FEFF, and it is carried
    // like any other character.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    text = decoder.decode(utf8);
    return PasswordDecrypted;
}
