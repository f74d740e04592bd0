#include "tdpassword.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace tddb {

namespace {

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    QByteArray block = salt;
    block.append(char(0)).append(char(0)).append(char(0)).append(char(1)); // block index 1, big-endian
    mac.addData(block);
    QByteArray u = mac.result();
    QByteArray out = u;
    for (int i = 1; i < iterations; ++i) {
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (int k = 0; k < out.size(); ++k)
            out[k] = char(out.at(k) ^ u.at(k));
    }
    return out;
}

} // namespace

PasswordHash hashPassword(const QByteArray &password, int iterations)
{
    PasswordHash h;
    h.iterations = iterations < 1 ? 1 : iterations;
    h.salt.resize(16);
    QRandomGenerator::system()->generate(h.salt.begin(), h.salt.end());
    h.hash = pbkdf2Sha256(password, h.salt, h.iterations);
    return h;
}

bool passwordMatches(const QByteArray &password, const PasswordHash &stored)
{
    if (stored.iterations < 1 || stored.hash.isEmpty())
        return false;
    const QByteArray h = pbkdf2Sha256(password, stored.salt, stored.iterations);
    if (h.size() != stored.hash.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < h.size(); ++i)
        diff |= static_cast<unsigned char>(h.at(i) ^ stored.hash.at(i));
    return diff == 0;
}

} // namespace tddb
