// The one read and write of a password stored in a graph file: the base64 text (base64text.h) of
// encryptPassword (passwordcipher.h). Used by both actions and by the host core for its connection
// definitions, with the one message that says a stored password could not be read. Qt Core only; the
// callers own the attribute names and where the message goes.
#pragma once
#include <QString>
#include <QtGlobal>

// The stored text of a password; empty for an empty password.
QString storedPasswordText(const QString &password);

struct StoredPassword
{
    QString password;   // empty when the text could not be decrypted
    quint8 code = 0;    // decryptPassword's result: 0 done, else why the text was refused
    bool failed() const { return code != 0; }
};

// Decodes and decrypts a stored text. An empty text (or one of fewer than 4 bytes) is an empty password.
[[nodiscard]] StoredPassword readStoredPassword(const QString &text);

// Where a stored password that cannot be read was found, for the message that reports it.
struct StoredPasswordPlace
{
    QString reader;      // who read it: an action's type name, or a connection of the graph
    QString attribute;   // the attribute that holds it
    int line = 0;        // line of the element in the graph file
    QString file;        // the graph file; empty when unknown
};

// The report of a stored password that cannot be decrypted: names the place and the cause, never the
// value. Reported at level 1 (errors) by whoever read it.
QString undecryptablePasswordText(const StoredPasswordPlace &place, quint8 code);
