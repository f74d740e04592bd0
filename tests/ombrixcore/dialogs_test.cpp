// The host's dialogs, driven by real events (offscreen) the way a user would answer them.
#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/hostgraph.h"
#include "standins/ombrixcore/hostservices.h"
#include "standins/ombrixcore/mainui.h"
#include "standins/ombrixcore/modaldriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Answers the dialog named `name` with `answer`; a dialog that never shows fails the test, and a
// dialog left open by a broken answer is closed so that the test cannot hang.
void answer(const char *name, std::function<void(QWidget *)> body)
{
    const auto guarded = [name, body](QWidget *dialog) {
        QPointer<QWidget> open(dialog);
        body(dialog);
        QTimer::singleShot(5000, [open, name] {
            if (open && open->isVisible()) {
                ADD_FAILURE() << "dialog " << name << " was left open";
                open->close();
            }
        });
    };
    ombrix::test::whenShown(QLatin1String(name), guarded, 10000, [name] {
        ADD_FAILURE() << "dialog " << name << " did not show";
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
}

template <typename T>
T *child(QWidget *dialog, const char *name)
{
    T *w = dialog->findChild<T *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void clickButton(QWidget *dialog, QDialogButtonBox::StandardButton which)
{
    auto *box = child<QDialogButtonBox>(dialog, "buttonBox");
    QPushButton *b = box ? box->button(which) : nullptr;
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
}

void clickRow(QListWidget *list, int row)
{
    QListWidgetItem *item = list->item(row);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

QStringList rowsOf(QListWidget *list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows.append(list->item(i)->text());
    return rows;
}

void typeInto(QWidget *dialog, const char *name, const QString &text)
{
    auto *e = child<QLineEdit>(dialog, name);
    ASSERT_NE(e, nullptr);
    e->selectAll();
    QTest::keyClicks(e, text);
}

// A graph whose every pin offers the same three columns.
struct ChooserFixture : ::testing::Test
{
    HostGraph graph;
    void SetUp() override
    {
        graph.setInputColumnsHook([](const HostGraph &, const ActionItem *, int) {
            return QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("amount")};
        });
    }
};

} // namespace

TEST_F(ChooserFixture, SingleColumnChooserOffersThePinColumns)
{
    QStringList offered;
    answer("ombrixSelectColumnDialog", [&](QWidget *d) {
        auto *list = child<QListWidget>(d, "lwColumns");
        offered = rowsOf(list);
        EXPECT_EQ(list->currentItem()->text(), QStringLiteral("name")); // the current one is selected
        clickRow(list, 2);
        clickButton(d, QDialogButtonBox::Ok);
    });
    bool ok = false;
    EXPECT_EQ(MainUI::selectColumn(nullptr, &graph, QStringLiteral("name"), 0, nullptr, &ok), QStringLiteral("amount"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("amount")}));

    answer("ombrixSelectColumnDialog", [&](QWidget *d) {
        clickRow(child<QListWidget>(d, "lwColumns"), 0);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_EQ(MainUI::selectColumn(nullptr, &graph, QStringLiteral("name"), 0, nullptr, &ok), QStringLiteral("name"));
    EXPECT_FALSE(ok);

    answer("ombrixSelectColumnDialog", [&](QWidget *d) {
        auto *list = child<QListWidget>(d, "lwColumns");
        clickRow(list, 0);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    });
    EXPECT_EQ(MainUI::selectColumn(nullptr, &graph, QString(), 0, nullptr, &ok), QStringLiteral("id"));
    EXPECT_TRUE(ok);
}

TEST_F(ChooserFixture, MultiColumnChooserKeepsTheOrderAndUnknownChoices)
{
    QStringList offered;
    answer("ombrixSelectColumnsDialog", [&](QWidget *d) {
        auto *list = child<QListWidget>(d, "lwColumns");
        offered = rowsOf(list);
        EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
        EXPECT_EQ(list->item(2)->checkState(), Qt::Unchecked);
        clickRow(list, 1); // "ghost": no longer offered by the pin, chosen before
        QTest::keyClick(list, Qt::Key_Space);
        clickRow(list, 3); // "name"
        QTest::keyClick(list, Qt::Key_Space);
        clickButton(d, QDialogButtonBox::Ok);
    });
    bool ok = false;
    const QStringList current = {QStringLiteral("amount"), QStringLiteral("ghost")};
    EXPECT_EQ(MainUI::selectColumn(nullptr, &graph, current, 0, nullptr, &ok),
              (QStringList{QStringLiteral("amount"), QStringLiteral("name")}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("amount"), QStringLiteral("ghost"), QStringLiteral("id"),
                                    QStringLiteral("name")}));

    answer("ombrixSelectColumnsDialog", [&](QWidget *d) { clickButton(d, QDialogButtonBox::Cancel); });
    EXPECT_EQ(MainUI::selectColumn(nullptr, &graph, current, 0, nullptr, &ok), current);
    EXPECT_FALSE(ok);

    // Without a graph the chooser still shows (and keeps) the current choice.
    answer("ombrixSelectColumnsDialog", [&](QWidget *d) { clickButton(d, QDialogButtonBox::Ok); });
    EXPECT_EQ(MainUI::selectColumn(nullptr, nullptr, current, 0, nullptr, &ok), current);
}

TEST(ConnectionManager, AddEditRemoveThroughTheDialogs)
{
    GlobalParameters gp;
    MainUI::resetCounters();

    // Add one data source, refuse a second one of the same name, close with the new one selected.
    bool passwordHidden = false, duplicateRefused = false;
    answer("ombrixODBCConnectionsDialog", [&](QWidget *manager) {
        answer("ombrixConnectionEditDialog", [&](QWidget *edit) {
            passwordHidden = child<QLineEdit>(edit, "lePassword")->echoMode() == QLineEdit::Password;
            typeInto(edit, "leName", QStringLiteral("td"));
            typeInto(edit, "leLink", QStringLiteral("tdlocal"));
            typeInto(edit, "leLogin", QStringLiteral("dbc"));
            typeInto(edit, "lePassword", QStringLiteral("s3cret"));
            QTest::mouseClick(child<QCheckBox>(edit, "cbHasPass"), Qt::LeftButton);
            clickButton(edit, QDialogButtonBox::Ok);
        });
        QTest::mouseClick(child<QPushButton>(manager, "pbAdd"), Qt::LeftButton);
        answer("ombrixConnectionEditDialog", [&](QWidget *edit) {
            typeInto(edit, "leName", QStringLiteral("td"));
            auto *box = child<QDialogButtonBox>(edit, "buttonBox");
            duplicateRefused = !box->button(QDialogButtonBox::Ok)->isEnabled();
            clickButton(edit, QDialogButtonBox::Cancel);
        });
        QTest::mouseClick(child<QPushButton>(manager, "pbAdd"), Qt::LeftButton);
        EXPECT_EQ(child<QListWidget>(manager, "lwConnections")->count(), 1);
        clickButton(manager, QDialogButtonBox::Close);
    });
    EXPECT_EQ(MainUI::editODBCConnection(nullptr, &gp), 0);
    EXPECT_TRUE(passwordHidden);
    EXPECT_TRUE(duplicateRefused);
    ASSERT_EQ(gp.odbcConnections.size(), 1);
    const ConnectionDef &c = gp.odbcConnections[0];
    EXPECT_EQ(c.name, QStringLiteral("td"));
    EXPECT_EQ(c.kind, 0);
    EXPECT_EQ(c.link, QStringLiteral("tdlocal"));
    EXPECT_EQ(c.login, QStringLiteral("dbc"));
    EXPECT_EQ(c.password, QStringLiteral("s3cret"));
    EXPECT_FALSE(c.hasPass);
    EXPECT_EQ(MainUI::documentModifiedCount(), 1);

    // Edit it into a connection string.
    answer("ombrixODBCConnectionsDialog", [&](QWidget *manager) {
        auto *list = child<QListWidget>(manager, "lwConnections");
        clickRow(list, 0);
        answer("ombrixConnectionEditDialog", [&](QWidget *edit) {
            EXPECT_EQ(child<QLineEdit>(edit, "leName")->text(), QStringLiteral("td"));
            auto *kind = child<QComboBox>(edit, "cmbKind");
            QTest::keyClick(kind, Qt::Key_Down);
            EXPECT_FALSE(child<QLineEdit>(edit, "leLink")->isEnabled());
            typeInto(edit, "leCString", QStringLiteral("DSN=tdlocal;PWD=x;"));
            clickButton(edit, QDialogButtonBox::Ok);
        });
        QTest::mouseClick(child<QPushButton>(manager, "pbEdit"), Qt::LeftButton);
        clickButton(manager, QDialogButtonBox::Close);
    });
    EXPECT_EQ(MainUI::editODBCConnection(nullptr, &gp), 0);
    EXPECT_EQ(gp.odbcConnections[0].kind, 1);
    EXPECT_EQ(gp.odbcConnections[0].cstring, QStringLiteral("DSN=tdlocal;PWD=x;"));

    // Remove it: nothing left to select.
    answer("ombrixODBCConnectionsDialog", [&](QWidget *manager) {
        clickRow(child<QListWidget>(manager, "lwConnections"), 0);
        QTest::mouseClick(child<QPushButton>(manager, "pbRemove"), Qt::LeftButton);
        EXPECT_FALSE(child<QPushButton>(manager, "pbEdit")->isEnabled());
        clickButton(manager, QDialogButtonBox::Close);
    });
    EXPECT_EQ(MainUI::editODBCConnection(nullptr, &gp), -1);
    EXPECT_TRUE(gp.odbcConnections.isEmpty());
    EXPECT_EQ(MainUI::documentModifiedCount(), 3);
    MainUI::resetCounters();
}

TEST(ConnectionManager, OleDbManagerWorksOnItsOwnList)
{
    GlobalParameters gp;
    ConnectionDef a, b;
    a.name = QStringLiteral("first");
    b.name = QStringLiteral("second");
    gp.oledbConnections = {a, b};
    gp.odbcConnections = {a};
    answer("ombrixOleDBConnectionsDialog", [&](QWidget *manager) {
        auto *list = child<QListWidget>(manager, "lwConnections");
        EXPECT_EQ(list->count(), 2);
        clickRow(list, 1);
        clickButton(manager, QDialogButtonBox::Close);
    });
    EXPECT_EQ(MainUI::editOleDBConnection(nullptr, &gp), 1);
    EXPECT_EQ(MainUI::editOleDBConnection(nullptr, nullptr), -1);
}

TEST(FileDialogs, OpenAndSaveAnsweredByTyping)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QFile f(dir.filePath(QStringLiteral("in.gel_ombrix")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    GlobalParameters gp;
    gp.setFileParameterDir(dir.path());
    answer("ombrixOpenFileDialog", [&](QWidget *d) {
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        QTest::keyClicks(name, QStringLiteral("in.gel_ombrix"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    EXPECT_EQ(tGetOpenFileName(&gp, nullptr, QStringLiteral("Choose Ombrix Gel file..."), QString(),
                               QStringLiteral("OMBRIX Gel Files (*.gel_ombrix);; All files (*.*)")),
              dir.filePath(QStringLiteral("in.gel_ombrix")));

    answer("ombrixSaveFileDialog", [&](QWidget *d) {
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        QTest::keyClicks(name, QStringLiteral("new.ombrix"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    EXPECT_EQ(tGetSaveFileName(&gp, nullptr, QStringLiteral("Choose Ombrix file for save..."), dir.path(),
                               QStringLiteral("OMBRIX Files (*.ombrix);; All files (*.*)")),
              dir.filePath(QStringLiteral("new.ombrix")));

    answer("ombrixOpenFileDialog", [&](QWidget *d) { QTest::keyClick(d, Qt::Key_Escape); });
    EXPECT_EQ(tGetOpenFileName(&gp, nullptr, QStringLiteral("c"), QString(), QString()), QString());
}
