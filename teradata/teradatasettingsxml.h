// The XML element of a TeradataWriter in a graph file. Every attribute is declared once, in the table
// returned by writerAttributes(), in the order the file format fixes; the action's saveXML and its reading
// constructor both go through readSettings and writeSettings, which walk that table
// (actionkit/settingstable.h). Defaults are those of a default-constructed TeradataWriterSettings, except
// the password (the defaultPassword setting) and the script (defaultScriptTemplate()).
#pragma once
#include "actionkit/settingstable.h"
#include "teradatasettings.h"
#include <span>

class GlobalParameters;

namespace TeradataXml {

using Attribute = SettingsTable::Field<TeradataWriterSettings>;
using SettingsTable::Kind;

std::span<const Attribute> writerAttributes();
// The attribute name of a text, password or path setting, as the file (and a refused save) names it;
// null for a member the table does not hold.
const char *attributeName(QString TeradataWriterSettings::*member);

// The settings a new action has: every default of the table, password = defaultPassword(), script =
// defaultScriptTemplate(), an empty FastLoad path (the reader's fallback to the user settings aside).
TeradataWriterSettings defaultSettings();

// Reads the settings of an element (an empty node gives defaultSettings(), with the stored FastLoad path).
// A stored password that cannot be decrypted is reported and sets `hasError` (SettingsTable::readPassword).
void readSettings(const XMLNode &node, const GlobalParameters *globalParameters, TeradataWriterSettings &settings,
                  unsigned char &hasError);
// Writes the attributes and children of the element after the host's start of it, and closes it.
void writeSettings(QTextStream &out, const TeradataWriterSettings &settings, const GlobalParameters *globalParameters);

inline constexpr char typeName[] = "TeradataWriter";
inline constexpr double elementVersion = 2.08;
inline constexpr char scriptElement[] = "Script";
inline constexpr char createTableElement[] = "CreateTable";
inline constexpr char columnsElement[] = "Columns";
inline constexpr char definitionsElement[] = "Definitions";
inline constexpr char defElement[] = "Def";
inline constexpr char defName[] = "name";
inline constexpr char defLen[] = "len";
inline constexpr char defType[] = "t";
inline constexpr int defDefaultLen = 1;

} // namespace TeradataXml
