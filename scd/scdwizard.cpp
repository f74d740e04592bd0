#include "scdwizard.h"
#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/hostservices.h"
#include "standins/ombrixcore/mainui.h"
#include "passwords/passwordcipher.h"
#include "scdgenerator.h"
#include "scdmessages.h"
#include "standins/ombrixcore/xmlnode.h"
#include <QTextStream>

namespace {

// The settings in the order of the XML element. A setting is written only when it differs from the
// default record; the reader falls back on the same record.
struct IntField
{
    const char *name;
    int SCDWizardSettings::*member;
};
struct TextField
{
    const char *name;
    QString SCDWizardSettings::*member;
    bool password;
};

constexpr IntField intFields[] = {
    {"jobType", &SCDWizardSettings::jobType},
    {"sourceType", &SCDWizardSettings::sourceType},
    {"assumption", &SCDWizardSettings::assumption},
    {"dbConnectionType", &SCDWizardSettings::dbConnectionType},
};
constexpr TextField textFields[] = {
    {"ombrixFile", &SCDWizardSettings::ombrixFile, false},
    {"gelFile", &SCDWizardSettings::gelFile, false},
    {"dbKey", &SCDWizardSettings::dbKey, false},
    {"dbTable", &SCDWizardSettings::dbTable, false},
    {"SCDFrom", &SCDWizardSettings::SCDFrom, false},
    {"SCDTo", &SCDWizardSettings::SCDTo, false},
    {"SCDCurrent", &SCDWizardSettings::SCDCurrent, false},
    {"SCDSeq", &SCDWizardSettings::SCDSeq, false},
    {"SCDActive", &SCDWizardSettings::SCDActive, false},
    {"odbcConnection", &SCDWizardSettings::odbcConnection, false},
    {"oledbConnection", &SCDWizardSettings::oledbConnection, false},
    {"oraConnectionString", &SCDWizardSettings::oraConnectionString, false},
    {"oraUser", &SCDWizardSettings::oraUser, false},
    {"oraPassword", &SCDWizardSettings::oraPassword, true},
    {"pgHost", &SCDWizardSettings::pgHost, false},
    {"pgPort", &SCDWizardSettings::pgPort, false},
    {"pgDB", &SCDWizardSettings::pgDB, false},
    {"pgLogin", &SCDWizardSettings::pgLogin, false},
    {"pgPassword", &SCDWizardSettings::pgPassword, true},
};

const SCDWizardSettings &defaultSettings()
{
    static const SCDWizardSettings defaults;
    return defaults;
}

SCDWizard::PanelFactory &panelFactory()
{
    static SCDWizard::PanelFactory factory = nullptr;
    return factory;
}

void readSettings(const XMLNode &node, SCDWizardSettings &s, const GlobalParameters *gp, unsigned char &hasError)
{
    const SCDWizardSettings &d = defaultSettings();
    for (const IntField &f : intFields)
        s.*f.member = xmltoi(node.getAttribute(f.name), d.*f.member);
    for (const TextField &f : textFields) {
        const QString *attribute = node.getAttribute(f.name);
        if (!f.password) {
            s.*f.member = xmltoa(attribute, d.*f.member);
            continue;
        }
        // A value that cannot be decrypted loads as an empty password, is logged and sets hasError, as the
        // TeradataWriter's does: the host then refuses the graph, and no save can lose the password.
        QString password;
        if (attribute && !attribute->isEmpty()) {
            XMLParserBase64Tool base64;
            const QByteArray bytes = base64.decode(*attribute);
            if (const quint8 code = decryptPassword(bytes.constData(), qint32(bytes.size()), password)) {
                hasError = 1;
                const QString file = gp && !gp->graphFilePath.isEmpty() ? gp->graphFilePath
                                                                        : QString::fromLatin1(scdtext::unnamedGraph);
                // One pass, so that a "%2" inside the file path is logged as it stands.
                MainUI::addLog(MainUI::Error, QString::fromLatin1(scdtext::undecryptablePassword)
                                                  .arg(file, QString::number(node.lineNumber()),
                                                       QLatin1String(f.name), passwordCodeText(code)));
            }
        }
        s.*f.member = password;
    }
    s.Columns = fromXMLSL(node.getChildNode(scdtext::columnsChild));
}

} // namespace

const char *textSettingName(QString SCDWizardSettings::*member)
{
    for (const TextField &f : textFields)
        if (f.member == member)
            return f.name;
    return nullptr;
}

SCDWizard::SCDWizard(XMLNode node, GlobalParameters *globalParameters)
    : ActionItem(node, globalParameters)
{
    kindCode = 3;
    readSettings(node, settings, globalParameters, hasError);
}

SCDWizard::~SCDWizard() = default;

const char *SCDWizard::typeName() const
{
    return scdtext::typeName;
}

void SCDWizard::setPanelFactory(PanelFactory factory)
{
    panelFactory() = factory;
}

UpdateClassWidget *SCDWizard::createInterface(QWidget *parent)
{
    PanelFactory factory = panelFactory();
    return factory ? factory(parent, this) : nullptr;
}

QPixmap *SCDWizard::getIcon(double size)
{
    static SVGIconCache cache;
    return cache.render(size, QString::fromLatin1(scdtext::iconResource));
}

QString SCDWizard::getDescription() const
{
    return QString::fromLatin1(scdtext::description);
}

void SCDWizard::openHelpPage()
{
    openHelp(QString(QLatin1String("")), QString());
}

QStringList SCDWizard::getCategories() const
{
    return {QString::fromLatin1(scdtext::category)};
}

QStringList SCDWizard::getKeywords() const
{
    static const QStringList keywords = [] {
        QStringList list;
        for (const char *k : scdtext::keywords)
            list << QString::fromLatin1(k);
        return list;
    }();
    return keywords;
}

void SCDWizard::saveXML(QTextStream &out, const QString &hostText)
{
    saveAI(out, hostText, scdtext::xmlVersion);
    const SCDWizardSettings &d = defaultSettings();
    // The number itself is written (not a fixed '1'), so that any stored value reads back as it was.
    for (const IntField &f : intFields) {
        if (settings.*f.member != d.*f.member)
            out << ' ' << f.name << "='" << settings.*f.member << '\'';
    }
    ToXMLStringTool escaper;
    for (const TextField &f : textFields) {
        const QString &value = settings.*f.member;
        if (value == d.*f.member)
            continue;
        out << ' ' << f.name << "='";
        if (f.password)
            out << QString::fromLatin1(encryptPassword(value).toBase64());
        else
            out << escaper.toXML(value);
        out << '\'';
    }
    if (settings.Columns.isEmpty()) {
        out << scdtext::closeEmptyElement;
    } else {
        out << scdtext::openColumns;
        toXML(settings.Columns, out);
        out << scdtext::closeColumns;
    }
    escaper.freeBuffer();
}

bool SCDWizard::prepareRun()
{
    return false;
}

int SCDWizard::close()
{
    (void)ActionItem::close();
    return false;
}

void SCDWizard::setRunFunction()
{
    runFunction = &generateSCDGraph;
}

ActionItem *SCDWizard::newInstance(XMLNode node, GlobalParameters *globalParameters)
{
    return new SCDWizard(node, globalParameters);
}
