// SCDWizard: defaults, the XML element it writes, reading it back, identity operations.
#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/mainui.h"
#include "passwords/passwordcipher.h"
#include "scd/scdwizard.h"
#include "standins/ombrixcore/xmlnode.h"
#include <QRegularExpression>
#include <QTextStream>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The element as the host writes it: the host's start tag, then the action's part.
QString saved(SCDWizard &action)
{
    QString xml;
    QTextStream out(&xml);
    action.saveXML(out, QString());
    out.flush();
    return xml;
}

// What the host's start tag looks like for this action (written by the host, not by the action).
QString hostStartTag(SCDWizard &action)
{
    QString xml;
    QTextStream out(&xml);
    action.saveAI(out, QString(), 4.02);
    out.flush();
    return xml;
}

std::unique_ptr<SCDWizard> reloaded(SCDWizard &action)
{
    QString error;
    const XMLNode node = XMLNode::parseString(saved(action), &error);
    EXPECT_FALSE(node.isEmpty()) << error.toStdString() << "\n" << saved(action).toStdString();
    return std::make_unique<SCDWizard>(node, nullptr);
}

// Every field away from its default (texts carry markup characters and non-ASCII letters).
SCDWizardSettings nonDefaultSettings()
{
    SCDWizardSettings s;
    s.jobType = 1;
    s.sourceType = 2;
    s.assumption = 4;
    s.dbConnectionType = 3;
    s.ombrixFile = QStringLiteral("${OUT}/graph & 'copy'.ombrix");
    s.gelFile = QStringLiteral("C:\\data\\source <new>.gel");
    s.dbKey = QStringLiteral("ID");
    s.dbTable = QStringLiteral("dim_client\"s");
    s.SCDFrom = QStringLiteral("from_d");
    s.SCDTo = QStringLiteral("to_d");
    s.SCDCurrent = QStringLiteral("is_current");
    s.SCDSeq = QStringLiteral("seq_nr");
    s.SCDActive = QStringLiteral("actif_é");
    s.odbcConnection = QStringLiteral("warehouse");
    s.oledbConnection = QStringLiteral("ole&link");
    s.oraConnectionString = QStringLiteral("//db:1521/ORCL");
    s.oraUser = QStringLiteral("scott");
    s.oraPassword = QStringLiteral("tiger'<&>");
    s.pgHost = QStringLiteral("db.local");
    s.pgPort = QString();
    s.pgDB = QStringLiteral("dwh");
    s.pgLogin = QStringLiteral("pg");
    s.pgPassword = QStringLiteral("mot de passe ü");
    s.Columns = {QStringLiteral("A"), QStringLiteral("B<&'>"), QString(), QStringLiteral("línea\nsiguiente")};
    return s;
}

} // namespace

TEST(SCDWizardSettings, NewActionHasDefaultsAndWritesOnlyTheHostTag)
{
    SCDWizard action(XMLNode::emptyNode(), nullptr);
    EXPECT_EQ(action.settings, SCDWizardSettings());
    EXPECT_EQ(action.settings.ombrixFile, QStringLiteral(":/run_scd_update.ombrix"));
    EXPECT_EQ(action.settings.dbKey, QStringLiteral("id"));
    EXPECT_EQ(action.settings.SCDFrom, QStringLiteral("SCD_FROM_DATE"));
    EXPECT_EQ(action.settings.SCDTo, QStringLiteral("SCD_TO_DATE"));
    EXPECT_EQ(action.settings.SCDCurrent, QStringLiteral("SCD_CURRENT"));
    EXPECT_EQ(action.settings.SCDSeq, QStringLiteral("SCD_SEQ"));
    EXPECT_EQ(action.settings.SCDActive, QStringLiteral("SCD_ACTIVE"));
    EXPECT_EQ(action.settings.pgHost, QStringLiteral("localhost"));
    EXPECT_EQ(action.settings.pgPort, QStringLiteral("5432"));
    EXPECT_EQ(action.settings.pgDB, QStringLiteral("postgres"));
    EXPECT_EQ(action.kindCode, 3);
    EXPECT_EQ(saved(action), hostStartTag(action) + QStringLiteral("/>\n"));
}

