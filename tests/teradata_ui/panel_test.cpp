#include "panelfixture.h"

#include "teradata_ui/columnsizemodel.h"
#include "widgets/enhancedtabledelegate.h"
#include "standins/ombrixcore/modaldriver.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QListView>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

// Clicks where a check box or radio button reacts: on its indicator, near its left edge.
void clickIndicator(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
}

// Types text into a line edit or spin box and leaves it with Return, as a user does.
void typeAndFinish(QWidget *w, const QString &text)
{
    w->setFocus();
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
    QTest::keyClicks(w, text);
    QTest::keyClick(w, Qt::Key_Return);
}

QStringList collectedWarnings;
void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        collectedWarnings << msg;
}

} // namespace

TEST(TeradataWriterPanel, FormHasTheTabsAndConnectsEverySlotByName)
{
    collectedWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    PanelFixture f;
    qInstallMessageHandler(previous);
    for (const QString &w : std::as_const(collectedWarnings))
        EXPECT_FALSE(w.contains(QStringLiteral("connectSlotsByName"))) << w.toStdString();

    auto *tabs = f.find<QTabWidget>("tabWidget");
    ASSERT_EQ(tabs->count(), 5);
    const QStringList titles = {"Standard Parameters", "Create Table", "Performance", "FastLoad Connection",
                                "Advanced Parameters"};
    const QStringList names = {"tab", "tab_4", "tab_2", "tab_3", "tab_5"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tabs->tabText(i), titles[i]);
        EXPECT_EQ(tabs->widget(i)->objectName(), names[i]);
    }
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(f.find<QLineEdit>("lePassword")->echoMode(), QLineEdit::PasswordEchoOnEdit);
    EXPECT_EQ(f.find<QSpinBox>("spMaxStringLength")->singleStep(), 100);
    EXPECT_EQ(f.find<QPushButton>("pbRetrieveCreate")->text(),
              QStringLiteral("Retrieve the \"Create Table\" statement for the \"\" Table from the database."));
    EXPECT_EQ(f.panel->metaObject()->className(), QStringLiteral("Interface_ActionTeradataWriter"));
}

TEST(TeradataWriterPanel, ShowsTheSettingsAndClampsOutOfRangeValues)
{
    PanelFixture f([](TeradataWriterSettings &s) {
        s.login = "u";
        s.tableName = "SALES";
        s.maxStringLength = 50;
        s.castFloat = 5;
        s.castChar = 1;
        s.writeAllRows = false;
        s.writeAllColumns = false;
        s.Columns = {"a", "b"};
        s.testCol = "region";
    });
    EXPECT_EQ(f.find<QLineEdit>("leLogin")->text(), "u");
    EXPECT_EQ(f.find<QSpinBox>("spMaxStringLength")->value(), 100);
    for (const char *rb : {"rbFLOATAbort", "rbFLOATNull", "rbFLOATNan", "rbFLOAT0"})
        EXPECT_FALSE(f.find<QRadioButton>(rb)->isChecked()) << rb;
    EXPECT_TRUE(f.find<QRadioButton>("rbVCTruncate")->isChecked());
    EXPECT_TRUE(f.find<QRadioButton>("rbWriteSelectedRows")->isChecked());
    EXPECT_TRUE(f.find<QRadioButton>("rbInsertUD")->isChecked());
    EXPECT_EQ(f.find<QPushButton>("pbTestVar")->text(), "region");
    EXPECT_FALSE(f.find<QPushButton>("pbColumns")->text().isEmpty());

    // The bound reaches the settings at the next commit; nothing else changes.
    f.panel->commitEdits();
    EXPECT_EQ(f.action->settings.maxStringLength, 100);
    EXPECT_EQ(MainUI::documentModifiedCount(), 1);
}

