// The rule a number text for a CHAR field must meet, written plainly as a model to hold the writer's
// encoder to: number characters only, but for one sign ("+" or "-") after nothing but blanks (space,
// tab) that starts a number, a digit or a point and a digit right after it. The width is not judged.
#pragma once

#include "teradatanames/numbercharacters.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

inline bool numberTextMeetsTheRule(std::u16string_view units)
{
    for (size_t k = 0; k < units.size(); ++k) {
        const char16_t u = units[k];
        if (u < 128 && numberCharacters[u])
            continue;
        const bool blanksBefore = std::all_of(units.begin(), units.begin() + ptrdiff_t(k),
                                              [](char16_t b) { return b == u' ' || b == u'\t'; });
        const auto digitAt = [&](size_t i) { return i < units.size() && units[i] >= u'0' && units[i] <= u'9'; };
        const bool startsNumber = digitAt(k + 1) || (k + 1 < units.size() && units[k + 1] == u'.' && digitAt(k + 2));
        if (!((u == u'+' || u == u'-') && blanksBefore && startsNumber))
            return false;
    }
    return true;
}
