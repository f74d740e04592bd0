// The fixed texts of stored passwords.
#pragma once

namespace passwordtext {

// %1 who read it, %2 the attribute, %3 the line of the element, %4 the graph file, %5 the cause.
inline constexpr char undecryptablePassword[] =
    "%1: the stored %2 of the element at line %3 of %4 cannot be decrypted (%5). The graph was saved under "
    "another password key, or the value is damaged.";
// The file of a graph that has no file name (read from a text, or not yet saved).
inline constexpr char unnamedGraph[] = "the graph";

} // namespace passwordtext
