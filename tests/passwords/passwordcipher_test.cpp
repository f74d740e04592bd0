#include "passwords/noekeon.h"
#include "passwords/passwordcipher.h"
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

const PasswordKey otherKey{0x01234567u, 0x89ABCDEFu};

qint32 headerWord(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}

quint8 decrypt(const QByteArray &bytes, QString &text, const PasswordKey &key = passwordKey())
{
    return decryptPassword(bytes.constData(), qint32(bytes.size()), text, key);
}

// A value enciphered as encryptPassword does, but from any plaintext (already filled to whole blocks).
QByteArray encipherRaw(QByteArray plaintext, quint32 k0, quint32 k2)
{
    const PasswordKey key = passwordKey();
    const NoekeonCipher cipher({k0, key.first, k2, key.second});
    for (qsizetype offset = 0; offset + 16 <= plaintext.size(); offset += 16)
        cipher.encryptBlock(reinterpret_cast<uchar *>(plaintext.data() + offset));
    QByteArray header(12, '\0');
    qToLittleEndian<qint32>(qint32(12 + plaintext.size()), header.data());
    qToLittleEndian<quint32>(k0, header.data() + 4);
    qToLittleEndian<quint32>(k2, header.data() + 8);
    return header + plaintext;
}

// A password whose compressed form is a whole number of blocks, so that no zero fill is added.
QString passwordCompressingToWholeBlocks()
{
    for (int length = 1; length < 400; ++length) {
        QString candidate;
        for (int i = 0; i < length; ++i)
            candidate.append(QChar(u'a' + (i * 7 + i / 3) % 26));
        if (qCompress(candidate.toUtf8(), 9).size() % 16 == 0)
            return candidate;
    }
    return {};
}

TEST(PasswordCipher, RoundTripsKeepTheTextAndTheByteForm)
{
    const QString wholeBlocks = passwordCompressingToWholeBlocks();
    ASSERT_FALSE(wholeBlocks.isEmpty());
    const QString passwords[] = {
        QStringLiteral("a"),
        QStringLiteral("s3cr3t"),
        QString::fromUtf8("Pässwörd ☃ 日本語 🔑"),
        QStringLiteral("with 'quotes' & <markup> \"and\" spaces "),
        QString(QChar(0xFEFF)) + QStringLiteral("bom first"),   // a leading U+FEFF is part of the password
        QString(2, QChar(0xFEFF)),
        QString(5000, QChar(u'x')),
        wholeBlocks,
    };
    for (const QString &password : passwords) {
        SCOPED_TRACE(password.left(40).toStdString());
        const QByteArray bytes = encryptPassword(password);
        const qsizetype compressed = qCompress(password.toUtf8(), 9).size();
        const qsizetype n = (compressed + 15) / 16 * 16;
        ASSERT_EQ(bytes.size(), 12 + n);
        EXPECT_EQ(headerWord(bytes, 0), bytes.size());
        EXPECT_LT(quint32(headerWord(bytes, 4)), 1000u);
        EXPECT_LT(quint32(headerWord(bytes, 8)), 1000u);
        QString text = QStringLiteral("sentinel");
        EXPECT_EQ(decrypt(bytes, text), PasswordDecrypted);
        EXPECT_EQ(text, password);
    }
    EXPECT_EQ(encryptPassword(wholeBlocks).size(), 12 + qCompress(wholeBlocks.toUtf8(), 9).size());
}

TEST(PasswordCipher, ShortestValueIsOneBlockAndFortyBase64Characters)
{
    const QByteArray bytes = encryptPassword(QStringLiteral("a"));
    EXPECT_EQ(bytes.size(), 28);
    EXPECT_EQ(bytes.toBase64().size(), 40);
}

TEST(PasswordCipher, EmptyPasswordIsEmptyAndEmptyBytesDecryptToEmpty)
{
    EXPECT_TRUE(encryptPassword(QString()).isEmpty());
    QString text = QStringLiteral("sentinel");
    EXPECT_EQ(decryptPassword(nullptr, 0, text), PasswordDecrypted);
    EXPECT_TRUE(text.isEmpty());
    text = QStringLiteral("sentinel");
    EXPECT_EQ(decryptPassword("abc", 3, text), PasswordDecrypted);
    EXPECT_TRUE(text.isEmpty());
}

// Readings 10, 20, 30, ... of a replaced clock: installing it takes the first for the next k2.
quint32 nextReading = 0;
quint32 steppingClock()
{
    return nextReading += 10;
}

