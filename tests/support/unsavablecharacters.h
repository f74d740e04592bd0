// The characters a graph file cannot carry (XML 1.0 has no form for them, not even a character
// reference) beside their neighbours that it can: one table for every test of that rule — the host
// core's rule and the save's refusal, and the warnings of both panels — so that they cannot drift apart.
#pragma once
#include <QChar>
#include <QString>
#include <vector>

struct UnsavableCharacter
{
    const char *what;   // for the trace of a failing case
    QString text;       // one character (or a surrogate pair)
    uint refused;       // the code a refusal names; 0 for a character the file carries
};

inline const std::vector<UnsavableCharacter> &unsavableCharacterCases()
{
    static const std::vector<UnsavableCharacter> cases = {
        {"U+0001", QString(QChar(0x0001)), 0x0001},
        {"U+0008", QString(QChar(0x0008)), 0x0008},
        {"tab", QStringLiteral("\t"), 0},
        {"line feed", QStringLiteral("\n"), 0},
        {"U+000B", QString(QChar(0x000B)), 0x000B},
        {"U+000C", QString(QChar(0x000C)), 0x000C},
        {"carriage return", QStringLiteral("\r"), 0},
        {"U+000E", QString(QChar(0x000E)), 0x000E},
        {"U+001F", QString(QChar(0x001F)), 0x001F},
        {"lone high surrogate", QString(QChar(0xD800)), 0xD800},
        {"lone low surrogate", QString(QChar(0xDC00)), 0xDC00},
        {"surrogate pair", QString::fromUtf8("\xF0\x9F\x98\x80"), 0},
        {"U+FFFD", QString(QChar(0xFFFD)), 0},
        {"U+FFFE", QString(QChar(0xFFFE)), 0xFFFE},
        {"U+FFFF", QString(QChar(0xFFFF)), 0xFFFF},
    };
    return cases;
}
