#include "teradata/fastload/fastloadpathsetting.h"
#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/hostgraph.h"
#include "standins/ombrixcore/mainui.h"
#include "passwords/passwordcipher.h"
#include "passwords/passwordmessages.h"
#include "teradata/teradatasettingsxml.h"
#include "teradata/teradatawriter.h"
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using TeradataXml::Attribute;
using TeradataXml::Kind;

QString saved(TeradataWriter &w)
{
    QString text;
    QTextStream out(&text);
    w.saveXML(out, QString());
    out.flush();
    return text;
}

// What the host writes before the action's own attributes.
QString hostPrefix(TeradataWriter &w)
{
    QString text;
    QTextStream out(&text);
    w.saveAI(out, QString(), TeradataXml::elementVersion);
    out.flush();
    return text;
}

// The part of the element that the action writes itself, after the host's start of the element.
QString ownPart(TeradataWriter &w)
{
    const QString all = saved(w);
    const QString prefix = hostPrefix(w);
    EXPECT_TRUE(all.startsWith(prefix)) << all;
    return all.mid(prefix.size());
}

std::unique_ptr<TeradataWriter> load(const QString &element, GlobalParameters *gp)
{
    QString error;
    const XMLNode node = XMLNode::parseString(element, &error);
    EXPECT_FALSE(node.isEmpty()) << error << "\n" << element;
    return std::make_unique<TeradataWriter>(node, gp);
}

std::unique_ptr<TeradataWriter> reloaded(TeradataWriter &w, GlobalParameters *gp)
{
    return load(saved(w), gp);
}

// An encrypted password value is replaced by "{encrypted:<clear text>}" after checking it decrypts.
QString withPasswordsDecrypted(QString text)
{
    static const QRegularExpression password(QStringLiteral(" password='([^']*)'(?! ep='0')"));
    QRegularExpressionMatch m = password.match(text);
    if (!m.hasMatch())
        return text;
    const QByteArray bytes = QByteArray::fromBase64(m.captured(1).toLatin1());
    QString clear;
    EXPECT_EQ(decryptPassword(bytes.constData(), qint32(bytes.size()), clear), PasswordDecrypted);
    return text.replace(m.capturedStart(1), m.capturedLength(1), QStringLiteral("{encrypted:%1}").arg(clear));
}

// Compares with a file of data/; with OMBRIX_UPDATE_GOLDEN set, rewrites the file instead.
void expectGolden(const QString &actual, const char *name)
{
    QFile file(QStringLiteral(OMBRIX_TEST_DATA_DIR "/%1").arg(QLatin1String(name)));
    if (qEnvironmentVariableIsSet("OMBRIX_UPDATE_GOLDEN")) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.fileName();
        file.write(actual.toUtf8());
        return;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName();
    EXPECT_EQ(actual, QString::fromUtf8(file.readAll())) << name;
}

void expectSameSettings(const TeradataWriterSettings &a, const TeradataWriterSettings &b)
{
    for (const Attribute &attr : TeradataXml::writerAttributes()) {
        SCOPED_TRACE(attr.name);
        switch (attr.kind) {
        case Kind::Text:
        case Kind::Password:
        case Kind::Path: EXPECT_EQ(a.*attr.text, b.*attr.text); break;
        case Kind::Number: EXPECT_EQ(a.*attr.number, b.*attr.number); break;
        case Kind::Flag: EXPECT_EQ(a.*attr.flag, b.*attr.flag); break;
        }
    }
    EXPECT_EQ(a.Script, b.Script);
    EXPECT_EQ(a.CreateTable, b.CreateTable);
    EXPECT_EQ(a.Columns, b.Columns);
    ASSERT_EQ(a.Definitions.size(), b.Definitions.size());
    for (qsizetype i = 0; i < a.Definitions.size(); ++i) {
        EXPECT_EQ(a.Definitions[i].name, b.Definitions[i].name);
        EXPECT_EQ(a.Definitions[i].len, b.Definitions[i].len);
        EXPECT_EQ(a.Definitions[i].t, b.Definitions[i].t);
    }
}

