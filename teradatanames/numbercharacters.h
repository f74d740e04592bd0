// The number characters: what a number text in a CHAR field may hold, and what a column name must not
// begin with (Teradata takes such a name for a number). The code units 0 to 12, space, comma, full stop
// and the digits; nothing else (no sign, no carriage return, no code unit of 128 or more). Shared by the
// writer's encoders and script builder and the host's load maker.
#pragma once
#include <array>
#include <cstdint>

// Indexed by UTF-16 code unit below 128.
inline constexpr std::array<bool, 128> numberCharacters = [] {
    std::array<bool, 128> table{};
    for (int c = 0; c <= 12; ++c)
        table[c] = true;
    table[' '] = table[','] = table['.'] = true;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = true;
    return table;
}();

// The same set as one 64-bit mask (every number character is below 64), for the per-value path.
inline constexpr uint64_t numberCharacterMask = [] {
    uint64_t mask = 0;
    for (int c = 0; c < 64; ++c)
        if (numberCharacters[c])
            mask |= uint64_t(1) << c;
    return mask;
}();

inline constexpr bool isNumberCharacter(char16_t c) { return c < 64 && ((numberCharacterMask >> c) & 1u) != 0; }
