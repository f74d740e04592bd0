// The XML element of a TeradataWriter in a graph file. Every attribute is declared once, in the table
// returned by writerAttributes(), in the order the file format fixes; saveXML and the reading constructor
// both walk that table. Defaults are those of a default-constructed TeradataWriterSettings, except the
// password (the defaultPassword setting) and the script (defaultScriptTemplate()).
#pragma once
#include "teradatasettings.h"
#include <span>

namespace TeradataXml {

enum class Kind {
    Text,      // written escaped when it differs from its default
    Number,    // written in decimal when it differs from its default
    Flag,      // written as '1' or '0' (the value that is not the default) when it differs from it
    Password,  // written when it differs from defaultPassword: encrypted, or in clear with ep='0'
    Path,      // always written, an empty path as an empty value
};

struct Attribute
{
    const char *name;
    Kind kind;
    QString TeradataWriterSettings::*text = nullptr;   // Text, Password, Path
    int TeradataWriterSettings::*number = nullptr;     // Number
    bool TeradataWriterSettings::*flag = nullptr;      // Flag
};

std::span<const Attribute> writerAttributes();
// The attribute name of a text, password or path setting, as the file (and a refused save) names it;
// null for a member the table does not hold.
const char *attributeName(QString TeradataWriterSettings::*member);

// The settings a new action has: every default of the table, password = defaultPassword(), script =
// defaultScriptTemplate(), an empty FastLoad path (the reader's fallback to the user settings aside).
TeradataWriterSettings defaultSettings();

inline constexpr double elementVersion = 2.08;
inline constexpr char encryptedAttribute[] = "ep";
inline constexpr char plainPasswordFragment[] = " ep='0'";
inline constexpr char scriptElement[] = "Script";
inline constexpr char createTableElement[] = "CreateTable";
inline constexpr char columnsElement[] = "Columns";
inline constexpr char definitionsElement[] = "Definitions";
inline constexpr char defElement[] = "Def";
inline constexpr char defName[] = "name";
inline constexpr char defLen[] = "len";
inline constexpr char defType[] = "t";
inline constexpr int defDefaultLen = 1;

// Logged at level 1 when the stored password cannot be decrypted: %1 the graph file, %2 the line of
// the element, %3 the cause. The password is then empty and the action's hasError is set, so that the
// host can refuse the graph.
inline constexpr char undecryptablePassword[] =
    "TeradataWriter: the stored password of the element at line %2 of %1 cannot be decrypted (%3); it was "
    "left empty. The graph was saved under another password key, or the value is damaged.";
inline constexpr char unnamedGraph[] = "the graph";

} // namespace TeradataXml
