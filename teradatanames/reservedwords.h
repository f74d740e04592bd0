// Teradata's reserved words: the names the writer refuses for a record column (quoted or not) and the
// load maker refuses before it writes a graph. One list for both, at the bottom of the tree, so the host
// and the product cannot disagree on it.
#pragma once
#include <QString>
#include <span>
#include <string_view>

// The 422 reserved words, upper case, sorted.
std::span<const std::string_view> teradataReservedWords();
// True when name equals a reserved word, ignoring the letter case of A-Z and a-z.
bool isTeradataReservedWord(const QString &name);
