#include "storedpassword.h"
#include "passwords/passwordcipher.h"
#include "mainui.h"
#include "xmlnode.h"

namespace {
void reportToLog(int level, const QString &message) { MainUI::addLog(level, message); }

// The cipher's settings report a refused key through the host's log, once it is installed here.
void useHostLog()
{
    static const bool installed = [] {
        setPasswordSettingsReporter(&reportToLog);
        return true;
    }();
    (void)installed;
}
} // namespace

QString storedPasswordText(const QString &password)
{
    useHostLog();
    return XMLParserBase64Tool::encode(encryptPassword(password));
}

QString passwordFromStoredText(const QString &text, bool *ok)
{
    useHostLog();
    XMLParserBase64Tool tool;
    const QByteArray bytes = tool.decode(text);
    // Starts empty and stays empty when the value cannot be decrypted.
    QString password;
    const bool decrypted = decryptPassword(bytes.constData(), qint32(bytes.size()), password) == 0;
    if (ok)
        *ok = decrypted;
    return password;
}
