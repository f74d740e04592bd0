// The host window around a panel, the tab screenshots and the columns the choosers are offered.
#include "standins/host/graphcolumns.h"
#include "standins/ombrixcore/hostgraph.h"
#include "standins/host/hostsession.h"
#include "hosttestsupport.h"
#include "standins/host/panelwindow.h"
#include "tests/host/plugins/testactions.h"
#include "tests/support/foreignlink.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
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

TEST_F(PanelTest, ScreenshotsEveryTabAtTheSizeEditOpensWith)
{
    loadGraph("<testPanel id='1' version='1'/>\n");
    PanelWindow shown(graph, graph.action(0));
    shown.showFitted();
    const QSize editSize = shown.size();
    shown.hide();

    PanelWindow window(graph, graph.action(0));
    QStringList written;
    QString error;
    const QString out = dir.filePath(QStringLiteral("shots"));
    ASSERT_FALSE(renderPanelTabs(window, QStringLiteral("testPanel"), out, &written, &error)) << error;
    const QStringList expected{out + "/testPanel-0-tabOne.png", out + "/testPanel-1-tabTwo.png"};
    EXPECT_EQ(written, expected);
    for (const QString &file : written)
        EXPECT_EQ(QImage(file).size(), editSize * window.devicePixelRatio()) << file;
}

TEST_F(PanelTest, AScreenshotIsNotWrittenThroughAnotherUsersLink)
{
    loadGraph("<testPanel id='1' version='1'/>\n");
    const QString out = dir.filePath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(out));
    const QString victim = writeFile(dir, QStringLiteral("important.txt"), "keep me");
    const QString link = out + QStringLiteral("/testPanel-1-tabTwo.png");
    std::string why;
    if (!testsupport::makeForeignLink(victim.toStdString(), link.toStdString(), &why))
        GTEST_SKIP() << why;
    PanelWindow window(graph, graph.action(0));
    QStringList written;
    QString error;
    EXPECT_TRUE(renderPanelTabs(window, QStringLiteral("testPanel"), out, &written, &error));
    EXPECT_EQ(error, QStringLiteral("Cannot write the image '%1': '%1' is a symbolic link owned by another user; it "
                                    "is not written through").arg(link));
    EXPECT_EQ(readFile(victim), QByteArray("keep me"));
}

// Answers the next message box with `button` as soon as it is up, and keeps its text. Its timers die
// with it (they run in `context`), so an answer never outlives its test.
struct BoxAnswer
{
    explicit BoxAnswer(QMessageBox::StandardButton button)
    {
        QTimer::singleShot(0, &context, [this, button] { answer(button); });
    }
    void answer(QMessageBox::StandardButton button)
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            if (++tries < 200)
                QTimer::singleShot(10, &context, [this, button] { answer(button); });
            return;
        }
        texts << box->text();
        QTest::mouseClick(box->button(button), Qt::LeftButton);
    }
    QStringList texts;
    int tries = 0;
    QObject context;
};

