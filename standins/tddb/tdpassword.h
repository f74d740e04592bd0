#pragma once

#include <QByteArray>

namespace tddb {

// The stored form of a user's password: PBKDF2-HMAC-SHA256 over the UTF-8 password with a random salt.
// The clear password is never stored.
struct PasswordHash
{
    QByteArray salt;       // 16 random bytes
    QByteArray hash;       // 32 bytes
    int iterations = 0;
};

inline constexpr int defaultPasswordIterations = 10000;

[[nodiscard]] PasswordHash hashPassword(const QByteArray &password, int iterations = defaultPasswordIterations);
// Compares in constant time with respect to the hash bytes.
[[nodiscard]] bool passwordMatches(const QByteArray &password, const PasswordHash &stored);

} // namespace tddb
