// Reading and writing of the TeradataWriter element.
#include "teradatasettingsxml.h"
#include "teradata/fastload/fastloadpathsetting.h"
#include "passwords/passwordsettings.h"
#include <QTextStream>

namespace TeradataXml {
namespace {

using S = TeradataWriterSettings;

// Each row fills the one member slot its kind uses: text, password and path members come first,
// numbers second, flags third, so the null pointers only pad the slots before. A member pointer in
// the wrong slot would not compile or would leave the kind without its member. Script,
// CreateTable, Columns and Definitions are absent because they are stored as child elements.
constexpr Attribute attributeTable[] = {
    {"login", Kind::Text, &S::login},
    {"password", Kind::Password, &S::password},
    {"tdPID", Kind::Text, &S::tdPID},
    {"tableName", Kind::Text, &S::tableName},
    {"maxSession", Kind::Number, nullptr, &S::maxSession},
    {"minSession", Kind::Number, nullptr, &S::minSession},
    {"memoryBufferSize", Kind::Number, nullptr, &S::memoryBufferSize},
    {"maxStringLength", Kind::Number, nullptr, &S::maxStringLength},
    {"writeAllRows", Kind::Flag, nullptr, nullptr, &S::writeAllRows},
    {"writeAllColumns", Kind::Flag, nullptr, nullptr, &S::writeAllColumns},
    {"checkColumnNames", Kind::Flag, nullptr, nullptr, &S::checkColumnNames},
    {"testCol", Kind::Text, &S::testCol},
    {"testValue", Kind::Text, &S::testValue},
    {"castChar", Kind::Number, nullptr, &S::castChar},
    {"castNumber", Kind::Number, nullptr, &S::castNumber},
    {"castFloat", Kind::Number, nullptr, &S::castFloat},
    {"outputScript", Kind::Flag, nullptr, nullptr, &S::outputScript},
    {"debug", Kind::Flag, nullptr, nullptr, &S::debug},
    {"flOptions", Kind::Text, &S::flOptions},
    {"statusName", Kind::Text, &S::statusName},
    {"fastLoadPath", Kind::Path, &S::fastLoadPath},
};

// The values the table's defaults are taken from (the member initialisers of the settings record).
const S &recordDefaults()
{
    // Password and Script have no initialiser in the record, so they are empty here;
    // defaultSettings() fills them in on its own copy.
    static const S defaults;
    return defaults;
}

// Only "&" and "<" are escaped in the long texts, "&" first; ">" stands as it is, except after "]]",
// where XML forbids it in text (a script holding "]]>" would otherwise make the graph unreadable). A
// carriage return becomes the character reference "&#13;": written raw, every XML reader would hand it
// back as a line feed (end-of-line normalisation), while a reference comes back as itself.
QString escapeLongText(QString text)
{
    // Each later step inserts an ampersand of its own. Were the ampersand step to run after them,
    // a "<" would end up as "&amp;lt;" and read back as "&lt;" instead of "<".
    return text.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1String("]]>"), QLatin1String("]]&gt;"))
        .replace(QLatin1Char('\r'), QLatin1String("&#13;"));
}

void writeChild(QTextStream &out, const char *tag, const QString &text)
{
    out << '<' << tag << ">\n" << escapeLongText(text) << "\n</" << tag << ">\n";
}

constexpr SettingsTable::Context context(const GlobalParameters *globalParameters)
{
    // Reading and writing take their context from here, so both work with the same password form.
    return {typeName, globalParameters, SettingsTable::PasswordForm::PlainWhenAsked};
}

// Must test the same conditions as writeChildren. When this returns false, writeSettings closes
// the element at once and never calls writeChildren, so a child tested only there would be lost on
// saving.
bool hasChildren(const S &s)
{
    return s.Script != defaultScriptTemplate() || !s.CreateTable.isEmpty() || !s.Columns.isEmpty()
           || !s.Definitions.isEmpty();
}

void writeChildren(QTextStream &out, const S &s, ToXMLStringTool &tool)
{
    // The default script is left out of the graph, and readSettings puts defaultScriptTemplate()
    // back when it finds no script. Such a graph therefore follows the template of the program
    // that opens it.
    if (s.Script != defaultScriptTemplate())
        writeChild(out, scriptElement, s.Script);
    if (!s.CreateTable.isEmpty())
        writeChild(out, createTableElement, s.CreateTable);
    if (!s.Columns.isEmpty()) {
        out << '<' << columnsElement << '>';
        toXML(s.Columns, out);
        out << "</" << columnsElement << ">\n";
    }
    if (!s.Definitions.isEmpty()) {
        out << '<' << definitionsElement << '>';
        for (const Def &d : s.Definitions) {
            // The len value is left without its closing quote: the type branch closes it before
            // starting t, and the last piece closes whichever value came last. A String column of
            // width 20 thus ends after len='20', any other type after its t value.
            out << '<' << defElement << ' ' << defName << "='" << tool.toXML(d.name) << "' " << defLen << "='" << d.len;
            if (d.t != Def::String)
                out << "' " << defType << "='" << d.t;
            out << "'/>";
        }
        out << "</" << definitionsElement << ">\n";
    }
}

} // namespace