// Close with unsaved edits asks save / discard / cancel; the title carries the modified mark and the
// "Saved" line goes at the next edit. Driven with real clicks and keys.
TEST_F(PanelTest, CloseWithUnsavedEditsAsksSaveDiscardOrCancel)
{
    struct Case
    {
        const char *label;
        QMessageBox::StandardButton answer;
        bool closes;
        const char *fileValue;
    };
    const Case cases[] = {
        {"cancel stays", QMessageBox::Cancel, false, "old"},
        {"discard closes without saving", QMessageBox::Discard, true, "old"},
        {"save writes then closes", QMessageBox::Save, true, "typed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = loadGraph("<testPanel id='4' version='1' value='old'/>\n");
        PanelWindow window(graph, graph.action(0));
        window.showFitted();
        EXPECT_FALSE(window.isWindowModified());
        auto *edit = window.panel()->findChild<QLineEdit *>(QStringLiteral("leValue"));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("typed"));   // not left yet: still pending
        BoxAnswer box(c.answer);
        QTest::mouseClick(window.closeButton(), Qt::LeftButton);
        EXPECT_EQ(box.texts, QStringList{PanelWindow::unsavedQuestion(path)});
        EXPECT_EQ(window.isVisible(), !c.closes);
        EXPECT_TRUE(readFile(path).contains(QByteArray("value='") + c.fileValue + "'")) << readFile(path).constData();
        if (!c.closes)
            EXPECT_TRUE(window.isWindowModified());
    }

    // Saved, then closed: no question. The mark and the "Saved" line follow the edits.
    const QString path = loadGraph("<testPanel id='4' version='1' value='old'/>\n");
    PanelWindow window(graph, graph.action(0));
    window.showFitted();
    auto *edit = window.panel()->findChild<QLineEdit *>(QStringLiteral("leValue"));
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("one"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(window.isWindowModified());
    EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral("[*]")));
    QTest::mouseClick(window.saveButton(), Qt::LeftButton);
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_TRUE(window.statusText().startsWith(QStringLiteral("Saved"))) << window.statusText();
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("two"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(window.statusText().isEmpty()) << window.statusText();
    EXPECT_TRUE(window.isWindowModified());
    QTest::mouseClick(window.saveButton(), Qt::LeftButton);
    BoxAnswer none(QMessageBox::Cancel);
    QTest::mouseClick(window.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(none.texts.isEmpty());
    EXPECT_TRUE(readFile(path).contains("value='onetwo'"));
}

// A graph holding elements the host has no action for is saved back from the window byte for byte.
TEST_F(PanelTest, EditingAGraphWithKeptElementsSavesThemUnchanged)
{
    const QByteArray source = "<?xml version='1.0' encoding='UTF-8'?>\n<!-- generated -->\n<OmbrixGraph version='1'>\n"
                              "<GlobalParameters>\n<Par name='SQLTable'>dim</Par>\n</GlobalParameters>\n"
                              "<readGel module='Files' id='1' x='40' file=\"&gt; src\"/>\n"
                              "<testPanel id='2' version='1' value='v'/>\n"
                              "<upsertODBC id='3'>\n<table>&gt; SQLTable</table>\n</upsertODBC>\n</OmbrixGraph>\n";
    const QString path = writeFile(dir, QStringLiteral("kept.ombrix"), source);
    QString error;
    graph.setKeepUnknownElements(true);
    ASSERT_FALSE(graph.load(path, session.lookup(), &error)) << error;
    PanelWindow window(graph, graph.actionById(2));
    window.showFitted();
    QTest::mouseClick(window.saveButton(), Qt::LeftButton);
    EXPECT_EQ(readFile(path).toStdString(), source.toStdString());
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

namespace {

// The property panels of the real module, in the window `ombrix edit` opens: every tab's content is
// seen whole (no scroll bar in any scroll area, no arrows on the tab bar).
TEST(PanelWindowSize, EveryTabOfThePluginsPanelsShowsWhole)
{
    const QString module = QStringLiteral(OMBRIX_BIN_DIR "/OmbrixPluginTeradata.so");
    if (!QFile::exists(module))
        GTEST_SKIP() << "the plug-in module is not built yet";
    HostSession session;
    QString error;
    ASSERT_FALSE(session.loadPlugin(module, &error)) << error;
    for (const char *type : {"TeradataWriter", "SCDWizard"}) {
        for (const char *extra : {"", " jobType='1' sourceType='1' assumption='4'"}) {
            SCOPED_TRACE(std::string(type) + extra);
            HostGraph graph;
            QTemporaryDir dir;
            const QString path = writeFile(dir, QStringLiteral("g.ombrix"),
                                           QByteArray("<?xml version='1.0' encoding='UTF-8'?>\n<OmbrixGraph version='1'>\n"
                                                      "<GlobalParameters>\n</GlobalParameters>\n<") +
                                               type + " id='1'" + extra + "/>\n</OmbrixGraph>\n");
            ASSERT_FALSE(graph.load(path, session.lookup(), &error)) << error;
            PanelWindow window(graph, graph.action(0));
            ASSERT_NE(window.panel(), nullptr);
            window.showFitted();
            auto *tabs = window.panel()->findChild<QTabWidget *>();
            ASSERT_NE(tabs, nullptr);
            EXPECT_GE(tabs->tabBar()->width(), tabs->tabBar()->sizeHint().width());
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                QApplication::processEvents();
                for (QScrollArea *area : tabs->widget(i)->findChildren<QScrollArea *>()) {
                    EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << "tab " << i << " " << window.size().height();
                    EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << "tab " << i << " " << window.size().width();
                }
            }
        }
    }
}

} // namespace
