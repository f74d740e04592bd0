// The stored-password format against answers made without this code: data/known_answers.json, written
// by data/make_known_answers.py from the format's definition (see data/README.md). Decrypting them must
// give the passwords, and encrypting those passwords under the same clock readings must give the same
// bytes, so that graph files stay readable by every build and by other programs that read the format.
#include "passwords/passwordcipher.h"
#include "passwords/storedpassword.h"
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

struct KnownAnswer
{
    QString what;
    QString password;
    quint32 k0 = 0;
    quint32 k2 = 0;
    PasswordKey key;
    QByteArray stored;   // base64 text
};

QList<KnownAnswer> knownAnswers()
{
    QFile file(QStringLiteral(OMBRIX_TEST_DATA_DIR "/known_answers.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QList<KnownAnswer> answers;
    for (const QJsonValue &v : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject o = v.toObject();
        KnownAnswer a;
        a.what = o.value(QLatin1String("what")).toString();
        a.password = o.value(QLatin1String("password")).toString();
        a.k0 = quint32(o.value(QLatin1String("k0")).toInt());
        a.k2 = quint32(o.value(QLatin1String("k2")).toInt());
        EXPECT_FALSE(parsePasswordKey(o.value(QLatin1String("key")).toString().toLatin1(), a.key)) << a.what.toStdString();
        a.stored = o.value(QLatin1String("stored")).toString().toLatin1();
        answers.append(a);
    }
    EXPECT_FALSE(answers.isEmpty()) << "no known answers read";
    return answers;
}

// A clock that gives the readings of one case: k2 when it is installed, then k0 for the encryption.
quint32 clockReadings[2];
int clockReads = 0;
quint32 caseClock()
{
    return clockReadings[qMin(clockReads++, 1)];
}

class KnownAnswers : public ::testing::Test
{
protected:
    void TearDown() override { setPasswordClock(nullptr); }
};

TEST_F(KnownAnswers, DecryptToTheirPasswords)
{
    for (const KnownAnswer &a : knownAnswers()) {
        SCOPED_TRACE(a.what.toStdString());
        const QByteArray bytes = QByteArray::fromBase64(a.stored);
        QString text;
        EXPECT_EQ(decryptPassword(bytes.constData(), qint32(bytes.size()), text, a.key), PasswordDecrypted);
        EXPECT_EQ(text, a.password);
    }
}

TEST_F(KnownAnswers, EncryptionUnderTheirClockGivesTheirBytes)
{
    for (const KnownAnswer &a : knownAnswers()) {
        SCOPED_TRACE(a.what.toStdString());
        clockReadings[0] = a.k2;
        clockReadings[1] = a.k0;
        clockReads = 0;
        setPasswordClock(&caseClock);
        EXPECT_EQ(encryptPassword(a.password, a.key).toBase64(), a.stored);
    }
}

// The process's own read and write (the built-in key, base64 included) agree with the answers made
// under the built-in key: a changed built-in key would leave every saved graph's passwords unreadable.
TEST_F(KnownAnswers, StoredTextOfTheBuiltInKeyIsReadAndWritten)
{
    ASSERT_EQ(builtInPasswordKey(), (PasswordKey{0x4F6D6272u, 0x69785444u}));
    if (!(passwordKey() == builtInPasswordKey()))
        GTEST_SKIP() << "OMBRIX_PASSWORD_KEY sets another key for this process";
    for (const KnownAnswer &a : knownAnswers()) {
        if (!(a.key == builtInPasswordKey()))
            continue;
        SCOPED_TRACE(a.what.toStdString());
        const StoredPassword read = readStoredPassword(QString::fromLatin1(a.stored));
        EXPECT_EQ(read.code, PasswordDecrypted);
        EXPECT_EQ(read.password, a.password);
        clockReadings[0] = a.k2;
        clockReadings[1] = a.k0;
        clockReads = 0;
        setPasswordClock(&caseClock);
        EXPECT_EQ(storedPasswordText(a.password), QString::fromLatin1(a.stored));
    }
}

} // namespace
