// The action base and the host's graph document.
#include "standins/ombrixcore/actionitem.h"
#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/hostgraph.h"
#include "standins/ombrixcore/onerow.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>
#include <map>

namespace {

// A plug-in-like action: one setting, written and read the way the plug-in's actions do it.
class NoteAction : public ActionItem
{
public:
    NoteAction(XMLNode node, GlobalParameters *gp) : ActionItem(node, gp)
    {
        note = xmltoa(node.getAttribute("note"), QStringLiteral("none"));
        text = node.getChildNode("Text").getText();
        // Stands for a setting the action cannot take as written (it logs why and flags the error).
        if (note == QLatin1String("broken"))
            hasError = 1;
    }
    const char *typeName() const override { return "NoteAction"; }
    void saveXML(QTextStream &out, const QString &hostText) override
    {
        ToXMLStringTool tool;
        saveAI(out, hostText, 1.5);
        if (note != QLatin1String("none"))
            out << " note='" << tool.toXML(note) << '\'';
        if (text.isEmpty()) {
            out << "/>\n";
            return;
        }
        QString escaped = text;
        escaped.replace(u'&', QLatin1String("&amp;")).replace(u'<', QLatin1String("&lt;"));
        out << ">\n<Text>\n" << escaped << "\n</Text>\n</NoteAction>\n";
    }
    ActionItem *newInstance(XMLNode node, GlobalParameters *gp) override { return new NoteAction(node, gp); }

    QString note;
    QString text;
};

struct Prototypes
{
    NoteAction note{XMLNode::emptyNode(), nullptr};
    HostGraph::PrototypeLookup lookup()
    {
        return [this](const QString &tag) -> ActionItem * {
            return tag == QLatin1String("NoteAction") ? &note : nullptr;
        };
    }
};

QString saved(ActionItem &a)
{
    QString text;
    QTextStream out(&text);
    a.saveXML(out, QString());
    out.flush();
    return text;
}

} // namespace

TEST(ActionItem, SaveAIWritesTheCommonAttributesAndTheConstructorReadsThem)
{
    NoteAction fresh(XMLNode::emptyNode(), nullptr);
    EXPECT_EQ(saved(fresh), QStringLiteral("<NoteAction id='0' version='1.5'/>\n"));

    fresh.setIdx(12);
    fresh.setNodeName(QStringLiteral("load 'sales' <eu>"));
    fresh.note = QStringLiteral("n");
    const QString xml = saved(fresh);
    EXPECT_EQ(xml, QStringLiteral("<NoteAction id='12' name='load &apos;sales&apos; &lt;eu&gt;' version='1.5' note='n'/>\n"));

    std::unique_ptr<ActionItem> copy(fresh.clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getIdx(), 12);
    EXPECT_EQ(copy->nodeName(), fresh.nodeName());
    EXPECT_EQ(static_cast<NoteAction *>(copy.get())->note, QStringLiteral("n"));

    QString withHostText;
    QTextStream out(&withHostText);
    fresh.saveAI(out, QStringLiteral(" x='4'"), 2.08);
    out.flush();
    EXPECT_TRUE(withHostText.endsWith(QStringLiteral("version='2.08' x='4'"))) << withHostText.toStdString();
}

TEST(ActionItem, DefaultsAndExpandFile)
{
    GlobalParameters gp;
    gp.graphFilePath = QStringLiteral("/g/graph.ombrix");
    NoteAction a(XMLNode::emptyNode(), &gp);
    EXPECT_EQ(a.close(), 0);
    EXPECT_FALSE(a.prepareRun());
    EXPECT_FALSE(a.addPinIn());
    EXPECT_EQ(a.createInterface(nullptr), nullptr);
    EXPECT_EQ(a.runFunction, nullptr);
    EXPECT_EQ(a.expandFile(QStringLiteral("out.csv")), QStringLiteral("/g/out.csv"));
    NoteAction alone(XMLNode::emptyNode(), nullptr);
    EXPECT_EQ(alone.expandFile(QStringLiteral("out.csv")), QStringLiteral("out.csv"));
    EXPECT_EQ(a.nPinIn(), 1);
    a.setPinCounts(0, 2);
    EXPECT_EQ(a.nPinIn(), 0);
    EXPECT_EQ(a.nPinOut(), 2);
}