// Every setting away from its default, with texts that need escaping.
void setEveryField(TeradataWriterSettings &s)
{
    int n = 0;
    for (const Attribute &attr : TeradataXml::writerAttributes()) {
        ++n;
        switch (attr.kind) {
        case Kind::Text:
        case Kind::Path:
            s.*attr.text = QStringLiteral("%1 <&'\"> é\n%2").arg(QLatin1String(attr.name)).arg(n);
            break;
        case Kind::Password: s.*attr.text = QString::fromUtf8("pässwörd 'x' <&>"); break;
        case Kind::Number: s.*attr.number += n; break;
        case Kind::Flag: s.*attr.flag = !(s.*attr.flag); break;
        }
    }
    s.Script = QStringLiteral("sessions 2;\nlogon a/b,c; -- a & b < c > d 'e' \"f\"\nend loading;\n");
    s.CreateTable = QStringLiteral("CREATE TABLE t (a INTEGER, b CHAR(10)) -- x < y & z");
    s.Columns = {QStringLiteral("A"), QString(), QStringLiteral("<b>&'\"")};
    s.Definitions = {Def{QStringLiteral("A"), 4, Def::Integer}, Def{QStringLiteral("na'me<"), 12, Def::String}};
}

class TeradataSettingsXml : public ::testing::Test
{
protected:
    void SetUp() override
    {
        storeFastLoadPath(QString());
        MainUI::setLogSink([this](int level, const QString &text) { log.append({level, text}); });
    }
    void TearDown() override
    {
        MainUI::setLogSink({});
        storeFastLoadPath(QString());
    }
    QList<QPair<int, QString>> log;
};

TEST_F(TeradataSettingsXml, NewActionCarriesEveryDefault)
{
    TeradataWriter w(XMLNode::emptyNode(), nullptr);
    expectSameSettings(w.settings, TeradataXml::defaultSettings());
    EXPECT_EQ(w.settings.password, defaultPassword());
    EXPECT_EQ(w.settings.Script, defaultScriptTemplate());
    EXPECT_EQ(w.kindCode, 2);
    EXPECT_EQ(w.auxKindCode, 2);
    expectGolden(ownPart(w), "defaults.xml");
}

TEST_F(TeradataSettingsXml, DefaultScriptIsTheThirteenLinesOfTheTemplate)
{
    const QString &script = defaultScriptTemplate();
    EXPECT_EQ(script.count(QLatin1Char('\n')), 13);
    EXPECT_TRUE(script.endsWith(QLatin1String("logoff;\n")));
    EXPECT_TRUE(script.contains(QLatin1String(
        "begin loading <TableName> errorfiles <TableName>_Ombrix_error_1, <TableName>_Ombrix_error_2 NODROP "
        "INDICATORS;\n")));
}

struct GoldenCase
{
    const char *file;
    bool withParameters;
    bool plainPasswords;
};

TEST_F(TeradataSettingsXml, ElementsMatchGoldenFilesAndReadBack)
{
    const GoldenCase cases[] = {
        {"every_field_encrypted.xml", false, false},
        {"every_field_encrypted.xml", true, false},
        {"every_field_plain.xml", true, true},
    };
    for (const GoldenCase &c : cases) {
        SCOPED_TRACE(c.file);
        GlobalParameters gp;
        gp.plainPasswords = c.plainPasswords;
        GlobalParameters *parameters = c.withParameters ? &gp : nullptr;
        TeradataWriter w(XMLNode::emptyNode(), parameters);
        setEveryField(w.settings);
        // Under a fixed clock the stored password is the same bytes at every run, so the file is compared
        // as it is stored: a change of the stored form (key words, byte order, compression) shows here.
        setPasswordClock([] { return quint32(417); });
        const QString own = ownPart(w);
        setPasswordClock(nullptr);
        expectGolden(own, c.file);
        if (!c.plainPasswords)
            EXPECT_TRUE(withPasswordsDecrypted(own).contains(QString::fromUtf8(" password='{encrypted:pässwörd 'x' <&>}'")))
                << own;
        expectSameSettings(reloaded(w, parameters)->settings, w.settings);
        EXPECT_TRUE(log.isEmpty());
    }
}

TEST_F(TeradataSettingsXml, LongTextsEscapeOnlyAmpersandAndLessThan)
{
    TeradataWriter w(XMLNode::emptyNode(), nullptr);
    w.settings.Script = defaultScriptTemplate() + QStringLiteral("-- a & b < c > d 'e' \"f\"\n");
    w.settings.CreateTable = QStringLiteral("\nCREATE TABLE t (a INTEGER)\n");
    const QString own = ownPart(w);
    EXPECT_TRUE(own.contains(QLatin1String("-- a &amp; b &lt; c > d 'e' \"f\"\n\n</Script>\n"))) << own;
    EXPECT_TRUE(own.contains(QLatin1String("<CreateTable>\n\nCREATE TABLE t (a INTEGER)\n\n</CreateTable>\n")));
    EXPECT_TRUE(own.endsWith(QLatin1String("</TeradataWriter>\n")));
    expectSameSettings(reloaded(w, nullptr)->settings, w.settings);
}

