#include "storedpassword.h"
#include "xmlnode.h"

#if defined(OMBRIXCORE_HAVE_PASSWORD_CIPHER)
#include "passwordcipher.h"

QString storedPasswordText(const QString &password)
{
    return XMLParserBase64Tool::encode(encryptPassword(password));
}

QString passwordFromStoredText(const QString &text)
{
    XMLParserBase64Tool tool;
    const QByteArray bytes = tool.decode(text);
    QString password;
    (void)decryptPassword(bytes.constData(), int(bytes.size()), password);
    return password;
}

#else
// Interim form until the project's cipher is linked in: keeps passwords out of the file in clear, but
// is no encryption. Replaced by the cipher above.
namespace {
QByteArray scramble(QByteArray bytes)
{
    static const char key[] = "ombrix-interim";
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ key[i % (sizeof key - 1)]);
    return bytes;
}
} // namespace

QString storedPasswordText(const QString &password)
{
    if (password.isEmpty())
        return QString();
    return XMLParserBase64Tool::encode(scramble(password.toUtf8()));
}

QString passwordFromStoredText(const QString &text)
{
    XMLParserBase64Tool tool;
    return QString::fromUtf8(scramble(tool.decode(text)));
}
#endif
