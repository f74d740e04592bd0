// The settings of an action's XML element, declared once: a table of fields in the order the file format
// fixes, each with its attribute name, kind and member of the action's settings record. saveXML and the
// reading constructor of both actions walk their table with writeFields and readFields, so that a setting's
// name, default and stored form cannot differ between writing and reading.
//
// A field is written only when it differs from the defaults record (a path always is); an absent
// attribute reads as that default. Text values pass through the host's escaping; numbers are written in
// decimal; a flag is written as '1' or '0', whichever is not its default; a password is written through
// the one stored-password form (passwords/storedpassword.h).
#pragma once
#include "standins/ombrixcore/xmlnode.h"
#include <QString>
#include <QTextStream>
#include <span>

class GlobalParameters;

namespace SettingsTable {

enum class Kind {
    Text,      // written escaped when it differs from its default
    Number,    // written in decimal when it differs from its default
    Flag,      // written as '1' or '0' (the value that is not the default) when it differs from it
    Password,  // written when it differs from its default, in the stored form (see PasswordForm)
    Path,      // always written, an empty path as an empty value
};

// How an action stores its passwords.
enum class PasswordForm {
    // Always the stored (encrypted) form; an empty attribute reads as an empty password.
    Encrypted,
    // The graph's plainPasswords flag asks for clear text, written with ep='0' beside it; on reading,
    // ep='0' or the flag (files of earlier versions carry no ep) mean clear text.
    PlainWhenAsked,
};

template <class Settings>
struct Field
{
    const char *name;
    Kind kind;
    QString Settings::*text = nullptr;   // Text, Password, Path
    int Settings::*number = nullptr;     // Number
    bool Settings::*flag = nullptr;      // Flag
};

// What reading and writing need to know of the action besides its settings.
struct Context
{
    const char *owner;                          // the action's type name, for the report of a bad password
    const GlobalParameters *globalParameters;   // may be null
    PasswordForm passwordForm;
};

// The password an attribute holds (absent: `defaultValue`). A stored value that cannot be decrypted
// gives an empty password, is logged at level 1 with the graph file, the element's line and the cause,
// and sets `hasError`, so that the host refuses the graph instead of losing the password at the next save.
QString readPassword(const XMLNode &node, const char *name, const QString &defaultValue, const Context &context,
                     unsigned char &hasError);
// Writes " name='...'" for a password that differs from `defaultValue`.
void writePassword(QTextStream &out, const char *name, const QString &value, const QString &defaultValue,
                   const Context &context, ToXMLStringTool &tool);

template <class Settings>
void readFields(const XMLNode &node, std::span<const Field<Settings>> fields, const Settings &defaults,
                Settings &settings, const Context &context, unsigned char &hasError)
{
    for (const Field<Settings> &f : fields) {
        const QString *value = node.getAttribute(f.name);
        switch (f.kind) {
        case Kind::Text:
        case Kind::Path:
            settings.*f.text = xmltoa(value, defaults.*f.text);
            break;
        case Kind::Number:
            settings.*f.number = xmltoi(value, defaults.*f.number);
            break;
        case Kind::Flag:
            settings.*f.flag = xmltob(value, defaults.*f.flag);
            break;
        case Kind::Password:
            settings.*f.text = readPassword(node, f.name, defaults.*f.text, context, hasError);
            break;
        }
    }
}

template <class Settings>
void writeFields(QTextStream &out, std::span<const Field<Settings>> fields, const Settings &defaults,
                 const Settings &settings, const Context &context, ToXMLStringTool &tool)
{
    auto open = [&out](const Field<Settings> &f) -> QTextStream & { return out << ' ' << f.name << "='"; };
    for (const Field<Settings> &f : fields) {
        switch (f.kind) {
        case Kind::Text:
            if (settings.*f.text != defaults.*f.text)
                open(f) << tool.toXML(settings.*f.text) << '\'';
            break;
        case Kind::Path:
            open(f) << tool.toXML(settings.*f.text) << '\'';
            break;
        case Kind::Number:
            if (settings.*f.number != defaults.*f.number)
                open(f) << settings.*f.number << '\'';
            break;
        case Kind::Flag:
            if (settings.*f.flag != defaults.*f.flag)
                open(f) << (settings.*f.flag ? '1' : '0') << '\'';
            break;
        case Kind::Password:
            writePassword(out, f.name, settings.*f.text, defaults.*f.text, context, tool);
            break;
        }
    }
}

// The attribute name of a text, password or path field, as the file (and a refused save) names it; null
// for a member the table does not hold.
template <class Settings>
const char *fieldName(std::span<const Field<Settings>> fields, QString Settings::*member)
{
    for (const Field<Settings> &f : fields)
        if (f.text && f.text == member)
            return f.name;
    return nullptr;
}

} // namespace SettingsTable
