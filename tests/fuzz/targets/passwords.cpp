// Stored passwords: decrypting any bytes is safe and either fails with a known code or yields a text;
// encrypting any text and decrypting it gives the text back under the same key; the ciphertext never
// holds the password's own bytes.
#include "tests/fuzz/fuzzsupport.h"
#include "passwords/passwordcipher.h"

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratch();
    const PasswordKey key{0x4f6d6272u, 0x69785444u};

    // The bytes as a stored value, in a heap block of exactly their size.
    {
        std::unique_ptr<char[]> exact(new char[size ? size : 1]);
        if (size)
            std::memcpy(exact.get(), data, size);
        QString text = QStringLiteral("unchanged");
        const quint8 code = decryptPassword(size ? exact.get() : nullptr, qint32(size), text, key);
        fuzz::check(code == PasswordDecrypted || code == PasswordBadHeader || code == PasswordOutOfMemory
                        || code == PasswordNotDecompressed,
                    "decryptPassword answers a documented code");
        if (code != PasswordDecrypted)
            fuzz::check(text == QLatin1String("unchanged"), "a failed decryption leaves the text as it was");
    }

    // The bytes as a password typed by the user: pairs of bytes as UTF-16 units, an unpaired surrogate
    // replaced (it has no UTF-8 form). Built by hand: QString::fromUtf8 and fromUtf16 would take a leading
    // U+FEFF for a byte-order mark and drop it.
    QString password;
    for (size_t i = 0; i + 1 < size; i += 2)
        password.append(QChar(char16_t(data[i] | data[i + 1] << 8)));
    for (qsizetype i = 0; i < password.size(); ++i) {
        if (password.at(i).isHighSurrogate() && i + 1 < password.size() && password.at(i + 1).isLowSurrogate())
            ++i;
        else if (password.at(i).isSurrogate())
            password[i] = QChar::ReplacementCharacter;
    }
    const QByteArray stored = encryptPassword(password, key);
    fuzz::check(password.isEmpty() == stored.isEmpty(), "only the empty password is stored as nothing");
    QString back;
    const quint8 code = decryptPassword(stored.constData(), qint32(stored.size()), back, key);
    fuzz::check(code == PasswordDecrypted, "a stored password decrypts", passwordCodeText(code));
    fuzz::check(back == password, "decrypting a stored password gives it back",
                QStringLiteral("typed %1 units, got %2 units").arg(password.size()).arg(back.size()));
    const QByteArray utf8 = password.toUtf8();
    // The ciphertext, not the header: its key words are clock readings, zero bytes at times.
    if (utf8.size() >= 8)
        fuzz::check(!stored.mid(12).contains(utf8), "the stored ciphertext does not hold the password");
    return 0;
}
