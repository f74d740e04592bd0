// The stored (graph-file) form of a connection password: base64 of the project's password cipher.
// Internal to the host core; not exported.
#pragma once
#include <QString>

// Empty for an empty password.
QString storedPasswordText(const QString &password);
// The password, or empty when the text cannot be decoded or decrypted; *ok (when given) tells which.
QString passwordFromStoredText(const QString &text, bool *ok = nullptr);
