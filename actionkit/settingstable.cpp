/*
 * Reads and writes the password attributes of an action's XML element, in clear or in the stored
 * form. Both directions ask plainAsked, so the Context decides the form each time. Reading also
 * obeys the ep attribute and reports a value it cannot decode through hasError and the log, while
 * writing emits nothing for a value equal to its default.
 */
#include "settingstable.h"
#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/mainui.h"
#include "passwords/storedpassword.h"

namespace SettingsTable {
namespace {

constexpr char encryptedAttribute[] = "ep";
constexpr char plainPasswordFragment[] = " ep='0'";

bool plainAsked(const Context &context)
{
    return context.passwordForm == PasswordForm::PlainWhenAsked && context.globalParameters
           && context.globalParameters->plainPasswords;
}

} // namespace

QString readPassword(const XMLNode &node, const char *name, const QString &defaultValue, const Context &context,
                     unsigned char &hasError)
{
    const QString *value = node.getAttribute(name);
    if (!value)
        return defaultValue;
    // An absent ep counts as true, so the value is decoded unless the graph's flag is set; ep='0'
    // returns it as it stands even with the flag off.
    if (context.passwordForm == PasswordForm::PlainWhenAsked
        && (!xmltob(node.getAttribute(encryptedAttribute), true) || plainAsked(context)))
        return *value;
    const StoredPassword read = readStoredPassword(*value);
    if (read.failed()) {
        // Set on failure but not cleared on success, so one bad password still counts after later
        // fields read well.
        hasError = 1;
        const GlobalParameters *gp = context.globalParameters;
        MainUI::addLog(MainUI::Error,
                       undecryptablePasswordText({QString::fromLatin1(context.owner), QString::fromLatin1(name),
                                                  node.lineNumber(), gp ? gp->graphFilePath : QString()},
                                                 read.code));
    }
    return read.password;
}

void writePassword(QTextStream &out, const char *name, const QString &value, const QString &defaultValue,
                   const Context &context, ToXMLStringTool &tool)
{
    if (value == defaultValue)
        return;
    out << ' ' << name << "='";
    // Without GlobalParameters there is no plainPasswords flag asking for clear text: the stored form.
    if (plainAsked(context))
        out << tool.toXML(value) << '\'' << plainPasswordFragment;
    else
        out << storedPasswordText(value) << '\'';
}

} // namespace SettingsTable
