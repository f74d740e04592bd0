#include "scdwizard.h"
#include "actionkit/settingstable.h"
#include "standins/ombrixcore/hostservices.h"
#include "scdgenerator.h"
#include "scdmessages.h"
#include "standins/ombrixcore/xmlnode.h"
#include <QTextStream>

namespace {

using S = SCDWizardSettings;
using SettingsTable::Kind;

// The settings in the order of the XML element. A setting is written only when it differs from the
// default record; the reader falls back on the same record. The numbers are written as they are (not a
// fixed '1'), so that any stored value reads back as it was.
constexpr SettingsTable::Field<S> fields[] = {
    {"jobType", Kind::Number, nullptr, &S::jobType},
    {"sourceType", Kind::Number, nullptr, &S::sourceType},
    {"assumption", Kind::Number, nullptr, &S::assumption},
    {"dbConnectionType", Kind::Number, nullptr, &S::dbConnectionType},
    {"ombrixFile", Kind::Text, &S::ombrixFile},
    {"gelFile", Kind::Text, &S::gelFile},
    {"dbKey", Kind::Text, &S::dbKey},
    {"dbTable", Kind::Text, &S::dbTable},
    {"SCDFrom", Kind::Text, &S::SCDFrom},
    {"SCDTo", Kind::Text, &S::SCDTo},
    {"SCDCurrent", Kind::Text, &S::SCDCurrent},
    {"SCDSeq", Kind::Text, &S::SCDSeq},
    {"SCDActive", Kind::Text, &S::SCDActive},
    {"odbcConnection", Kind::Text, &S::odbcConnection},
    {"oledbConnection", Kind::Text, &S::oledbConnection},
    {"oraConnectionString", Kind::Text, &S::oraConnectionString},
    {"oraUser", Kind::Text, &S::oraUser},
    {"oraPassword", Kind::Password, &S::oraPassword},
    {"pgHost", Kind::Text, &S::pgHost},
    {"pgPort", Kind::Text, &S::pgPort},
    {"pgDB", Kind::Text, &S::pgDB},
    {"pgLogin", Kind::Text, &S::pgLogin},
    {"pgPassword", Kind::Password, &S::pgPassword},
};

// Passwords are always written encrypted: this action has no plain-text option.
constexpr SettingsTable::Context context(const GlobalParameters *globalParameters)
{
    return {scdtext::typeName, globalParameters, SettingsTable::PasswordForm::Encrypted};
}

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

} // namespace

const char *textSettingName(QString SCDWizardSettings::*member)
{
    return SettingsTable::fieldName<S>(fields, member);
}

SCDWizard::SCDWizard(XMLNode node, GlobalParameters *globalParameters)
    : ActionItem(node, globalParameters)
{
    kindCode = 3;
    // A stored password that cannot be decrypted loads as an empty password, is logged and sets hasError,
    // as the TeradataWriter's does: the host then refuses the graph, and no save can lose the password.
    SettingsTable::readFields<S>(node, fields, defaultSettings(), settings, context(globalParameters), hasError);
    settings.Columns = fromXMLSL(node.getChildNode(scdtext::columnsChild));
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
    ToXMLStringTool escaper;
    SettingsTable::writeFields<S>(out, fields, defaultSettings(), settings, context(globalParameters), escaper);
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
