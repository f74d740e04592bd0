// Teradata names as the `new-load` maker checks them before it writes a graph: a plain name (one Teradata
// takes without quotes) is ASCII letters, digits, "_", "$" and "#", does not begin with a digit, is at
// most 128 characters long and is not a reserved word.
// A name with other characters can still be used quoted ("order date") when the writer's column-name
// check is off; a name that begins with a number character or is a reserved word cannot be loaded by
// the writer at all and needs a new name.
#pragma once
#include "teradatanames/reservedwords.h"

#include <QString>

inline constexpr int kTeradataNameLength = 128;

struct TeradataNameCheck
{
    enum Problem { Valid, Empty, TooLong, StartsWithNumber, Reserved, SpecialCharacter };
    Problem problem = Valid;
    QString character;       // SpecialCharacter: the first character that is not plain
    bool quotable = false;   // SpecialCharacter: the name can be used quoted
    QString suggestion;      // a plain name close to the given one (not for Valid)
};

TeradataNameCheck checkTeradataName(const QString &name, int maxLength = kTeradataNameLength);
// True for a plain name with "$" or "#", which the writer's own column-name check refuses (it takes
// letters, digits, "_" and "."): a graph holding one turns that check off.
bool needsWriterNameCheckOff(const QString &name);
// Invalid characters become "_" (runs of them one), a leading digit gets "c_", a reserved word gets a
// trailing "_"; cut to maxLength.
QString suggestTeradataName(const QString &name, int maxLength = kTeradataNameLength);
QString quotedTeradataName(const QString &name);
