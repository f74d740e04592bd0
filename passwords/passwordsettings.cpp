#include "passwordsettings.h"
#include <QtGlobal>
#include <atomic>

namespace {

// The built-in values: in force unless the environment overrides them.
constexpr PasswordKey builtInKey{0x4F6D6272u, 0x69785444u};
constexpr char builtInPassword[] = "tduser";

constexpr char malformedKeyMessage[] =
    "The environment variable OMBRIX_PASSWORD_KEY is refused: it must hold exactly 16 hexadecimal digits "
    "(the first key word, then the second). The built-in password key is used instead; passwords stored "
    "under another key cannot be read.";

std::atomic<PasswordSettingsReporter> &reporterSlot()
{
    static std::atomic<PasswordSettingsReporter> reporter{nullptr};
    return reporter;
}

} // namespace

PasswordKey builtInPasswordKey()
{
    return builtInKey;
}

QString builtInDefaultPassword()
{
    return QString::fromLatin1(builtInPassword);
}

bool parsePasswordKey(const QByteArray &text, PasswordKey &key)
{
    const QByteArray digits = text.trimmed();
    if (digits.size() != 16)
        return true;
    quint64 value = 0;
    for (char c : digits) {
        int nibble;
        if (c >= '0' && c <= '9')
            nibble = c - '0';
        else if (c >= 'a' && c <= 'f')
            nibble = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            nibble = c - 'A' + 10;
        else
            return true;
        value = (value << 4) | quint64(nibble);
    }
    key.first = quint32(value >> 32);
    key.second = quint32(value);
    return false;
}

PasswordSettings passwordSettingsFrom(const QByteArray *keyText, const QString *defaultPassword)
{
    PasswordSettings settings;
    settings.key = builtInKey;
    settings.defaultPassword = defaultPassword ? *defaultPassword : builtInDefaultPassword();
    if (keyText && parsePasswordKey(*keyText, settings.key))
        settings.problem = QString::fromLatin1(malformedKeyMessage);
    return settings;
}

const PasswordSettings &passwordSettings()
{
    static const PasswordSettings settings = [] {
        const bool keySet = qEnvironmentVariableIsSet(passwordKeyVariable);
        const QByteArray keyText = qgetenv(passwordKeyVariable);
        const bool passwordSet = qEnvironmentVariableIsSet(defaultPasswordVariable);
        const QString password = qEnvironmentVariable(defaultPasswordVariable);
        PasswordSettings read = passwordSettingsFrom(keySet ? &keyText : nullptr, passwordSet ? &password : nullptr);
        if (!read.problem.isEmpty()) {
            if (PasswordSettingsReporter reporter = reporterSlot().load())
                reporter(1, read.problem);
            else
                qCritical("%s", qPrintable(read.problem));
        }
        return read;
    }();
    return settings;
}

PasswordKey passwordKey()
{
    return passwordSettings().key;
}

QString defaultPassword()
{
    return passwordSettings().defaultPassword;
}

void setPasswordSettingsReporter(PasswordSettingsReporter reporter)
{
    reporterSlot().store(reporter);
}