TEST(PasswordCipher, EncryptionChainsTheMillisecondsOfThePreviousCall)
{
    // k0 is the clock read at the encryption; k2 the reading taken after the previous one.
    nextReading = 0;
    setPasswordClock(&steppingClock);
    const QByteArray first = encryptPassword(QStringLiteral("p"));
    const QByteArray second = encryptPassword(QStringLiteral("p"));
    setPasswordClock(nullptr);
    EXPECT_EQ(headerWord(first, 4), 20);
    EXPECT_EQ(headerWord(first, 8), 10);
    EXPECT_EQ(headerWord(second, 4), 40);
    EXPECT_EQ(headerWord(second, 8), 30);
    QString text;
    EXPECT_EQ(decrypt(second, text), PasswordDecrypted);
    EXPECT_EQ(text, QStringLiteral("p"));
}

TEST(PasswordCipher, EncryptingTwiceGivesDifferentBytesThatBothDecrypt)
{
    // Two encryptions a few milliseconds apart: the clock readings, and so the key, differ.
    const QString password = QStringLiteral("same password");
    nextReading = 0;
    setPasswordClock(&steppingClock);
    const QByteArray first = encryptPassword(password);
    const QByteArray second = encryptPassword(password);
    setPasswordClock(nullptr);
    EXPECT_NE(first.mid(12), second.mid(12));
    for (const QByteArray &bytes : {first, second}) {
        QString text;
        EXPECT_EQ(decrypt(bytes, text), PasswordDecrypted);
        EXPECT_EQ(text, password);
    }
}

struct DamagedCase
{
    const char *what;
    QByteArray bytes;
    quint8 code;
};

TEST(PasswordCipher, DamagedShortAndForeignValuesFailAndLeaveTheTextAlone)
{
    const QByteArray good = encryptPassword(QStringLiteral("the real password"));
    ASSERT_GE(good.size(), 28);
    auto withTotal = [&](qint32 total) {
        QByteArray bytes = good;
        qToLittleEndian<qint32>(total, bytes.data());
        return bytes;
    };
    QByteArray flipped = good;
    flipped[14] = char(flipped[14] ^ 0x40);
    QByteArray hugeLength(16, '\0');
    qToBigEndian<quint32>(0xFFFFFFF0u, hugeLength.data());
    QByteArray emptyCompressed = qCompress(QByteArray(), 9);
    emptyCompressed.append(16 - emptyCompressed.size() % 16, '\0');

    const DamagedCase cases[] = {
        {"total 27", withTotal(27), PasswordBadHeader},
        {"negative total", withTotal(-5), PasswordBadHeader},
        {"total beyond the bytes", withTotal(qint32(good.size()) + 1), PasswordBadHeader},
        {"shortened value", good.left(good.size() - 1), PasswordBadHeader},
        {"partial last block", withTotal(qint32(good.size()) - 1), PasswordBadHeader},
        {"plain text taken for a value", QByteArray("tduser-password-in-clear-here"), PasswordBadHeader},
        {"flipped ciphertext bit", flipped, PasswordNotDecompressed},
        {"declared length of 4 GiB", encipherRaw(hugeLength, 1, 2), PasswordNotDecompressed},
        {"compressed empty text", encipherRaw(emptyCompressed, 3, 4), PasswordNotDecompressed},
    };
    for (const DamagedCase &c : cases) {
        SCOPED_TRACE(c.what);
        QString text = QStringLiteral("unchanged");
        EXPECT_EQ(decrypt(c.bytes, text), c.code);
        EXPECT_EQ(text, QStringLiteral("unchanged"));
    }

    QString text = QStringLiteral("unchanged");
    EXPECT_EQ(decrypt(good, text, otherKey), PasswordNotDecompressed);
    EXPECT_EQ(text, QStringLiteral("unchanged"));
}

TEST(PasswordCipher, ValuesFromAnotherKeyDecryptUnderThatKeyOnly)
{
    const QByteArray bytes = encryptPassword(QStringLiteral("under another key"), otherKey);
    QString text;
    EXPECT_EQ(decrypt(bytes, text, otherKey), PasswordDecrypted);
    EXPECT_EQ(text, QStringLiteral("under another key"));
    text.clear();
    EXPECT_EQ(decrypt(bytes, text), PasswordNotDecompressed);
    EXPECT_TRUE(text.isEmpty());
}

TEST(PasswordCipher, CodesHaveTexts)
{
    EXPECT_TRUE(passwordCodeText(PasswordDecrypted).isEmpty());
    EXPECT_EQ(passwordCodeText(PasswordBadHeader), QStringLiteral("bad header"));
    EXPECT_EQ(passwordCodeText(PasswordNotDecompressed), QStringLiteral("the plaintext does not decompress"));
}

} // namespace
