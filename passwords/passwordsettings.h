// The two settings of the stored-password form: `passwordKey` (the fixed half of the cipher key) and
// `defaultPassword` (the Teradata password of a new action). Each has a built-in value that the user
// overrides through the environment:
//   OMBRIX_PASSWORD_KEY      16 hexadecimal digits: the first key word, then the second;
//   OMBRIX_DEFAULT_PASSWORD  the default password as it stands (set but empty: an empty password).
// The environment is read once per process, on first use. A malformed OMBRIX_PASSWORD_KEY is refused:
// the refusal is reported once (without the value) and the built-in key stays in force, so that saved
// graphs remain readable and no password is lost. Qt Core only.
#pragma once
#include <QByteArray>
#include <QString>

struct PasswordKey
{
    quint32 first = 0;
    quint32 second = 0;
    friend bool operator==(const PasswordKey &, const PasswordKey &) = default;
};

inline constexpr char passwordKeyVariable[] = "OMBRIX_PASSWORD_KEY";
inline constexpr char defaultPasswordVariable[] = "OMBRIX_DEFAULT_PASSWORD";

PasswordKey builtInPasswordKey();
QString builtInDefaultPassword();

// Parses 16 hexadecimal digits (either case, surrounding white space ignored) into the two key words.
// True on failure; `key` is then left untouched.
[[nodiscard]] bool parsePasswordKey(const QByteArray &text, PasswordKey &key);

struct PasswordSettings
{
    PasswordKey key;
    QString defaultPassword;
    QString problem;   // why the key text was refused; empty when it was accepted or absent
};

// The settings for the given overrides (null: not set); the built-in values fill what is not set or refused.
PasswordSettings passwordSettingsFrom(const QByteArray *keyText, const QString *defaultPassword);

// The settings of this process, read from the environment on first use.
const PasswordSettings &passwordSettings();
PasswordKey passwordKey();
QString defaultPassword();

// Where the refusal of a malformed key is reported, at level 1 (errors), once per process. Until one is
// set, the report goes to qCritical. The host installs its log here before it first uses a password.
using PasswordSettingsReporter = void (*)(int level, const QString &message);
void setPasswordSettingsReporter(PasswordSettingsReporter reporter);