TEST(SCDWizardSettings, RoundTripKeepsEveryFieldAwayFromItsDefault)
{
    SCDWizard action(XMLNode::emptyNode(), nullptr);
    action.settings = nonDefaultSettings();
    const QString xml = saved(action);
    // Attributes in the element's fixed order, the list child last.
    const QStringList order = {"jobType", "sourceType", "assumption", "dbConnectionType", "ombrixFile", "gelFile",
                               "dbKey", "dbTable", "SCDFrom", "SCDTo", "SCDCurrent", "SCDSeq", "SCDActive",
                               "odbcConnection", "oledbConnection", "oraConnectionString", "oraUser",
                               "oraPassword", "pgHost", "pgPort", "pgDB", "pgLogin", "pgPassword"};
    qsizetype at = 0;
    for (const QString &name : order) {
        const qsizetype next = xml.indexOf(u' ' + name + QStringLiteral("='"), at);
        ASSERT_GT(next, at) << name.toStdString();
        at = next;
    }
    EXPECT_TRUE(xml.endsWith(QStringLiteral("</Columns>\n</SCDWizard>\n"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("'>\n\t<Columns>")));
    EXPECT_TRUE(xml.contains(QStringLiteral(" pgPort=''")));   // empty, but not the default

    const auto copy = reloaded(action);
    EXPECT_EQ(copy->settings, action.settings);
    EXPECT_EQ(copy->settings.pgPort, QString());
}

TEST(SCDWizardSettings, ComparisonWithDefaultsIsExact)
{
    SCDWizard action(XMLNode::emptyNode(), nullptr);
    action.settings.dbKey = QStringLiteral("ID");
    EXPECT_TRUE(saved(action).contains(QStringLiteral(" dbKey='ID'")));
    action.settings.dbKey = QStringLiteral("id");
    EXPECT_FALSE(saved(action).contains(QStringLiteral("dbKey")));
    action.settings.jobType = 1;
    EXPECT_TRUE(saved(action).contains(QStringLiteral(" jobType='1'")));
}

TEST(SCDWizardSettings, MarkupCharactersAreEscapedAndReadBack)
{
    SCDWizard action(XMLNode::emptyNode(), nullptr);
    action.settings.dbTable = QStringLiteral("a<b&c'd");
    const QString xml = saved(action);
    EXPECT_TRUE(xml.contains(QStringLiteral(" dbTable='a&lt;b&amp;c&apos;d'"))) << xml.toStdString();
    EXPECT_EQ(reloaded(action)->settings.dbTable, QStringLiteral("a<b&c'd"));
}

TEST(SCDWizardSettings, PasswordsAreNeverWrittenInClear)
{
    SCDWizard action(XMLNode::emptyNode(), nullptr);
    action.settings.oraPassword = QStringLiteral("oracleSecret");
    action.settings.pgPassword = QStringLiteral("pgSecret");
    const QString xml = saved(action);
    EXPECT_FALSE(xml.contains(QStringLiteral("Secret")));
    for (const char *attribute : {"oraPassword", "pgPassword"}) {
        const QRegularExpression re(QStringLiteral(" %1='([A-Za-z0-9+/=]+)'").arg(QLatin1String(attribute)));
        const QRegularExpressionMatch m = re.match(xml);
        ASSERT_TRUE(m.hasMatch()) << attribute;
        const QByteArray bytes = QByteArray::fromBase64(m.captured(1).toLatin1());
        QString text;
        EXPECT_EQ(decryptPassword(bytes.constData(), qint32(bytes.size()), text), 0);
        EXPECT_EQ(text, QString::fromLatin1(attribute) == QLatin1String("oraPassword") ? "oracleSecret" : "pgSecret");
    }
    // An empty password writes no attribute.
    action.settings.oraPassword.clear();
    EXPECT_FALSE(saved(action).contains(QStringLiteral("oraPassword")));
}

// A stored password that cannot be decrypted is refused as the TeradataWriter's is: logged at level 1
// (naming the file, the line and the attribute, never the value), empty, and hasError set so that the
// host refuses the graph instead of losing the password at the next save.
TEST(SCDWizardSettings, UndecryptablePasswordIsRefused)
{
    QStringList errors;
    MainUI::setLogSink([&](int level, const QString &text) {
        if (level == MainUI::Error)
            errors << text;
    });
    GlobalParameters gp;
    gp.graphFilePath = QStringLiteral("/graphs/scd.ombrix");
    struct Case
    {
        const char *value;
        bool refused;
    };
    const Case cases[] = {
        {"not base64 at all!", true},
        {"c2VjcmV0IGluIGNsZWFyIGJ1dCBsb25nIGVub3VnaA==", true},
        {"AAAA", false},   // fewer than 4 bytes: an empty password by definition
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        errors.clear();
        const QString xml = QStringLiteral("<SCDWizard id='1' oraPassword='%1'/>").arg(QLatin1String(c.value));
        SCDWizard action(XMLNode::parseString(xml), &gp);
        EXPECT_EQ(action.settings.oraPassword, QString());
        EXPECT_EQ(bool(action.hasError), c.refused);
        if (c.refused) {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].startsWith(QStringLiteral(
                "SCDWizard: the stored oraPassword of the element at line 1 of /graphs/scd.ombrix cannot be decrypted (")))
                << errors[0].toStdString();
            EXPECT_FALSE(errors[0].contains(QLatin1String(c.value)));
        } else {
            EXPECT_TRUE(errors.isEmpty());
        }
    }
    // A value that decrypts loads as it was stored.
    errors.clear();
    const QString good = QString::fromLatin1(encryptPassword(QStringLiteral("pg secret")).toBase64());
    SCDWizard action(XMLNode::parseString(QStringLiteral("<SCDWizard id='1' pgPassword='%1'/>").arg(good)), &gp);
    EXPECT_EQ(action.settings.pgPassword, QStringLiteral("pg secret"));
    EXPECT_FALSE(action.hasError);
    EXPECT_TRUE(errors.isEmpty());
    MainUI::setLogSink({});
}

