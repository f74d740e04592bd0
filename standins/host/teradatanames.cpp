#include "teradatanames.h"

#include "loadmessages.h"
#include "teradatanames/numbercharacters.h"

#include <algorithm>
#include <iterator>

namespace {

bool isPlainCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '$' ||
           u == '#';
}

} // namespace

TeradataNameCheck checkTeradataName(const QString &name, int maxLength)
{
    TeradataNameCheck check;
    if (name.isEmpty()) {
        check.problem = TeradataNameCheck::Empty;
        return check;
    }
    if (name.size() > maxLength)
        check.problem = TeradataNameCheck::TooLong;
    else if (isNumberCharacter(name[0].unicode()))
        check.problem = TeradataNameCheck::StartsWithNumber;
    else if (isTeradataReservedWord(name))
        check.problem = TeradataNameCheck::Reserved;
    else {
        for (qsizetype k = 0; k < name.size(); ++k) {
            if (!isPlainCharacter(name[k])) {
                check.problem = TeradataNameCheck::SpecialCharacter;
                check.character = name.mid(k, name[k].isHighSurrogate() ? 2 : 1);
                // Quoted, Teradata takes any character but the double quote and control characters.
                check.quotable = !name.contains(QLatin1Char('"'));
                for (const QChar c : name)
                    if (c.unicode() < 32 || c.unicode() == 127)
                        check.quotable = false;
                break;
            }
        }
    }
    if (check.problem != TeradataNameCheck::Valid)
        check.suggestion = suggestTeradataName(name, maxLength);
    return check;
}

bool needsWriterNameCheckOff(const QString &name)
{
    return name.contains(QLatin1Char('$')) || name.contains(QLatin1Char('#'));
}

QString suggestTeradataName(const QString &name, int maxLength)
{
    QString out;
    bool lastUnderscore = false;
    for (const QChar c : name) {
        if (isPlainCharacter(c)) {
            out += c;
            lastUnderscore = c == QLatin1Char('_');
        } else if (!lastUnderscore && !out.isEmpty()) {
            out += QLatin1Char('_');
            lastUnderscore = true;
        }
    }
    while (out.endsWith(QLatin1Char('_')) && out.size() > 1 && !name.endsWith(QLatin1Char('_')))
        out.chop(1);
    if (out.isEmpty() || out == QLatin1String("_"))
        out = QStringLiteral("column");
    if (out[0].isDigit())
        out.prepend(QStringLiteral("c_"));
    out.truncate(maxLength);
    if (isTeradataReservedWord(out))
        out = out.left(maxLength - 1) + QLatin1Char('_');
    return out;
}

QString quotedTeradataName(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}