TEST_F(TeradataSettingsXml, ACdataEndInAScriptStillReadsBack)
{
    TeradataWriter w(XMLNode::emptyNode(), nullptr);
    w.settings.Script = QStringLiteral("-- a[b[0]]>1\nlogoff;\n");
    EXPECT_TRUE(ownPart(w).contains(QLatin1String("a[b[0]]&gt;1")));
    expectSameSettings(reloaded(w, nullptr)->settings, w.settings);
}

TEST_F(TeradataSettingsXml, ScriptChildOnlyWhenTheScriptDiffers)
{
    TeradataWriter w(XMLNode::emptyNode(), nullptr);
    EXPECT_FALSE(saved(w).contains(QLatin1String("<Script>")));

    QString script = defaultScriptTemplate();
    script[0] = QLatin1Char('S');
    w.settings.Script = script;
    EXPECT_TRUE(saved(w).contains(QLatin1String("<Script>\nSessions")));
    EXPECT_EQ(reloaded(w, nullptr)->settings.Script, script);

    // An empty script, or an empty Script child, reads as the default template.
    w.settings.Script.clear();
    EXPECT_EQ(reloaded(w, nullptr)->settings.Script, defaultScriptTemplate());
}

TEST_F(TeradataSettingsXml, SingleSettingsAwayFromTheirDefault)
{
    struct Case
    {
        const char *what;
        void (*change)(TeradataWriterSettings &);
        const char *own;
    };
    const Case cases[] = {
        {"minSession 1", [](TeradataWriterSettings &s) { s.minSession = 1; }, " fastLoadPath=''/>\n"},
        {"minSession 2", [](TeradataWriterSettings &s) { s.minSession = 2; }, " minSession='2' fastLoadPath=''/>\n"},
        {"castChar 1", [](TeradataWriterSettings &s) { s.castChar = 1; }, " castChar='1' fastLoadPath=''/>\n"},
        {"castNumber 1", [](TeradataWriterSettings &s) { s.castNumber = 1; }, " castNumber='1' fastLoadPath=''/>\n"},
        {"negative number", [](TeradataWriterSettings &s) { s.maxSession = -3; },
         " maxSession='-3' fastLoadPath=''/>\n"},
        {"writeAllRows false", [](TeradataWriterSettings &s) { s.writeAllRows = false; },
         " writeAllRows='0' fastLoadPath=''/>\n"},
        {"debug", [](TeradataWriterSettings &s) { s.debug = true; }, " debug='1' fastLoadPath=''/>\n"},
        {"empty statusName", [](TeradataWriterSettings &s) { s.statusName.clear(); },
         " statusName='' fastLoadPath=''/>\n"},
        {"path", [](TeradataWriterSettings &s) { s.fastLoadPath = QStringLiteral("/opt/t d/fastload"); },
         " fastLoadPath='/opt/t d/fastload'/>\n"},
        {"columns only", [](TeradataWriterSettings &s) { s.Columns = {QStringLiteral("A")}; }, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TeradataWriter w(XMLNode::emptyNode(), nullptr);
        c.change(w.settings);
        if (c.own)
            EXPECT_EQ(ownPart(w), QLatin1String(c.own));
        else
            EXPECT_TRUE(ownPart(w).startsWith(QLatin1String(" fastLoadPath=''>\n<Columns>")));
        expectSameSettings(reloaded(w, nullptr)->settings, w.settings);
    }
}

TEST_F(TeradataSettingsXml, PasswordsEqualToTheDefaultOrEmpty)
{
    GlobalParameters flagClear;
    GlobalParameters flagSet;
    flagSet.plainPasswords = 1;
    for (GlobalParameters *gp : {static_cast<GlobalParameters *>(nullptr), &flagClear, &flagSet}) {
        TeradataWriter w(XMLNode::emptyNode(), gp);
        EXPECT_FALSE(saved(w).contains(QLatin1String("password=")));
        EXPECT_EQ(reloaded(w, gp)->settings.password, defaultPassword());

        w.settings.password.clear();
        EXPECT_TRUE(saved(w).contains(gp == &flagSet ? QLatin1String(" password='' ep='0'")
                                                     : QLatin1String(" password=''")));
        EXPECT_TRUE(reloaded(w, gp)->settings.password.isEmpty());
    }
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(TeradataSettingsXml, StoredPasswordFormsOfOlderAndMendedFiles)
{
    const QString encrypted = QString::fromLatin1(encryptPassword(QStringLiteral("secret")).toBase64());
    struct Case
    {
        const char *what;
        QString attributes;
        int parameters;   // 0 none, 1 plainPasswords clear, 2 plainPasswords set
        const char *password;
        bool damaged;
    };
    const Case cases[] = {
        {"encrypted, no parameters", QStringLiteral("password='%1'").arg(encrypted), 0, "secret", false},
        {"encrypted, flag clear", QStringLiteral("password='%1'").arg(encrypted), 1, "secret", false},
        {"encrypted, ep='1'", QStringLiteral("password='%1' ep='1'").arg(encrypted), 1, "secret", false},
        {"plain with ep='0', flag clear", QStringLiteral("password='secret' ep='0'"), 1, "secret", false},
        {"plain with ep='0', no parameters", QStringLiteral("password='secret' ep='0'"), 0, "secret", false},
        {"older plain file under the flag", QStringLiteral("password='secret'"), 2, "secret", false},
        {"older plain file, flag clear", QStringLiteral("password='secret'"), 1, "", true},
        {"damaged value", QStringLiteral("password='%1'").arg(encrypted.left(30)), 0, "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        GlobalParameters gp;
        gp.plainPasswords = c.parameters == 2;
        gp.graphFilePath = QStringLiteral("/graphs/load%2.ombrix");   // a "%2" in the path is logged as it stands
        const auto w = load(QStringLiteral("<TeradataWriter id='1' %1/>").arg(c.attributes), c.parameters ? &gp : nullptr);
        EXPECT_EQ(w->settings.password, QLatin1String(c.password));
        EXPECT_EQ(w->hasError, c.damaged ? 1 : 0);
        ASSERT_EQ(log.size(), c.damaged ? 1 : 0);
        if (c.damaged) {
            EXPECT_EQ(log[0].first, 1);
            EXPECT_TRUE(log[0].second.contains(c.parameters ? QLatin1String("/graphs/load%2.ombrix")
                                                            : QLatin1String(passwordtext::unnamedGraph)))
                << log[0].second;
            EXPECT_TRUE(log[0].second.contains(QLatin1String("line 1"))) << log[0].second;
            EXPECT_FALSE(log[0].second.contains(QLatin1String("secret")));
        }
    }
}

TEST_F(TeradataSettingsXml, DefinitionsReadTheirDefaultsAndAnyTag)
{
    const auto w = load(QStringLiteral("<TeradataWriter fastLoadPath=''><Definitions>"
                                       "<Def name='A'/><Def len='8' t='5'/><Other name='C' len='3'/>"
                                       "</Definitions></TeradataWriter>"),
                        nullptr);
    const QList<Def> &defs = w->settings.Definitions;
    ASSERT_EQ(defs.size(), 3);
    EXPECT_EQ(defs[0].name, QLatin1String("A"));
    EXPECT_EQ(defs[0].len, 1);
    EXPECT_EQ(defs[0].t, Def::String);
    EXPECT_TRUE(defs[1].name.isEmpty());
    EXPECT_EQ(defs[1].len, 8);
    EXPECT_EQ(defs[1].t, Def::Integer);
    EXPECT_EQ(defs[2].name, QLatin1String("C"));

    TeradataWriter written(XMLNode::emptyNode(), nullptr);
    written.settings.Definitions = {Def{QStringLiteral("A"), 4, Def::String}, Def{QStringLiteral("B"), 8, Def::BigInt}};
    EXPECT_TRUE(saved(written).contains(
        QLatin1String("<Definitions><Def name='A' len='4'/><Def name='B' len='8' t='6'/></Definitions>\n")));
}

TEST_F(TeradataSettingsXml, FastLoadPathFallsBackToTheUserSetting)
{
    EXPECT_TRUE(load(QStringLiteral("<TeradataWriter fastLoadPath=''/>"), nullptr)->settings.fastLoadPath.isEmpty());
    EXPECT_TRUE(load(QStringLiteral("<TeradataWriter/>"), nullptr)->settings.fastLoadPath.isEmpty());

    storeFastLoadPath(QStringLiteral("/usr/bin/fastload"));
    EXPECT_EQ(load(QStringLiteral("<TeradataWriter/>"), nullptr)->settings.fastLoadPath,
              QLatin1String("/usr/bin/fastload"));
    EXPECT_EQ(load(QStringLiteral("<TeradataWriter fastLoadPath=''/>"), nullptr)->settings.fastLoadPath,
              QLatin1String("/usr/bin/fastload"));
    EXPECT_EQ(load(QStringLiteral("<TeradataWriter fastLoadPath='/graph/own'/>"), nullptr)->settings.fastLoadPath,
              QLatin1String("/graph/own"));
}

TEST_F(TeradataSettingsXml, UnreadableNumbersAndFlagsKeepTheirDefaults)
{
    const auto w = load(QStringLiteral("<TeradataWriter minSession='two' maxSession='' debug='maybe'/>"), nullptr);
    EXPECT_EQ(w->settings.minSession, 1);
    EXPECT_EQ(w->settings.maxSession, 0);
    EXPECT_FALSE(w->settings.debug);
}

} // namespace

// A graph file is never made unreadable: a setting holding a character XML 1.0 cannot carry refuses the
// save, naming the action and the setting, and the file on disk stays as it was; a carriage return in
// the long texts comes back as a carriage return.
TEST(TeradataWriterGraphFile, SaveRefusesTextsAFileCannotCarryAndKeepsCarriageReturns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("g.ombrix"));
    const HostGraph::PrototypeLookup lookup = [](const QString &tag) -> ActionItem * {
        static TeradataWriter prototype(XMLNode::emptyNode(), nullptr);
        return tag == QLatin1String("TeradataWriter") ? &prototype : nullptr;
    };
    struct Case
    {
        const char *setting;
        std::function<void(TeradataWriterSettings &, const QString &)> put;
        QString bad;
        const char *code;
    };
    const QString nul(QChar(u'\0'));
    const Case cases[] = {
        {"Script", [](auto &s, const QString &b) { s.Script += b; }, QString(QChar(u'\x01')), "0001"},
        {"CreateTable", [](auto &s, const QString &b) { s.CreateTable = QStringLiteral("CREATE TABLE t") + b; },
         QString(QChar(u'\x0B')), "000B"},
        {"tableName", [](auto &s, const QString &b) { s.tableName = b + QStringLiteral("x"); }, QString(QChar(u'\x1F')), "001F"},
        {"testValue", [](auto &s, const QString &b) { s.testValue = b; }, QString(QChar(u'\xFFFE')), "FFFE"},
        {"flOptions", [](auto &s, const QString &b) { s.flOptions = QStringLiteral("a") + b; }, QString(QChar(u'\xD800')), "D800"},
        {"name", [](auto &s, const QString &b) { s.Definitions = {Def{QStringLiteral("c") + b, 3, 0}}; }, nul, "0000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        HostGraph graph;
        graph.appendAction(new TeradataWriter(XMLNode::emptyNode(), &graph.globalParameters()));
        auto &w = static_cast<TeradataWriter &>(*graph.action(0));
        w.settings.tableName = QStringLiteral("before");
        QString error;
        ASSERT_FALSE(graph.saveFile(path, &error)) << error;
        QFile before(path);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        const QByteArray old = before.readAll();
        before.close();

        c.put(w.settings, c.bad);
        EXPECT_TRUE(graph.saveFile(path, &error));
        EXPECT_EQ(error, QStringLiteral("Cannot save the graph: the setting '%1' of action TeradataWriter %2 holds the "
                                        "character U+%3, which a graph file cannot carry (it could not be opened "
                                        "again). Remove it from that setting and save again; the file was not changed.")
                             .arg(QLatin1String(c.setting))
                             .arg(w.getIdx())
                             .arg(QLatin1String(c.code)));
        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), old);
    }

    // CR, CR LF and LF in the long texts come back exactly.
    HostGraph graph;
    graph.appendAction(new TeradataWriter(XMLNode::emptyNode(), &graph.globalParameters()));
    auto &w = static_cast<TeradataWriter &>(*graph.action(0));
    w.settings.Script = QStringLiteral("sessions 1;\r\nlogon a/b,c;\rend loading;\nlogoff;\r");
    w.settings.CreateTable = QStringLiteral("CREATE TABLE t (\r\n a INTEGER\r)");
    QString error;
    ASSERT_FALSE(graph.saveFile(path, &error)) << error;
    HostGraph again;
    ASSERT_FALSE(again.load(path, lookup, &error)) << error;
    const auto &back = static_cast<TeradataWriter &>(*again.action(0));
    EXPECT_EQ(back.settings.Script, w.settings.Script);
    EXPECT_EQ(back.settings.CreateTable, w.settings.CreateTable);
}
