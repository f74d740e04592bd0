// The base64 text form of stored bytes (passwords, list entries that XML cannot carry): the standard
// alphabet, "=" padding, no line breaks. Every base64 text of a graph file is written and read here, by
// the product and by the host core alike. Qt Core only.
#pragma once
#include <QByteArray>
#include <QString>

// The base64 text of `bytes`; empty for no bytes.
QString base64Text(const QByteArray &bytes);

// The bytes of a base64 text. Characters outside the alphabet and "=" (white space, line breaks that an
// editor put in) are skipped; a text that is not base64 at all gives whatever bytes its alphabet
// characters make, which the reader of those bytes then refuses.
QByteArray bytesFromBase64Text(const QString &text);