TEST(TeradataWriterPanel, EditedFieldsReachTheSettingsOnlyWhenDifferent)
{
    struct Case
    {
        const char *widget;
        QString typed;
        std::function<bool(const TeradataWriterSettings &)> stored;
    };
    const std::vector<Case> cases = {
        {"leLogin", "dbc", [](auto &s) { return s.login == "dbc"; }},
        {"lePassword", "secret", [](auto &s) { return s.password == "secret"; }},
        {"leTDPID", "tdprod", [](auto &s) { return s.tdPID == "tdprod"; }},
        {"leFLOptions", "-x 1", [](auto &s) { return s.flOptions == "-x 1"; }},
        {"leEqualValue", "EU", [](auto &s) { return s.testValue == "EU"; }},
        {"sbMaxSession", "8", [](auto &s) { return s.maxSession == 8; }},
        {"sbMinSession", "2", [](auto &s) { return s.minSession == 2; }},
        {"spMemoryBufferSize", "64", [](auto &s) { return s.memoryBufferSize == 64; }},
    };
    for (const Case &c : cases) {
        PanelFixture f;
        typeAndFinish(f.reveal(c.widget), c.typed);
        EXPECT_TRUE(c.stored(f.action->settings)) << c.widget;
        EXPECT_EQ(MainUI::documentModifiedCount(), 1) << c.widget;
        // Leaving the field again with the same value changes nothing and tells nobody.
        f.panel->commitEdits();
        EXPECT_EQ(MainUI::documentModifiedCount(), 1) << c.widget;
    }
}

TEST(TeradataWriterPanel, CommitEditsFlushesWhatIsStillBeingTyped)
{
    PanelFixture f;
    auto *options = f.find<QLineEdit>("leFLOptions");
    options->setFocus();
    QTest::keyClicks(options, "-v");
    auto *script = f.find<QPlainTextEdit>("pteScript");
    script->clear();
    f.panel->commitEdits();
    EXPECT_EQ(f.action->settings.flOptions, "-v");
    EXPECT_TRUE(f.action->settings.Script.isEmpty());
    EXPECT_EQ(MainUI::documentModifiedCount(), 2);
}

TEST(TeradataWriterPanel, ScriptEditorsKeepWhatTheyCannotShowUntilEdited)
{
    const QString script = QStringLiteral("a\r\nb\rc") + QChar(0x00A0);
    const QString createTable = QStringLiteral("CREATE TABLE t\r\n(a INT)");
    PanelFixture f([&](TeradataWriterSettings &s) {
        s.Script = script;
        s.CreateTable = createTable;
    });
    // Opening and leaving the editors keeps carriage returns and no-break spaces, and tells nobody.
    f.find<QPlainTextEdit>("pteScript")->setFocus();
    f.find<QPlainTextEdit>("pteCreateTable")->setFocus();
    f.panel->commitEdits();
    EXPECT_EQ(f.action->settings.Script.toStdU16String(), script.toStdU16String());
    EXPECT_EQ(f.action->settings.CreateTable.toStdU16String(), createTable.toStdU16String());
    EXPECT_EQ(MainUI::documentModifiedCount(), 0);
    // An edit stores what the editor holds.
    auto *editor = f.find<QPlainTextEdit>("pteCreateTable");
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor, ";");
    f.panel->commitEdits();
    EXPECT_EQ(f.action->settings.CreateTable.toStdString(), "CREATE TABLE t\n(a INT);");
    EXPECT_EQ(MainUI::documentModifiedCount(), 1);
}

TEST(TeradataWriterPanel, TableNameRenamesTheRetrieveButton)
{
    PanelFixture f;
    typeAndFinish(f.reveal("leTable"), "ORDERS");
    EXPECT_EQ(f.action->settings.tableName, "ORDERS");
    EXPECT_EQ(f.find<QPushButton>("pbRetrieveCreate")->text(),
              QStringLiteral("Retrieve the \"Create Table\" statement for the \"ORDERS\" Table from the database."));
}

TEST(TeradataWriterPanel, StatusNameIsTrimmedAndReportedAsAPropertyChange)
{
    PanelFixture f;
    typeAndFinish(f.reveal("leStatusName"), "  LOAD_STATE  ");
    EXPECT_EQ(f.action->settings.statusName, "LOAD_STATE");
    EXPECT_EQ(MainUI::propertiesChangedCount(), 1);
    EXPECT_EQ(MainUI::documentModifiedCount(), 0);
}

