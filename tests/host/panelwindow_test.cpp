// The host window around a panel, the tab screenshots and the columns the choosers are offered.
#include "graphcolumns.h"
#include "hostgraph.h"
#include "hostsession.h"
#include "hosttestsupport.h"
#include "panelwindow.h"
#include "testactions.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextStream>

namespace {

// Stands for the plug-in's writer in the chain: all the column hook needs is its type and its element.
class FakeWriter : public ActionItem
{
public:
    using ActionItem::ActionItem;
    const char *typeName() const override { return "TeradataWriter"; }
    void saveXML(QTextStream &out, const QString &hostText) override
    {
        saveAI(out, hostText, 1);
        out << (node.getAttribute("statusName") ? QStringLiteral(" statusName='%1'/>\n").arg(*node.getAttribute("statusName"))
                                                 : QStringLiteral("/>\n"));
    }
    ActionItem *newInstance(XMLNode n, GlobalParameters *gp) override { return new FakeWriter(n, gp); }
};

class PanelTest : public ::testing::Test
{
protected:
    PanelTest()
    {
        session.addPrototype(&panelPrototype);
        session.addPrototype(&writerPrototype);
        session.addPrototype(&passPrototype);
    }

    QString loadGraph(const QByteArray &actions)
    {
        const QByteArray xml = "<?xml version='1.0' encoding='UTF-8'?>\n<OmbrixGraph version='1'>\n"
                               "<GlobalParameters>\n</GlobalParameters>\n" + actions + "</OmbrixGraph>\n";
        const QString path = writeFile(dir, QStringLiteral("g.ombrix"), xml);
        QString error;
        EXPECT_FALSE(graph.load(path, session.lookup(), &error)) << error;
        return path;
    }

    QTemporaryDir dir;
    TestPanelAction panelPrototype{XMLNode::emptyNode(), nullptr};
    FakeWriter writerPrototype{XMLNode::emptyNode(), nullptr};
    TestPassAction passPrototype{XMLNode::emptyNode(), nullptr};
    HostSession session;
    HostGraph graph;
    LogCapture log;
};

TEST_F(PanelTest, SaveCommitsPendingEditsAndWritesTheGraph)
{
    const QString path = loadGraph("<testPanel id='4' version='1' value='old'/>\n");
    PanelWindow window(graph, graph.action(0));
    ASSERT_NE(window.panel(), nullptr);
    window.show();
    auto *edit = window.panel()->findChild<QLineEdit *>(QStringLiteral("leValue"));
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("new & <x>"));
    // Not yet committed: the graph file still holds the old value.
    EXPECT_TRUE(readFile(path).contains("value='old'"));
    QTest::mouseClick(window.saveButton(), Qt::LeftButton);
    const QByteArray saved = readFile(path);
    EXPECT_TRUE(saved.contains("<testPanel id='4' version='1' value='new &amp; &lt;x&gt;'/>")) << saved.constData();
    EXPECT_TRUE(window.statusText().startsWith(QStringLiteral("Saved"))) << window.statusText();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"g.ombrix"});
    QTest::mouseClick(window.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(PanelTest, AFailedSaveKeepsTheFileAndSaysWhy)
{
    const QString path = loadGraph("<testPanel id='1' version='1'/>\n");
    graph.setFilePath(dir.filePath(QStringLiteral("missing/folder/g.ombrix")));
    PanelWindow window(graph, graph.action(0));
    EXPECT_TRUE(window.saveGraph());
    EXPECT_TRUE(window.statusText().contains(QStringLiteral("missing/folder/g.ombrix"))) << window.statusText();
    EXPECT_TRUE(log.text().contains(QStringLiteral("[1]"))) << log.text();
}

TEST_F(PanelTest, ScreenshotsEveryTabIntoNamedFiles)
{
    loadGraph("<testPanel id='1' version='1'/>\n");
    std::unique_ptr<UpdateClassWidget> panel(graph.action(0)->createInterface(nullptr));
    QStringList written;
    QString error;
    const QString out = dir.filePath(QStringLiteral("shots"));
    ASSERT_FALSE(renderPanelTabs(panel.get(), QStringLiteral("testPanel"), out, &written, &error)) << error;
    const QStringList expected{out + "/testPanel-0-tabOne.png", out + "/testPanel-1-tabTwo.png"};
    EXPECT_EQ(written, expected);
    for (const QString &file : written) {
        const QImage image(file);
        EXPECT_GE(image.width(), 800) << file;
        EXPECT_GE(image.height(), 600) << file;
    }
}

TEST_F(PanelTest, ChooserColumnsComeFromTheUpstreamCsvHeaderAndWriterStatus)
{
    writeFile(dir, QStringLiteral("in.csv"), "id:K,amount:F,name\n1,2,x\n");
    loadGraph("<readCSV id='1' version='1' file='in.csv'/>\n<testPass id='2' version='1'/>\n"
              "<TeradataWriter id='3' version='1'/>\n<TeradataWriter id='4' version='1' statusName='S2'/>\n"
              "<testPanel id='5' version='1'/>\n");
    const QStringList header{"id", "amount", "name"};
    EXPECT_EQ(graphInputColumns(graph, graph.action(0), 0), QStringList());
    EXPECT_EQ(graphInputColumns(graph, graph.action(1), 0), header);
    EXPECT_EQ(graphInputColumns(graph, graph.action(2), 0), header);
    EXPECT_EQ(graphInputColumns(graph, graph.action(3), 0), header + QStringList{"FASTLOAD_STATUS"});
    EXPECT_EQ(graphInputColumns(graph, graph.action(4), 0), (header + QStringList{"FASTLOAD_STATUS", "S2"}));
    EXPECT_EQ(graphInputColumns(graph, graph.action(4), 1), QStringList());
}

} // namespace
