#include "storedpassword.h"
#include "base64text.h"
#include "passwordcipher.h"
#include "passwordmessages.h"

QString storedPasswordText(const QString &password)
{
    return base64Text(encryptPassword(password));
}

StoredPassword readStoredPassword(const QString &text)
{
    const QByteArray bytes = bytesFromBase64Text(text);
    StoredPassword read;
    read.code = decryptPassword(bytes.constData(), qint32(bytes.size()), read.password);
    if (read.failed())
        read.password.clear();
    return read;
}

QString undecryptablePasswordText(const StoredPasswordPlace &place, quint8 code)
{
    const QString file = place.file.isEmpty() ? QString::fromLatin1(passwordtext::unnamedGraph) : place.file;
    // One pass, so that a "%2" inside the file path or a name is reported as it stands.
    return QString::fromLatin1(passwordtext::undecryptablePassword)
        .arg(place.reader, place.attribute, QString::number(place.line), file, passwordCodeText(code));
}
