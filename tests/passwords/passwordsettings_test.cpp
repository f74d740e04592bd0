#include "childmode.h"
#include "passwords/passwordsettings.h"
#include <QCoreApplication>
#include <QProcess>
#include <QTextStream>
#include <gtest/gtest.h>
#include <cstdio>

int runChildMode()
{
    const PasswordKey key = passwordKey();
    const QString password = defaultPassword();
    std::printf("key=%08x%08x password=%s\n", key.first, key.second, password.toUtf8().constData());
    return 0;
}

namespace {

TEST(PasswordSettings, KeyTextIsSixteenHexDigits)
{
    struct Case
    {
        const char *text;
        bool fails;
        PasswordKey key;
    };
    const Case cases[] = {
        {"0123456789abcdef", false, {0x01234567u, 0x89ABCDEFu}},
        {"FEDCBA9876543210", false, {0xFEDCBA98u, 0x76543210u}},
        {"  00000000000000ff\n", false, {0u, 0xFFu}},
        {"0123456789abcde", true, {}},
        {"0123456789abcdef0", true, {}},
        {"0x23456789abcdef", true, {}},
        {"0123456789abcdeg", true, {}},
        {"01234567 89abcdef", true, {}},
        {"", true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        PasswordKey key{7, 7};
        EXPECT_EQ(parsePasswordKey(QByteArray(c.text), key), c.fails);
        EXPECT_EQ(key, (c.fails ? PasswordKey{7, 7} : c.key));
    }
}

TEST(PasswordSettings, OverridesReplaceTheBuiltInValues)
{
    const PasswordSettings builtIn = passwordSettingsFrom(nullptr, nullptr);
    EXPECT_EQ(builtIn.key, builtInPasswordKey());
    EXPECT_EQ(builtIn.defaultPassword, builtInDefaultPassword());
    EXPECT_TRUE(builtIn.problem.isEmpty());

    const QByteArray keyText("00000001000000aa");
    const QString empty;
    const PasswordSettings overridden = passwordSettingsFrom(&keyText, &empty);
    EXPECT_EQ(overridden.key, (PasswordKey{1u, 0xAAu}));
    EXPECT_TRUE(overridden.defaultPassword.isEmpty());
    EXPECT_TRUE(overridden.problem.isEmpty());
}

TEST(PasswordSettings, MalformedKeyIsRefusedWithoutNamingIt)
{
    const QByteArray keyText("secretvalue-not-hex");
    const PasswordSettings settings = passwordSettingsFrom(&keyText, nullptr);
    EXPECT_EQ(settings.key, builtInPasswordKey());
    EXPECT_TRUE(settings.problem.contains(QLatin1String(passwordKeyVariable)));
    EXPECT_FALSE(settings.problem.contains(QLatin1String("secretvalue")));
}

struct ChildRun
{
    QString out;
    QString err;
};

ChildRun runChild(const QProcessEnvironment &env)
{
    QProcess child;
    QProcessEnvironment e = env;
    e.insert(QLatin1String(childModeVariable), QStringLiteral("1"));
    child.setProcessEnvironment(e);
    child.start(QCoreApplication::applicationFilePath(), {});
    EXPECT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0);
    return {QString::fromUtf8(child.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(child.readAllStandardError())};
}

QProcessEnvironment cleanEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QLatin1String(passwordKeyVariable));
    env.remove(QLatin1String(defaultPasswordVariable));
    return env;
}

TEST(PasswordSettings, EnvironmentIsReadByTheProcess)
{
    QProcessEnvironment env = cleanEnvironment();
    const PasswordKey builtIn = builtInPasswordKey();
    const QString builtInText = QStringLiteral("key=%1%2 password=%3")
                                    .arg(builtIn.first, 8, 16, QLatin1Char('0'))
                                    .arg(builtIn.second, 8, 16, QLatin1Char('0'))
                                    .arg(builtInDefaultPassword());
    EXPECT_EQ(runChild(env).out, builtInText);

    env.insert(QLatin1String(passwordKeyVariable), QStringLiteral("0badc0de12345678"));
    env.insert(QLatin1String(defaultPasswordVariable), QString::fromUtf8("gehéim"));
    EXPECT_EQ(runChild(env).out, QString::fromUtf8("key=0badc0de12345678 password=gehéim"));
}

TEST(PasswordSettings, MalformedEnvironmentKeyIsReportedOnceAndNeverShown)
{
    QProcessEnvironment env = cleanEnvironment();
    env.insert(QLatin1String(passwordKeyVariable), QStringLiteral("0badc0de1234567Z"));
    const ChildRun run = runChild(env);
    const PasswordKey builtIn = builtInPasswordKey();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("key=%1").arg(builtIn.first, 8, 16, QLatin1Char('0'))));
    EXPECT_EQ(run.err.count(QLatin1String(passwordKeyVariable)), 1) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QLatin1String("0badc0de"))) << run.err.toStdString();
}

} // namespace
