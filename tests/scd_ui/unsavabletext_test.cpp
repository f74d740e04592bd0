// The panel's warning about characters a graph file cannot carry, checked against the save's own
// refusal: shown exactly when saving the settings would be refused, naming the same setting.
#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/hostgraph.h"
#include "scd/ui/interface_actionscdwizard.h"
#include "standins/ombrixcore/mainui.h"
#include "scd/scdwizard.h"
#include "widgets/unsavabletextwarning.h"
#include "tests/support/unsavablecharacters.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

void paste(QLineEdit *editor, const QString &text)
{
    QApplication::clipboard()->setText(text);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
}

QString saveRefusal(const SCDWizardSettings &settings)
{
    HostGraph graph;
    auto *wizard = new SCDWizard(XMLNode::emptyNode(), &graph.globalParameters());
    wizard->settings = settings;
    graph.appendAction(wizard);
    QString error;
    return graph.checkSavable(&error) ? error : QString();
}

} // namespace

TEST(SCDWizardPanel, WarnsWhileAPastedCharacterCannotBeSavedAndClearsWhenItGoes)
{
    struct Editor
    {
        const char *name;
        const char *setting;   // null: stored encrypted, never refused
    };
    const Editor editors[] = {{"leTable", "dbTable"}, {"lePGLogin", "pgLogin"}, {"lePGPassword", nullptr}};
    for (const Editor &e : editors) {
        for (const UnsavableCharacter &c : unsavableCharacterCases()) {
            const std::string label = std::string(e.name) + ' ' + c.what;
            GlobalParameters gp;
            SCDWizard action(XMLNode::emptyNode(), &gp);
            action.settings.dbConnectionType = 3;
            Interface_ActionSCDWizard panel(nullptr, &action);
            panel.show();
            auto *editor = panel.findChild<QLineEdit *>(QString::fromLatin1(e.name));
            auto *warning = panel.findChild<QLabel *>(QStringLiteral("lblUnsavable"));
            ASSERT_TRUE(editor && warning) << label;
            ASSERT_TRUE(warning->isHidden()) << label;
            const QString ownToolTip = editor->toolTip();

            paste(editor, c.text + QStringLiteral("cd"));
            const QString refusal = saveRefusal(action.settings);
            if (c.refused == 0 || !e.setting) {
                EXPECT_TRUE(warning->isHidden()) << label << ": " << warning->text().toStdString();
                EXPECT_TRUE(refusal.isEmpty()) << label << ": " << refusal.toStdString();
                continue;
            }
            // Stored as typed (the panel stores at each change), and the save refuses what the panel names.
            EXPECT_TRUE(editor->text().contains(c.text)) << label;
            const QString expected =
                QString::fromLatin1(unsavableCharacterWarning).arg(QLatin1String(e.setting), characterCodeText(c.refused));
            EXPECT_FALSE(warning->isHidden()) << label;
            EXPECT_EQ(warning->text().toStdString(), expected.toStdString()) << label;
            EXPECT_EQ(editor->toolTip().toStdString(), expected.toStdString()) << label;
            EXPECT_TRUE(refusal.contains(QStringLiteral("'%1'").arg(QLatin1String(e.setting))) &&
                        refusal.contains(characterCodeText(c.refused)))
                << label << ": " << refusal.toStdString();

            QTest::keyClick(editor, Qt::Key_Left);
            QTest::keyClick(editor, Qt::Key_Left);
            QTest::keyClick(editor, Qt::Key_Backspace);
            EXPECT_EQ(editor->text().toStdString(), "cd") << label;
            EXPECT_TRUE(warning->isHidden()) << label;
            EXPECT_EQ(editor->toolTip().toStdString(), ownToolTip.toStdString()) << label;
            EXPECT_TRUE(saveRefusal(action.settings).isEmpty()) << label;
        }
    }
}
