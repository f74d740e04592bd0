// The NOEKEON block cipher (128-bit block, 128-bit key, 16 rounds) in direct-key mode: the working key is
// the cipher key itself. Blocks are 16 bytes read as four 32-bit big-endian words, as the designers'
// reference does. Qt Core only; no state outside the object.
#pragma once
#include <QtGlobal>
#include <array>

class NoekeonCipher
{
public:
    using Words = std::array<quint32, 4>;

    // Direct-key mode: `key` is used as the working key as it stands.
    explicit NoekeonCipher(const Words &key);

    // Enciphers or deciphers the four words in place.
    void encrypt(Words &state) const;
    void decrypt(Words &state) const;

    // The same on 16 bytes in place (bytes 0 to 3 form the first word, most significant byte first).
    void encryptBlock(uchar *block) const;
    void decryptBlock(uchar *block) const;

    static Words loadWords(const uchar *bytes);
    static void storeWords(const Words &words, uchar *bytes);

private:
    Words workingKey;
    Words decryptionKey;   // Theta of the working key with the null vector, for the inverse cipher
};
