#include "passwords/noekeon.h"
#include <QByteArray>
#include <gtest/gtest.h>

namespace {

// The test vectors published by the NOEKEON designers (J. Daemen, M. Peeters, G. Van Assche, V. Rijmen:
// "Nessie Proposal: NOEKEON", 2000, the test vectors of the direct-key and of the indirect-key mode).
// Words big-endian. The stored-password form uses the direct-key mode; the indirect-key vectors check the
// same rounds once more, under working keys that are themselves ciphertexts.
struct Vector
{
    const char *key;
    const char *plaintext;
    const char *ciphertext;
};

constexpr Vector directKeyVectors[] = {
    {"00000000000000000000000000000000", "00000000000000000000000000000000", "b1656851699e29fa24b70148503d2dfc"},
    {"ffffffffffffffffffffffffffffffff", "ffffffffffffffffffffffffffffffff", "2a78421b87c7d0924f26113f1d1349b2"},
    {"b1656851699e29fa24b70148503d2dfc", "2a78421b87c7d0924f26113f1d1349b2", "e2f687e07b75660ffc372233bc47532c"},
};

// Indirect-key mode: the working key is the cipher key enciphered under the null key.
constexpr Vector indirectKeyVectors[] = {
    {"00000000000000000000000000000000", "00000000000000000000000000000000", "ba6933819299c71699a99f08f678178b"},
    {"ffffffffffffffffffffffffffffffff", "ffffffffffffffffffffffffffffffff", "52f88a7b283c1f7bdf7b6faa5011c7d8"},
    {"ba6933819299c71699a99f08f678178b", "52f88a7b283c1f7bdf7b6faa5011c7d8", "5096f2bfc82ae6e2d9495515c277fa70"},
};

NoekeonCipher::Words words(const char *hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    return NoekeonCipher::loadWords(reinterpret_cast<const uchar *>(bytes.constData()));
}

QByteArray hex(const NoekeonCipher::Words &w)
{
    QByteArray bytes(16, '\0');
    NoekeonCipher::storeWords(w, reinterpret_cast<uchar *>(bytes.data()));
    return bytes.toHex();
}

TEST(Noekeon, PublishedDirectKeyVectorsEncipherAndDecipher)
{
    for (const Vector &v : directKeyVectors) {
        SCOPED_TRACE(v.key);
        const NoekeonCipher cipher(words(v.key));
        NoekeonCipher::Words state = words(v.plaintext);
        cipher.encrypt(state);
        EXPECT_EQ(hex(state), QByteArray(v.ciphertext));
        cipher.decrypt(state);
        EXPECT_EQ(hex(state), QByteArray(v.plaintext));
    }
}

TEST(Noekeon, PublishedIndirectKeyVectorsEncipherAndDecipher)
{
    for (const Vector &v : indirectKeyVectors) {
        SCOPED_TRACE(v.key);
        NoekeonCipher::Words workingKey = words(v.key);
        NoekeonCipher(NoekeonCipher::Words{}).encrypt(workingKey);
        const NoekeonCipher cipher(workingKey);
        NoekeonCipher::Words state = words(v.plaintext);
        cipher.encrypt(state);
        EXPECT_EQ(hex(state), QByteArray(v.ciphertext));
        cipher.decrypt(state);
        EXPECT_EQ(hex(state), QByteArray(v.plaintext));
    }
}

TEST(Noekeon, BlockFormTakesBytesAsBigEndianWords)
{
    const Vector &v = directKeyVectors[2];
    const NoekeonCipher cipher(words(v.key));
    QByteArray block = QByteArray::fromHex(v.plaintext);
    cipher.encryptBlock(reinterpret_cast<uchar *>(block.data()));
    EXPECT_EQ(block.toHex(), QByteArray(v.ciphertext));
    cipher.decryptBlock(reinterpret_cast<uchar *>(block.data()));
    EXPECT_EQ(block.toHex(), QByteArray(v.plaintext));
}

} // namespace