TEST(TeradataWriterPanel, ClicksWriteAndNotifyEveryTime)
{
    PanelFixture f;
    struct Click
    {
        const char *button;
        std::function<bool(const TeradataWriterSettings &)> stored;
    };
    const std::vector<Click> clicks = {
        {"rbInsertUD", [](auto &s) { return !s.writeAllColumns; }},
        {"rbInsertAll", [](auto &s) { return s.writeAllColumns; }},
        {"rbWriteSelectedRows", [](auto &s) { return !s.writeAllRows; }},
        {"rbWriteAllRows", [](auto &s) { return s.writeAllRows; }},
        {"rbVCTruncate", [](auto &s) { return s.castChar == 1; }},
        {"rbVCAbort", [](auto &s) { return s.castChar == 0; }},
        {"rbFLOATNull", [](auto &s) { return s.castFloat == 1; }},
        {"rbFLOATNan", [](auto &s) { return s.castFloat == 2; }},
        {"rbFLOAT0", [](auto &s) { return s.castFloat == 3; }},
        {"rbFLOATAbort", [](auto &s) { return s.castFloat == 0; }},
        {"cbUseInt32", [](auto &s) { return s.castNumber == 1; }},
        {"cbOutputScript", [](auto &s) { return s.outputScript; }},
        {"cbDebug", [](auto &s) { return s.debug; }},
        {"cbCheckColumnNames", [](auto &s) { return !s.checkColumnNames; }},
    };
    int expected = 0;
    for (const Click &c : clicks) {
        clickIndicator(f.reveal(c.button));
        EXPECT_TRUE(c.stored(f.action->settings)) << c.button;
        EXPECT_EQ(MainUI::documentModifiedCount(), ++expected) << c.button;
    }
    // A radio button already checked still writes and notifies.
    clickIndicator(f.reveal("rbFLOATAbort"));
    EXPECT_EQ(MainUI::documentModifiedCount(), ++expected);
}

TEST(TeradataWriterPanel, ResetRestoresTheDefaultScript)
{
    PanelFixture f([](TeradataWriterSettings &s) { s.Script = "logoff;"; });
    QTest::mouseClick(f.reveal("pbReset"), Qt::LeftButton);
    EXPECT_EQ(f.action->settings.Script, defaultScriptTemplate());
    EXPECT_EQ(f.find<QPlainTextEdit>("pteScript")->toPlainText(), defaultScriptTemplate());
    EXPECT_EQ(MainUI::documentModifiedCount(), 1);
    QTest::mouseClick(f.reveal("pbReset"), Qt::LeftButton);
    EXPECT_EQ(MainUI::documentModifiedCount(), 1);
}

