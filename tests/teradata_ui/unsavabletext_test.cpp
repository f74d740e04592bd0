// The panel's warning about characters a graph file cannot carry, checked against the save's own
// refusal: the warning is shown exactly when saving the settings would be refused, and names the same
// setting and character.
#include "panelfixture.h"

#include "standins/ombrixcore/hostgraph.h"
#include "widgets/unsavabletextwarning.h"
#include "tests/support/unsavablecharacters.h"
#include "teradatanames/logonpassword.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// Pastes at the end of the editor's text, as a user does with Ctrl+V.
void paste(QWidget *editor, const QString &text)
{
    QApplication::clipboard()->setText(text);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
}

QString warningFor(const char *setting, uint code)
{
    return QString::fromLatin1(unsavableCharacterWarning).arg(QLatin1String(setting), characterCodeText(code));
}

// What saving a graph holding these settings answers: empty when it would be saved.
QString saveRefusal(const TeradataWriterSettings &settings, bool plainPasswords)
{
    HostGraph graph;
    graph.globalParameters().plainPasswords = plainPasswords;
    auto *writer = new TeradataWriter(XMLNode::emptyNode(), &graph.globalParameters());
    writer->settings = settings;
    graph.appendAction(writer);
    QString error;
    return graph.checkSavable(&error) ? error : QString();
}

} // namespace

TEST(TeradataWriterPanel, WarnsWhileAPastedCharacterCannotBeSavedAndClearsWhenItGoes)
{
    struct Editor
    {
        const char *name;
        const char *setting;
        QString TeradataWriterSettings::*member;
    };
    const Editor editors[] = {
        {"leTable", "tableName", &TeradataWriterSettings::tableName},
        {"pteScript", "Script", &TeradataWriterSettings::Script},
    };
    for (const Editor &e : editors) {
        for (const UnsavableCharacter &c : unsavableCharacterCases()) {
            const std::string label = std::string(e.name) + ' ' + c.what;
            PanelFixture f([](TeradataWriterSettings &s) { s.Script = QStringLiteral("ab"); });
            QWidget *editor = f.reveal(e.name);
            auto *warning = f.find<QLabel>("lblUnsavable");
            ASSERT_TRUE(warning->isHidden()) << label;
            const QString ownToolTip = editor->toolTip();

            paste(editor, c.text + QStringLiteral("cd"));
            f.panel->commitEdits();
            const QString shown = qobject_cast<QLineEdit *>(editor) ? qobject_cast<QLineEdit *>(editor)->text()
                                                                    : qobject_cast<QPlainTextEdit *>(editor)->toPlainText();
            EXPECT_EQ((f.action->settings.*e.member).toStdU16String(), shown.toStdU16String()) << label;
            const QString refusal = saveRefusal(f.action->settings, false);
            if (c.refused == 0) {
                EXPECT_TRUE(warning->isHidden()) << label << ": " << warning->text().toStdString();
                EXPECT_TRUE(refusal.isEmpty()) << label << ": " << refusal.toStdString();
                continue;
            }
            // The setting keeps what was typed; the warning says what the save would say.
            EXPECT_TRUE(shown.contains(c.text)) << label;
            const QString expected = warningFor(e.setting, c.refused);
            EXPECT_FALSE(warning->isHidden()) << label;
            EXPECT_EQ(warning->text().toStdString(), expected.toStdString()) << label;
            EXPECT_EQ(editor->toolTip().toStdString(), expected.toStdString()) << label;
            EXPECT_TRUE(refusal.contains(QStringLiteral("'%1'").arg(QLatin1String(e.setting))) &&
                        refusal.contains(characterCodeText(c.refused)))
                << label << ": " << refusal.toStdString();
            if (auto *plain = qobject_cast<QPlainTextEdit *>(editor)) {
                ASSERT_EQ(plain->extraSelections().size(), 1) << label;
                EXPECT_EQ(plain->extraSelections().at(0).cursor.selectedText(), c.text) << label;
            }

            // Deleting the character clears everything at once, before the edit is even finished.
            QTest::keyClick(editor, Qt::Key_Left);
            QTest::keyClick(editor, Qt::Key_Left);
            QTest::keyClick(editor, Qt::Key_Backspace);
            EXPECT_TRUE(warning->isHidden()) << label;
            EXPECT_EQ(editor->toolTip().toStdString(), ownToolTip.toStdString()) << label;
            if (auto *plain = qobject_cast<QPlainTextEdit *>(editor)) {
                EXPECT_EQ(plain->toPlainText().toStdString(), "abcd") << label;
                EXPECT_TRUE(plain->extraSelections().isEmpty()) << label;
            } else {
                EXPECT_EQ(qobject_cast<QLineEdit *>(editor)->text().toStdString(), "cd") << label;
            }
        }
    }
}