std::span<const Attribute> writerAttributes()
{
    return attributeTable;
}

const char *attributeName(QString TeradataWriterSettings::*member)
{
    return SettingsTable::fieldName(writerAttributes(), member);
}

S defaultSettings()
{
    S settings = recordDefaults();
    settings.password = defaultPassword();
    settings.Script = defaultScriptTemplate();
    return settings;
}


void readSettings(const XMLNode &node, const GlobalParameters *globalParameters, S &settings, unsigned char &hasError)
{
    SettingsTable::readFields(node, writerAttributes(), defaultSettings(), settings, context(globalParameters),
                              hasError);
    // The stored path replaces the empty one in the settings themselves, so later code,
    // writeSettings included, cannot tell it from a path the graph held.
    if (settings.fastLoadPath.isEmpty())
        settings.fastLoadPath = storedFastLoadPath();

    settings.CreateTable = node.getChildNode(createTableElement).getText();
    settings.Script = node.getChildNode(scriptElement).getText();
    if (settings.Script.isEmpty())
        settings.Script = defaultScriptTemplate();
    settings.Columns = fromXMLSL(node.getChildNode(columnsElement));

    // The loop below appends, so definitions already in the passed record would otherwise stay in
    // front of those read.
    settings.Definitions.clear();
    const XMLNode definitions = node.getChildNode(definitionsElement);
    for (int i = 0; i < definitions.nChildNode(); ++i) {
        const XMLNode def = definitions.getChildNode(i);
        // Without a len the width is 1, and without a t the type is String, which is the case
        // writeChildren leaves out. Values are taken as they stand here; the width of a CHAR
        // column is checked when the run prepares its record columns.
        settings.Definitions.append(Def{xmltoa(def.getAttribute(defName)),
                                        xmltoi(def.getAttribute(defLen), defDefaultLen),
                                        xmltoi(def.getAttribute(defType), Def::String)});
    }
}

void writeSettings(QTextStream &out, const S &settings, const GlobalParameters *globalParameters)
{
    ToXMLStringTool tool;
    SettingsTable::writeFields(out, writerAttributes(), defaultSettings(), settings, context(globalParameters), tool);
    // The start tag is still open after the attributes: it ends with ">" when children follow,
    // else the element closes itself.
    if (hasChildren(settings)) {
        out << ">\n";
        writeChildren(out, settings, tool);
        out << "</" << typeName << ">\n";
    } else {
        out << "/>\n";
    }
    // Comes last because writeChildren still escapes the definition names through the same tool.
    tool.freeBuffer();
}

} // namespace TeradataXml