TEST(ColumnSizeTable, AddEditAndRemoveThroughTheButtonsAndTheDelegate)
{
    PanelFixture f([](TeradataWriterSettings &s) {
        for (const char *n : {"c0", "c1", "c2", "c3", "c4"})
            s.Definitions.append(Def{n, 10, 0});
    });
    auto *view = f.find<QTableView>("tableView");
    QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(view->model()->headerData(0, Qt::Horizontal).toString(), "Column Name");
    EXPECT_EQ(view->model()->headerData(2, Qt::Horizontal).toString(), "Type");

    // Rows 1 and 3 selected: the former rows 0, 2 and 4 stay, in order.
    view->selectionModel()->select(view->model()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->selectionModel()->select(view->model()->index(3, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::mouseClick(f.reveal("pbRemove"), Qt::LeftButton);
    ASSERT_EQ(f.action->settings.Definitions.size(), 3);
    EXPECT_EQ(f.action->settings.Definitions[1].name, "c2");
    EXPECT_EQ(MainUI::documentModifiedCount(), 1);

    QTest::mouseClick(f.reveal("pbAdd"), Qt::LeftButton);
    QTest::mouseClick(f.reveal("pbAdd"), Qt::LeftButton);
    ASSERT_EQ(f.action->settings.Definitions.size(), 5);
    EXPECT_EQ(f.action->settings.Definitions[4].name, QString());
    EXPECT_EQ(f.action->settings.Definitions[4].len, 0);
    EXPECT_EQ(MainUI::documentModifiedCount(), 1);
    EXPECT_EQ(view->model()->rowCount(), 5);

    // A name typed with blanks is stored trimmed; typing it again changes nothing.
    QAbstractItemModel *m = view->model();
    EXPECT_TRUE(m->setData(m->index(4, 0), "  amount ", Qt::EditRole));
    EXPECT_EQ(f.action->settings.Definitions[4].name, "amount");
    EXPECT_EQ(MainUI::propertiesChangedCount(), 1);
    EXPECT_TRUE(m->setData(m->index(4, 0), "amount", Qt::EditRole));
    EXPECT_EQ(MainUI::propertiesChangedCount(), 1);
    EXPECT_FALSE(m->setData(m->index(4, 0), "x", Qt::DisplayRole));
    EXPECT_FALSE(m->data(m->index(4, 0), Qt::EditRole).isValid());

    // The type cell's editor writes the chosen position.
    view->edit(m->index(4, 2));
    auto *combo = view->findChild<QComboBox *>();
    ASSERT_NE(combo, nullptr);
    QStringList offered;
    for (int k = 0; k < combo->count(); ++k)
        offered << combo->itemText(k);
    EXPECT_EQ(offered, QStringList({"STRING", "FLOAT", "DECIMAL", "BYTEINT", "SMALLINT", "INTEGER", "BIGINT",
                                    "VARCHAR"}));
    combo->setCurrentIndex(2);
    view->itemDelegate()->setModelData(combo, m, m->index(4, 2));
    EXPECT_EQ(f.action->settings.Definitions[4].t, Def::Decimal);
    combo->setCurrentIndex(7);
    view->itemDelegate()->setModelData(combo, m, m->index(4, 2));
    EXPECT_EQ(f.action->settings.Definitions[4].t, Def::VarChar);

    // No selection and no current cell: nothing is removed.
    view->selectionModel()->clear();
    view->setCurrentIndex(QModelIndex());
    QTest::mouseClick(f.reveal("pbRemove"), Qt::LeftButton);
    EXPECT_EQ(f.action->settings.Definitions.size(), 5);
}

// What the optimize tool stored (a length of 1000) and a type code no list offers stay as
// they are when their cell editors are opened and closed, and the host hears of no change.
TEST(ColumnSizeTable, OpeningAndClosingCellEditorsChangesNothing)
{
    PanelFixture f([](TeradataWriterSettings &s) { s.Definitions.append(Def{"note", 1000, 8}); });
    auto *view = f.find<QTableView>("tableView");
    QAbstractItemModel *m = view->model();
    for (int column : {1, 2}) {
        view->setCurrentIndex(m->index(0, column));
        view->edit(m->index(0, column));
        QWidget *editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }
    EXPECT_EQ(f.action->settings.Definitions[0].len, 1000);
    EXPECT_EQ(f.action->settings.Definitions[0].t, 8);
    EXPECT_EQ(MainUI::propertiesChangedCount(), 0);
    EXPECT_EQ(MainUI::documentModifiedCount(), 0);
}

// Browse offers FastLoad by its Linux name: the dialog lists a program without a dot in its name under
// both filters, and the chosen path reaches the settings.
TEST(TeradataWriterPanel, BrowseListsFastLoadWithoutADotInItsName)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("fastload"));
    for (const QString &path : {program, dir.filePath(QStringLiteral("tdload")), dir.filePath(QStringLiteral("notes.txt"))}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        if (!path.endsWith(QLatin1String(".txt")))
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    PanelFixture f([&](TeradataWriterSettings &s) { s.fastLoadPath = dir.filePath(QStringLiteral("old")); });
    QStringList filters;
    QList<QStringList> listed;   // the files shown under each filter
    bool shown = false;
    ombrix::test::whenShown(QStringLiteral("ombrixOpenFileDialog"), [&](QWidget *w) {
        shown = true;
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
        for (const QString &filter : std::as_const(filters)) {
            dialog->selectNameFilter(filter);
            QStringList names;
            QTest::qWaitFor([&] {
                names.clear();
                for (int r = 0; view && r < view->model()->rowCount(view->rootIndex()); ++r)
                    names << view->model()->index(r, 0, view->rootIndex()).data().toString();
                // The listing is filled in the background: wait for what each filter must show.
                return names.contains(QStringLiteral("fastload")) &&
                       (listed.isEmpty() || names.contains(QStringLiteral("notes.txt")));
            }, 5000);
            listed << names;
        }
        dialog->selectNameFilter(filters.value(0));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!name) {
            ADD_FAILURE() << "the file dialog has no file name field";
            QMetaObject::invokeMethod(dialog, "reject");
            return;
        }
        name->setText(QStringLiteral("fastload"));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::mouseClick(f.reveal("pbBrowse"), Qt::LeftButton);
    ASSERT_TRUE(shown);
    EXPECT_EQ(filters, (QStringList{"FastLoad (fastload)", "All files (*)"}));
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0], QStringList{"fastload"});
    EXPECT_EQ(listed[1], (QStringList{"fastload", "notes.txt", "tdload"}));
    EXPECT_EQ(f.action->settings.fastLoadPath, program);
}