TEST(TeradataWriterPanel, WarnsExactlyWhereTheSaveWouldRefuse)
{
    const QString ctrlA(QChar(0x0001));
    const QString vtab(QChar(0x000B));
    struct Case
    {
        const char *name;
        const char *editor;
        QString text;
        bool plainPasswords;
        const char *setting;   // named by the warning; null for none
    };
    const Case cases[] = {
        // An encrypted password carries any character; one kept in clear does not.
        {"encrypted password", "lePassword", "pw" + ctrlA, false, nullptr},
        {"password in clear", "lePassword", "pw" + ctrlA, true, "password"},
        // The status name is stored trimmed: a vertical tab at its end never reaches the file.
        {"trimmed status name", "leStatusName", "STATE" + vtab, false, nullptr},
        {"status name", "leStatusName", "ST" + vtab + "ATE", false, "statusName"},
        {"create table", "pteCreateTable", "CREATE TABLE t" + ctrlA, false, "CreateTable"},
        {"fastload options", "leFLOptions", "-x" + ctrlA, false, "flOptions"},
    };
    for (const Case &c : cases) {
        PanelFixture f;
        f.gp.plainPasswords = c.plainPasswords;
        f.panel = std::make_unique<Interface_ActionTeradataWriter>(nullptr, f.action.get());
        f.panel->show();
        QWidget *editor = f.reveal(c.editor);
        paste(editor, c.text);
        f.panel->commitEdits();
        const QString refusal = saveRefusal(f.action->settings, c.plainPasswords);
        auto *warning = f.find<QLabel>("lblUnsavable");
        if (!c.setting) {
            EXPECT_TRUE(warning->isHidden()) << c.name << ": " << warning->text().toStdString();
            EXPECT_TRUE(refusal.isEmpty()) << c.name << ": " << refusal.toStdString();
            continue;
        }
        const uint code = c.text.contains(ctrlA) ? 0x0001 : 0x000B;
        EXPECT_EQ(warning->text().toStdString(), warningFor(c.setting, code).toStdString()) << c.name;
        EXPECT_TRUE(refusal.contains(QStringLiteral("'%1'").arg(QLatin1String(c.setting)))) << c.name << ": "
                                                                                           << refusal.toStdString();
    }
}

// A password that no logon could carry is named in the panel's warning as it is typed and never
// becomes the setting; a usable one then clears the warning and is kept.
TEST(TeradataWriterPanel, RefusesAPasswordTheLogonCannotCarry)
{
    PanelFixture f([](TeradataWriterSettings &s) { s.password = QStringLiteral("old secret"); });
    QWidget *editor = f.reveal("lePassword");
    auto *warning = f.find<QLabel>("lblUnsavable");
    paste(editor, QStringLiteral("new;secret"));
    EXPECT_FALSE(warning->isHidden());
    EXPECT_TRUE(warning->text().startsWith(logonPasswordRefusal(QStringLiteral("new;secret")))) << warning->text().toStdString();
    EXPECT_TRUE(warning->text().contains(QStringLiteral("a semicolon (;)")));
    f.panel->commitEdits();
    EXPECT_EQ(f.action->settings.password.toStdString(), "old secret");

    qobject_cast<QLineEdit *>(editor)->clear();
    paste(editor, QStringLiteral("new secret"));
    EXPECT_TRUE(warning->isHidden()) << warning->text().toStdString();
    f.panel->commitEdits();
    EXPECT_EQ(f.action->settings.password.toStdString(), "new secret");
}

TEST(TeradataWriterPanel, OpensWithTheWarningOfEverySettingAlreadyUnsavable)
{
    PanelFixture f([](TeradataWriterSettings &s) {
        s.login = QStringLiteral("dbc") + QChar(0x0002);
        s.CreateTable = QStringLiteral("CREATE TABLE t (a INT)") + QChar(0xFFFF);
    });
    EXPECT_EQ(f.find<QLabel>("lblUnsavable")->text().toStdString(),
              (warningFor("login", 0x0002) + '\n' + warningFor("CreateTable", 0xFFFF)).toStdString());
    // Opening changed no setting.
    EXPECT_EQ(MainUI::documentModifiedCount(), 0);
}
