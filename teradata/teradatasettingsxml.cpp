// Reading (the constructor) and writing (saveXML) of the TeradataWriter element.
#include "fastloadpathsetting.h"
#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/mainui.h"
#include "passwords/passwordcipher.h"
#include "teradatasettingsxml.h"
#include "teradatawriter.h"
#include "teradata/window/sharedmemorywindow.h"   // the window member's type must be complete where the action is made
#include <QTextStream>

namespace TeradataXml {
namespace {

using S = TeradataWriterSettings;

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
    static const S defaults;
    return defaults;
}

// Only "&" and "<" are escaped in the long texts, "&" first; ">" stands as it is, except after "]]",
// where XML forbids it in text (a script holding "]]>" would otherwise make the graph unreadable). A
// carriage return becomes the character reference "&#13;": written raw, every XML reader would hand it
// back as a line feed (end-of-line normalisation), while a reference comes back as itself.
QString escapeLongText(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1String("]]>"), QLatin1String("]]&gt;"))
        .replace(QLatin1Char('\r'), QLatin1String("&#13;"));
}

void writeChild(QTextStream &out, const char *tag, const QString &text)
{
    out << '<' << tag << ">\n" << escapeLongText(text) << "\n</" << tag << ">\n";
}

bool hasChildren(const S &s)
{
    return s.Script != defaultScriptTemplate() || !s.CreateTable.isEmpty() || !s.Columns.isEmpty()
           || !s.Definitions.isEmpty();
}

void writeChildren(QTextStream &out, const S &s, ToXMLStringTool &tool)
{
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
            out << '<' << defElement << ' ' << defName << "='" << tool.toXML(d.name) << "' " << defLen << "='" << d.len;
            if (d.t != Def::String)
                out << "' " << defType << "='" << d.t;
            out << "'/>";
        }
        out << "</" << definitionsElement << ">\n";
    }
}

// The password an element's attribute holds. ep='0' marks a password written in clear; without it, a
// graph saved with plainPasswords set holds clear text too (files of earlier versions), and every other
// value is the encrypted form. A value that cannot be decrypted gives an empty password, is logged and
// sets hasError.
QString storedPassword(const XMLNode &node, const QString &value, const GlobalParameters *gp,
                       unsigned char &hasError)
{
    if (!xmltob(node.getAttribute(encryptedAttribute), true) || (gp && gp->plainPasswords))
        return value;
    const QByteArray bytes = XMLParserBase64Tool().decode(value);
    QString password;
    if (const quint8 code = decryptPassword(bytes.constData(), qint32(bytes.size()), password)) {
        hasError = 1;
        const QString file =
            gp && !gp->graphFilePath.isEmpty() ? gp->graphFilePath : QString::fromLatin1(unnamedGraph);
        // One pass, so that a "%2" or "%3" inside the file path is logged as it stands.
        MainUI::addLog(MainUI::Error, QString::fromLatin1(undecryptablePassword)
                                          .arg(file, QString::number(node.lineNumber()), passwordCodeText(code)));
    }
    return password;
}

} // namespace

std::span<const Attribute> writerAttributes()
{
    return attributeTable;
}

const char *attributeName(QString TeradataWriterSettings::*member)
{
    for (const Attribute &a : attributeTable)
        if (a.text && a.text == member)
            return a.name;
    return nullptr;
}

TeradataWriterSettings defaultSettings()
{
    S settings = recordDefaults();
    settings.password = defaultPassword();
    settings.Script = defaultScriptTemplate();
    return settings;
}

} // namespace TeradataXml

using namespace TeradataXml;

const QString &defaultScriptTemplate()
{
    static const QString script = QStringLiteral(
        "sessions <MaxSession> <MinSession>;\n"
        "logon <TDPID>/<Login>,<Password>;\n"
        "<Notify>\n"
        "DROP TABLE <TableName>_Ombrix_error_1;\n"
        "DROP TABLE <TableName>_Ombrix_error_2;\n"
        "DROP TABLE <TableName>;\n"
        "<CreateTable>\n"
        "set record formatted trim trailing;\n"
        "<Defines>\n"
        "begin loading <TableName> errorfiles <TableName>_Ombrix_error_1, <TableName>_Ombrix_error_2 NODROP "
        "INDICATORS;\n"
        "<Insert>\n"
        "end loading;\n"
        "logoff;\n");
    return script;
}

TeradataWriter::TeradataWriter(XMLNode node, GlobalParameters *globalParameters)
    : ActionItem(node, globalParameters)
{
    kindCode = 2;
    auxKindCode = 2;
    const S &defaults = recordDefaults();

    for (const Attribute &a : writerAttributes()) {
        const QString *value = node.getAttribute(a.name);
        switch (a.kind) {
        case Kind::Text:
        case Kind::Path:
            settings.*a.text = xmltoa(value, defaults.*a.text);
            break;
        case Kind::Number:
            settings.*a.number = xmltoi(value, defaults.*a.number);
            break;
        case Kind::Flag:
            settings.*a.flag = xmltob(value, defaults.*a.flag);
            break;
        case Kind::Password:
            settings.*a.text = value ? storedPassword(node, *value, globalParameters, hasError) : defaultPassword();
            break;
        }
    }
    if (settings.fastLoadPath.isEmpty())
        settings.fastLoadPath = storedFastLoadPath();

    settings.CreateTable = node.getChildNode(createTableElement).getText();
    settings.Script = node.getChildNode(scriptElement).getText();
    if (settings.Script.isEmpty())
        settings.Script = defaultScriptTemplate();
    settings.Columns = fromXMLSL(node.getChildNode(columnsElement));

    const XMLNode definitions = node.getChildNode(definitionsElement);
    for (int i = 0; i < definitions.nChildNode(); ++i) {
        const XMLNode def = definitions.getChildNode(i);
        settings.Definitions.append(Def{xmltoa(def.getAttribute(defName)),
                                        xmltoi(def.getAttribute(defLen), defDefaultLen),
                                        xmltoi(def.getAttribute(defType), Def::String)});
    }
}

void TeradataWriter::saveXML(QTextStream &out, const QString &hostText)
{
    saveAI(out, hostText, elementVersion);
    const S &defaults = recordDefaults();
    ToXMLStringTool tool;
    auto open = [&out](const Attribute &a) -> QTextStream & { return out << ' ' << a.name << "='"; };

    for (const Attribute &a : writerAttributes()) {
        switch (a.kind) {
        case Kind::Text:
            if (settings.*a.text != defaults.*a.text)
                open(a) << tool.toXML(settings.*a.text) << '\'';
            break;
        case Kind::Path:
            open(a) << tool.toXML(settings.*a.text) << '\'';
            break;
        case Kind::Number:
            if (settings.*a.number != defaults.*a.number)
                open(a) << settings.*a.number << '\'';
            break;
        case Kind::Flag:
            if (settings.*a.flag != defaults.*a.flag)
                open(a) << (settings.*a.flag ? '1' : '0') << '\'';
            break;
        case Kind::Password:
            if (settings.*a.text == defaultPassword())
                break;
            // Without GlobalParameters there is no plainPasswords flag asking for clear text: encrypt.
            if (globalParameters && globalParameters->plainPasswords)
                open(a) << tool.toXML(settings.*a.text) << '\'' << plainPasswordFragment;
            else
                open(a) << XMLParserBase64Tool::encode(encryptPassword(settings.*a.text)) << '\'';
            break;
        }
    }

    if (hasChildren(settings)) {
        out << ">\n";
        writeChildren(out, settings, tool);
        out << "</" << typeName() << ">\n";
    } else {
        out << "/>\n";
    }
    tool.freeBuffer();
}