TEST(SCDWizardSettings, OutOfRangeNumbersAreKept)
{
    SCDWizard action(XMLNode::parseString(QStringLiteral(
                         "<SCDWizard id='1' jobType='7' sourceType='-1' assumption='9' dbConnectionType='12'/>")),
                     nullptr);
    EXPECT_EQ(action.settings.jobType, 7);
    EXPECT_EQ(action.settings.sourceType, -1);
    EXPECT_EQ(action.settings.assumption, 9);
    EXPECT_EQ(action.settings.dbConnectionType, 12);
    EXPECT_EQ(reloaded(action)->settings, action.settings);
}

TEST(SCDWizardSettings, ColumnsCloseTheElementWithTheListChild)
{
    SCDWizard action(XMLNode::emptyNode(), nullptr);
    action.settings.Columns = {QStringLiteral("A"), QStringLiteral("B")};
    const QString xml = saved(action);
    const QString tag = hostStartTag(action);
    ASSERT_TRUE(xml.startsWith(tag + QStringLiteral(">\n\t<Columns>"))) << xml.toStdString();
    EXPECT_TRUE(xml.endsWith(QStringLiteral("</Columns>\n</SCDWizard>\n")));
    EXPECT_EQ(reloaded(action)->settings.Columns, action.settings.Columns);
}

TEST(SCDWizardIdentity, NamesTextsAndRunOperations)
{
    SCDWizard action(XMLNode::emptyNode(), nullptr);
    EXPECT_STREQ(action.typeName(), "SCDWizard");
    EXPECT_EQ(action.getDescription(), QStringLiteral("Create an Ombrix Graph that uploads SCD data into a DataBase"));
    EXPECT_EQ(action.getCategories(), QStringList{QStringLiteral("390_Data Engineering")});
    const QStringList keywords = {"out",  "database", "sql",   "export",   "output",    "insert",      "update",
                                  "rows", "scd",      "slowly", "changing", "dimension", "engineering", "cdc"};
    EXPECT_EQ(action.getKeywords(), keywords);
    EXPECT_EQ(action.getKeywords(), keywords);
    EXPECT_FALSE(action.prepareRun());
    EXPECT_EQ(action.close(), 0);
    EXPECT_EQ(action.close(), 0);
    EXPECT_EQ(action.runFunction, nullptr);
    action.setRunFunction();
    EXPECT_NE(action.runFunction, nullptr);

    const std::unique_ptr<ActionItem> other(action.newInstance(
        XMLNode::parseString(QStringLiteral("<SCDWizard id='4' dbTable='t' jobType='1'/>")), nullptr));
    auto *wizard = dynamic_cast<SCDWizard *>(other.get());
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->settings.dbTable, QStringLiteral("t"));
    EXPECT_EQ(wizard->settings.jobType, 1);
    EXPECT_EQ(wizard->getIdx(), 4);
}

namespace {
SCDWizard *panelAction = nullptr;
UpdateClassWidget *recordingFactory(QWidget *, SCDWizard *action)
{
    panelAction = action;
    return nullptr;
}
} // namespace

TEST(SCDWizardIdentity, PanelComesFromTheRegisteredFactory)
{
    SCDWizard action(XMLNode::emptyNode(), nullptr);
    EXPECT_EQ(action.createInterface(nullptr), nullptr);
    EXPECT_EQ(panelAction, nullptr);
    SCDWizard::setPanelFactory(&recordingFactory);
    (void)action.createInterface(nullptr);
    EXPECT_EQ(panelAction, &action);
    SCDWizard::setPanelFactory(nullptr);
    panelAction = nullptr;
}
