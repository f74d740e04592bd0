// The SCD graph generator: the run function of SCDWizard. It reads one of the host's template graphs,
// fills it from the action's settings and writes the new graph file, in one call. The work is byte
// surgery on the template (fixed markers found by plain, case-sensitive substring search; no XML
// parser); every inserted text is UTF-8 and the result is written exactly as built.
//
// Template folder: "<folder>/GraphApps/SCD<n>_1k_<name>.ombrix", where <folder> is the host's
// application folder, or the folder named by the environment variable OMBRIX_GRAPHAPPS_DIR when it is
// set and not empty.
#pragma once
#include <QByteArray>
#include <QString>

class ActionItem;
class ToXMLStringTool;
struct ConnectionDef;
struct SCDWizardSettings;

// The run function stored by SCDWizard::setRunFunction; `action` must be an SCDWizard. Returns true in
// every case. A failure is logged at level 1, sets the graph's runState to 5 and the action's hasError,
// and writes nothing. A template node whose closing counterpart is missing is copied unchanged (with a
// level 4 notice) and the run goes on.
bool generateSCDGraph(ActionItem *action);

// Template name (%2) for sourceType and assumption; empty for combinations without a template.
QString scdTemplateName(int sourceType, int assumption);
// Full template path for the settings, in the folder described above.
QString scdTemplatePath(const SCDWizardSettings &settings);

// Fills the first graph parameter `tag` (e.g. "<Par name='SCD_Key'>") of `buffer` with the escaped
// value, dropping what stood up to its "</Par>". A tag at position 0, an absent tag or an absent
// "</Par>" leaves the buffer unchanged.
void replaceParameterValue(QByteArray &buffer, ToXMLStringTool &escaper, const char *tag, const QString &value);

// The attributes of a connection definition, from its own first attribute to its closing "'/>\n".
// A password (the data-source password, or a connection string carrying a non-empty PWD= or Password=
// value under any letter case) is always written encrypted (ep='1').
QByteArray connectionAttributes(const ConnectionDef &record);

// True when the connection string carries a non-empty password: a segment (split at ';') whose
// keyword, ignoring blanks around it and letter case, is PWD or PASSWORD and whose value is not empty.
bool connectionStringHasPassword(const QString &connectionString);
