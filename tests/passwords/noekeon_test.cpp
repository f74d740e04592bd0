#include "passwords/noekeon.h"
#include <QByteArray>
#include <gtest/gtest.h>

namespace {

// The direct-key mode test vectors published by the NOEKEON designers (J. Daemen, M. Peeters,
// G. Van Assche, V. Rijmen: "Nessie Proposal: NOEKEON", 2000, test vectors of the direct-key mode; the
// same three appear in NoekeonTestVectors.txt of their reference implementation). Words big-endian.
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
