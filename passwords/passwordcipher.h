// The stored form of passwords in graph files. encryptPassword compresses the password's UTF-8 bytes
// (qCompress, level 9), fills them with zero bytes up to a multiple of 16 and enciphers them with NOEKEON
// (direct-key mode, block by block) under the key (k0, passwordKey first word, k2, passwordKey second
// word); k0 and k2 are millisecond readings of the clock written in the header:
//   offset 0: total length 12 + N (32-bit little-endian, signed); 4: k0; 8: k2; 12: N bytes of ciphertext.
// Callers store the bytes as base64 and own the attribute names. Qt Core only.
#pragma once
#include "passwordsettings.h"
#include <QByteArray>
#include <QString>

// Result codes of decryptPassword.
enum PasswordCode : quint8 {
    PasswordDecrypted = 0,
    PasswordBadHeader = 2,        // total below 28, beyond the bytes given, or N not a multiple of 16
    PasswordOutOfMemory = 3,
    PasswordNotDecompressed = 4,  // wrong key, damaged ciphertext, or a text that was never encrypted
};

// The cause of a failure code as a short text for messages ("bad header", ...); empty for 0.
QString passwordCodeText(quint8 code);

// The encrypted byte string; empty for an empty password. Uses the process's passwordKey setting.
QByteArray encryptPassword(const QString &password);
QByteArray encryptPassword(const QString &password, const PasswordKey &key);

// The clock encryptPassword reads k0 and k2 from: the millisecond part (0 to 999) of the wall clock,
// unless replaced here. The replacement is read at once for the k2 of the next encryption, so that a
// fixed clock makes every encryption give the same bytes: for files that must come out the same at
// every run (known answers, golden files). Null restores the wall clock. Not for use while other
// threads encrypt.
using PasswordClock = quint32 (*)();
void setPasswordClock(PasswordClock clock);

// Decrypts `count` bytes at `bytes` (may be null) into `text`. A null pointer or fewer than 4 bytes give
// an empty text and 0. On any other failure `text` is left as it was and the code says why.
[[nodiscard]] quint8 decryptPassword(const char *bytes, qint32 count, QString &text);
[[nodiscard]] quint8 decryptPassword(const char *bytes, qint32 count, QString &text, const PasswordKey &key);
