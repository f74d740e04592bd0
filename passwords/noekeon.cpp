#include "noekeon.h"
#include <bit>
#include <QtEndian>

namespace {

constexpr int roundCount = 16;

// The round constants: 0x80, then each the previous one multiplied by x in GF(2^8) modulo
// x^8 + x^4 + x^3 + x + 1; one more than the rounds, since the last one follows the final round.
constexpr std::array<quint32, roundCount + 1> roundConstants = [] {
    std::array<quint32, roundCount + 1> constants{};
    quint32 c = 0x80;
    for (quint32 &constant : constants) {
        constant = c;
        c = ((c << 1) ^ ((c & 0x80) ? 0x1B : 0)) & 0xFF;
    }
    return constants;
}();

using Words = NoekeonCipher::Words;

void theta(const Words &k, Words &a)
{
    quint32 t = a[0] ^ a[2];
    t ^= std::rotr(t, 8) ^ std::rotl(t, 8);
    a[1] ^= t;
    a[3] ^= t;
    for (int i = 0; i < 4; ++i)
        a[i] ^= k[i];
    t = a[1] ^ a[3];
    t ^= std::rotr(t, 8) ^ std::rotl(t, 8);
    a[0] ^= t;
    a[2] ^= t;
}

void pi1(Words &a)
{
    a[1] = std::rotl(a[1], 1);
    a[2] = std::rotl(a[2], 5);
    a[3] = std::rotl(a[3], 2);
}

void pi2(Words &a)
{
    a[1] = std::rotr(a[1], 1);
    a[2] = std::rotr(a[2], 5);
    a[3] = std::rotr(a[3], 2);
}

// The non-linear step; it is its own inverse.
void gamma(Words &a)
{
    a[1] ^= ~a[3] & ~a[2];
    a[0] ^= a[2] & a[1];
    std::swap(a[0], a[3]);
    a[2] ^= a[0] ^ a[1] ^ a[3];
    a[1] ^= ~a[3] & ~a[2];
    a[0] ^= a[2] & a[1];
}

void round(const Words &k, Words &a, quint32 constant1, quint32 constant2)
{
    a[0] ^= constant1;
    theta(k, a);
    a[0] ^= constant2;
    pi1(a);
    gamma(a);
    pi2(a);
}

} // namespace

NoekeonCipher::NoekeonCipher(const Words &key)
    : workingKey(key), decryptionKey(key)
{
    theta(Words{}, decryptionKey);
}

void NoekeonCipher::encrypt(Words &state) const
{
    for (int i = 0; i < roundCount; ++i)
        round(workingKey, state, roundConstants[i], 0);
    state[0] ^= roundConstants[roundCount];
    theta(workingKey, state);
}

void NoekeonCipher::decrypt(Words &state) const
{
    for (int i = roundCount; i > 0; --i)
        round(decryptionKey, state, 0, roundConstants[i]);
    theta(decryptionKey, state);
    state[0] ^= roundConstants[0];
}

void NoekeonCipher::encryptBlock(uchar *block) const
{
    Words state = loadWords(block);
    encrypt(state);
    storeWords(state, block);
}

void NoekeonCipher::decryptBlock(uchar *block) const
{
    Words state = loadWords(block);
    decrypt(state);
    storeWords(state, block);
}

NoekeonCipher::Words NoekeonCipher::loadWords(const uchar *bytes)
{
    Words words;
    for (int i = 0; i < 4; ++i)
        words[i] = qFromBigEndian<quint32>(bytes + 4 * i);
    return words;
}

void NoekeonCipher::storeWords(const Words &words, uchar *bytes)
{
    for (int i = 0; i < 4; ++i)
        qToBigEndian<quint32>(words[i], bytes + 4 * i);
}
