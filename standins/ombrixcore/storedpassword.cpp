#include "storedpassword.h"
#include "passwordcipher.h"
#include "xmlnode.h"

QString storedPasswordText(const QString &password)
{
    return XMLParserBase64Tool::encode(encryptPassword(password));
}

QString passwordFromStoredText(const QString &text)
{
    XMLParserBase64Tool tool;
    const QByteArray bytes = tool.decode(text);
    // Starts empty and stays empty when the value cannot be decrypted: the graph still loads.
    QString password;
    (void)decryptPassword(bytes.constData(), qint32(bytes.size()), password);
    return password;
}