TEST(ActionItem, PinsHandRowsFromTheHostAndBack)
{
    NoteAction a(XMLNode::emptyNode(), nullptr);
    EXPECT_EQ(a.getNextRowFromInPin(0), nullptr); // nothing connected: end of data

    OneRow input;
    int served = 0;
    a.connectInputPin(0, [&]() -> OneRow * { return served++ < 2 ? &input : nullptr; });
    EXPECT_EQ(a.getNextRowFromInPin(0), &input);
    EXPECT_EQ(a.getNextRowFromInPin(0), &input);
    EXPECT_EQ(a.getNextRowFromInPin(0), nullptr);
    EXPECT_EQ(a.getNextRowFromInPin(1), nullptr);

    OneRow *out = a.getOutputRowForOutputPin(0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(a.getOutputRowForOutputPin(0), out);
    EXPECT_FALSE(a.takeRowReadyForOutput(0));
    a.setRowReadyForOutput(0);
    EXPECT_TRUE(a.takeRowReadyForOutput(0));
    EXPECT_FALSE(a.takeRowReadyForOutput(0));
}

TEST(HostGraph, LoadSaveRoundTripKeepsParametersConnectionsAndActions)
{
    const QString source = QStringLiteral(
        "<?xml version='1.0' encoding='UTF-8'?>\n"
        "<OmbrixGraph version='1'>\n"
        "<GlobalParameters plainPasswords='1'>\n<Par name='DIR'>data</Par>\n"
        "<ODBCConnections>\n<odbc name='td' link='tdlocal' login='dbc' ep='0' password='pw'/>\n</ODBCConnections>\n"
        "</GlobalParameters>\n"
        "<NoteAction id='3' version='1.5' note='first'/>\n"
        "<NoteAction version='1.5'>\n<Text>\nline 1\n&lt;line 2&gt; &amp;\n</Text>\n</NoteAction>\n"
        "</OmbrixGraph>\n");
    Prototypes prototypes;
    HostGraph graph;
    QString error;
    ASSERT_FALSE(graph.loadFromString(source, QStringLiteral("mem.ombrix"), prototypes.lookup(), &error))
        << error.toStdString();
    ASSERT_EQ(graph.nActions(), 2);
    auto *first = static_cast<NoteAction *>(graph.action(0));
    auto *second = static_cast<NoteAction *>(graph.action(1));
    EXPECT_EQ(first->note, QStringLiteral("first"));
    EXPECT_EQ(first->globalParameters, &graph.globalParameters());
    EXPECT_EQ(second->text, QStringLiteral("line 1\n<line 2> &"));
    EXPECT_EQ(second->getIdx(), 4); // no id in the file: the next free one
    EXPECT_EQ(graph.actionById(3), first);
    EXPECT_EQ(graph.indexOf(second), 1);
    EXPECT_EQ(graph.globalParameters().odbcConnections.value(0).password, QStringLiteral("pw"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("g.ombrix"));
    ASSERT_FALSE(graph.saveFile(path, &error)) << error.toStdString();
    HostGraph again;
    ASSERT_FALSE(again.load(path, prototypes.lookup(), &error)) << error.toStdString();
    EXPECT_EQ(again.filePath(), path);
    EXPECT_EQ(again.globalParameters().expandFile(QStringLiteral("${DIR}/x")), dir.filePath(QStringLiteral("data/x")));
    EXPECT_EQ(again.saveToString(), graph.saveToString());
    EXPECT_TRUE(graph.saveToString().startsWith(QStringLiteral("<?xml version='1.0' encoding='UTF-8'?>\n"
                                                               "<OmbrixGraph version='1'>\n<GlobalParameters")));
}

TEST(HostGraph, BadFilesAreRefusedWithFileAndCause)
{
    Prototypes prototypes;
    HostGraph graph;
    QString error;
    struct Case
    {
        QString xml;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("<OmbrixGraph>\n<NoteAction/>\n<Mystery a='1'/>\n</OmbrixGraph>"),
         QStringLiteral("bad.ombrix: unknown action type 'Mystery' (element 2 of the graph, line 3)")},
        {QStringLiteral("<OmbrixGraph>\n<NoteAction>\n</OmbrixGraph>"), QStringLiteral("bad.ombrix:3:")},
        {QStringLiteral("<Graph/>"), QStringLiteral("bad.ombrix: not a graph file")},
        {QStringLiteral("<OmbrixGraph>\n<NoteAction/>\n<NoteAction note='broken'/>\n</OmbrixGraph>"),
         QStringLiteral("bad.ombrix: the action 'NoteAction' at line 3 could not be read")},
        {QString(), QStringLiteral("bad.ombrix:")},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(graph.loadFromString(c.xml, QStringLiteral("bad.ombrix"), prototypes.lookup(), &error));
        EXPECT_TRUE(error.startsWith(c.expected)) << error.toStdString();
        EXPECT_EQ(graph.nActions(), 0); // nothing half-loaded
    }
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.ombrix"));
    EXPECT_TRUE(graph.load(missing, prototypes.lookup(), &error));
    EXPECT_TRUE(error.contains(missing));
    EXPECT_TRUE(graph.saveFile(dir.filePath(QStringLiteral("no/such/dir/g.ombrix")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("no/such/dir"))) << error.toStdString();
}

TEST(HostGraph, InputColumnsComeFromTheHostHook)
{
    HostGraph graph;
    auto *a = new NoteAction(XMLNode::emptyNode(), nullptr);
    graph.appendAction(a);
    EXPECT_EQ(a->getIdx(), 1);
    EXPECT_TRUE(graph.inputColumns(a, 0).isEmpty());
    graph.setInputColumnsHook([](const HostGraph &g, const ActionItem *action, int pin) {
        return QStringList{QStringLiteral("idx%1").arg(g.indexOf(action)), QStringLiteral("pin%1").arg(pin)};
    });
    EXPECT_EQ(graph.inputColumns(a, 0), (QStringList{QStringLiteral("idx0"), QStringLiteral("pin0")}));
}

TEST(HostGraph, SavedGraphFileKeepsPasswordsOutOfSight)
{
    Prototypes prototypes;
    HostGraph graph;
    ConnectionDef c;
    c.name = QStringLiteral("td");
    c.link = QStringLiteral("tdlocal");
    c.login = QStringLiteral("dbc");
    c.password = QStringLiteral("Pa55-wörd");
    graph.globalParameters().odbcConnections = {c};
    c.name = QStringLiteral("ole");
    c.password = QStringLiteral("Ole-Secret");
    graph.globalParameters().oledbConnections = {c};
    graph.appendAction(new NoteAction(XMLNode::emptyNode(), &graph.globalParameters()));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("g.ombrix"));
    QString error;
    ASSERT_FALSE(graph.saveFile(path, &error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains("Pa55")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("Ole-Secret")) << bytes.constData();

    HostGraph again;
    ASSERT_FALSE(again.load(path, prototypes.lookup(), &error)) << error.toStdString();
    EXPECT_EQ(again.globalParameters().odbcConnections.value(0).password, QStringLiteral("Pa55-wörd"));
    EXPECT_EQ(again.globalParameters().oledbConnections.value(0).password, QStringLiteral("Ole-Secret"));
    EXPECT_EQ(again.nActions(), 1);
}

TEST(HostGraph, UnknownElementsCanBeKeptForResaving)
{
    const QString source = QStringLiteral(
        "<OmbrixGraph version='1'>\n<GlobalParameters>\n</GlobalParameters>\n"
        "<readGel module='Files' id='1' file='&gt; gelFileSource'/>\n"
        "<readODBC module='DBConnectors' id='2' odbcname='SQLVM'>\n<sql>SELECT a &lt; b</sql>\n</readODBC>\n"
        "<NoteAction id='3' version='1.5' note='kept'/>\n"
        "</OmbrixGraph>\n");
    Prototypes prototypes;
    HostGraph graph;
    graph.setKeepUnknownElements(true);
    QString error;
    ASSERT_FALSE(graph.loadFromString(source, QStringLiteral("scd.ombrix"), prototypes.lookup(), &error))
        << error.toStdString();
    ASSERT_EQ(graph.nActions(), 3);
    EXPECT_TRUE(graph.hasUnknownElements());
    EXPECT_NE(dynamic_cast<OpaqueAction *>(graph.action(1)), nullptr);
    EXPECT_STREQ(graph.action(1)->typeName(), "readODBC");
    const QString saved = graph.saveToString();
    EXPECT_TRUE(saved.contains(QStringLiteral("<readGel module='Files' id='1' file='&gt; gelFileSource'/>\n"
                                              "<readODBC module='DBConnectors' id='2' odbcname='SQLVM'>\n"
                                              "<sql>SELECT a &lt; b</sql>\n</readODBC>\n"
                                              "<NoteAction id='3' version='1.5' note='kept'/>\n")))
        << saved.toStdString();

    HostGraph strict;
    EXPECT_TRUE(strict.loadFromString(source, QStringLiteral("scd.ombrix"), prototypes.lookup(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("unknown action type 'readGel'"))) << error.toStdString();
}

// Unknown elements come back as they stood: their namespace declarations (on the root and on the
// element), prefixed names, quoting, entities and the comments before the root.
TEST(HostGraph, KeptElementsComeBackWithTheirNamespacesAndTheFilesHead)
{
    const QString source = QStringLiteral(
        "<?xml version='1.0' encoding='UTF-8'?>\n<!-- made by hand -->\n"
        "<OmbrixGraph version='1' xmlns:g=\"urn:gel\">\n<GlobalParameters>\n<Par name='a'>1</Par>\n"
        "</GlobalParameters>\n"
        "<g:readGel xmlns:x='urn:x' id=\"1\" x:file='&gt; src' g:mode='fast'>\n  <x:sql>a &amp;&#10; b</x:sql>\n</g:readGel>\n"
        "<Memo id='3' note=\"it's\"/>\n"
        "</OmbrixGraph>\n");
    Prototypes prototypes;
    HostGraph graph;
    graph.setKeepUnknownElements(true);
    QString error;
    ASSERT_FALSE(graph.loadFromString(source, QStringLiteral("ns.ombrix"), prototypes.lookup(), &error))
        << error.toStdString();
    EXPECT_EQ(graph.saveToString().toStdString(), source.toStdString());
    // The kept element still parses alone with its declarations.
    const auto *kept = dynamic_cast<OpaqueAction *>(graph.action(0));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->lineNumber(), 7);
}

// A stored password comes back as the same cipher text (an encryption is salted: writing it again
// would change the file), while one the file held in the clear is written encrypted, as always.
TEST(HostGraph, KeptParametersKeepTheirCipherTextButNeverAClearPassword)
{
    const QString plain = QStringLiteral(
        "<?xml version='1.0' encoding='UTF-8'?>\n<OmbrixGraph version='1'>\n<GlobalParameters>\n<ODBCConnections>\n"
        "<odbc name='dwh' link='DWH' login='loader' ep='0' password='Plain-Secret-1'/>\n</ODBCConnections>\n"
        "</GlobalParameters>\n<readGel id='1'/>\n</OmbrixGraph>\n");
    Prototypes prototypes;
    QString error;
    HostGraph first;
    first.setKeepUnknownElements(true);
    ASSERT_FALSE(first.loadFromString(plain, QStringLiteral("p.ombrix"), prototypes.lookup(), &error)) << error.toStdString();
    const QString encrypted = first.saveToString();
    EXPECT_FALSE(encrypted.contains(QStringLiteral("Plain-Secret-1"))) << encrypted.toStdString();
    EXPECT_TRUE(encrypted.contains(QStringLiteral("ep='1'"))) << encrypted.toStdString();

    HostGraph second;
    second.setKeepUnknownElements(true);
    ASSERT_FALSE(second.loadFromString(encrypted, QStringLiteral("e.ombrix"), prototypes.lookup(), &error)) << error.toStdString();
    EXPECT_EQ(second.saveToString().toStdString(), encrypted.toStdString());
    ASSERT_EQ(second.globalParameters().odbcConnections.size(), 1);
    EXPECT_EQ(second.globalParameters().odbcConnections[0].password, QStringLiteral("Plain-Secret-1"));
    // A changed password is written anew.
    second.globalParameters().odbcConnections[0].password = QStringLiteral("Other-2");
    EXPECT_NE(second.saveToString(), encrypted);
}
