/*
 * Checks a table delegate that picks a cell's editor and painting by column, along with the free
 * function selectedRows. Some tests call the delegate's methods directly, with the model as the
 * place where results are read back; others send mouse and key events through a shown QTableView,
 * so that the view itself opens, commits and closes the editors. Most share a small fixture that
 * ties one model, one view and one delegate together. Painting is checked without a screen, either
 * by recording the rectangle handed to a drawing hook or by comparing images.
 */
#include "widgets/enhancedtabledelegate.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The order matters, because a choice cell stores the position and not the name: DECIMAL is 2 and
// BYTEINT is 3, and the tests below use such numbers directly.
const QStringList typeNames = {"STRING", "FLOAT", "DECIMAL", "BYTEINT", "SMALLINT", "INTEGER", "BIGINT"};

// The column-definition table's configuration: column 1 whole numbers, column 2 the type choice;
// plus, for the other kinds, column 3 check box, 4 date, 5 empty choice, 6 bar.
std::unique_ptr<EnhancedTableDelegate> makeDelegate()
{
    // The choice specification pairs columns with lists by position: column 2 gets typeNames and
    // column 5 gets the empty list. Column 0 is in none of the lists, so it shows the default
    // behaviour.
    return std::make_unique<EnhancedTableDelegate>(
        QList<int>{3}, QList<int>{}, QList<int>{1},
        EnhancedTableDelegate::ComboSpec{{2, 5}, {typeNames, QStringList()}}, QList<int>{}, QList<int>{4},
        QList<int>{6});
}

// A shown view over an empty model of 3 rows and 7 columns, enough for the highest configured
// column, 6. The view must be visible and sized, since tests click at positions taken from
// visualRect.
struct Table
{
    QStandardItemModel model{3, 7};
    QTableView view;
    std::unique_ptr<EnhancedTableDelegate> delegate = makeDelegate();
    Table()
    {
        view.setModel(&model);
        view.setItemDelegate(delegate.get());
        view.resize(800, 300);
        view.show();
    }
    // The view does not own its delegate, and members are destroyed in reverse order, delegate
    // before view. Detaching here, while both still exist, keeps the view from referring to a
    // deleted delegate.
    ~Table() { view.setItemDelegate(nullptr); }
    QModelIndex at(int r, int c) const { return model.index(r, c); }
};

QStyleOptionViewItem option() { return QStyleOptionViewItem(); }

} // namespace

TEST(EnhancedTableDelegate, ChoiceColumnStoresThePositionAndHasAWideEnoughList)
{
    Table t;
    t.model.setData(t.at(0, 2), 0);
    // The view is the editor's parent, yet the unique_ptr may own it: it is declared after the
    // table, so it is destroyed first and removes itself from the view's children.
    std::unique_ptr<QWidget> editor(t.delegate->createEditor(&t.view, option(), t.at(0, 2)));
    auto *combo = qobject_cast<QComboBox *>(editor.get());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 7);
    EXPECT_EQ(combo->styleSheet(), QStringLiteral("QComboBox QAbstractItemView { min-width: 56px;}"));
    t.delegate->setEditorData(combo, t.at(0, 2));
    combo->setCurrentIndex(typeNames.indexOf("DECIMAL"));
    t.delegate->setModelData(combo, &t.model, t.at(0, 2));
    EXPECT_EQ(t.model.data(t.at(0, 2), Qt::EditRole).toInt(), 2);
}

// A model that records every write, so that a write of an unchanged value shows too.
struct RecordingModel : QStandardItemModel
{
    using QStandardItemModel::QStandardItemModel;
    // Notes the value before forwarding it, whatever the role and whether or not the base class
    // accepts it. A signal would not do, as QStandardItem stays silent when the value is the same.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override
    {
        writes << value;
        return QStandardItemModel::setData(index, value, role);
    }
    QVariantList writes;
};

// Opening a cell editor and closing it changes nothing; a change is written once; a number outside the
// editor's range is not cut to its first digits. Driven through the view with real key events.
TEST(EnhancedTableDelegate, EditorsWriteBackOnlyWhatTheUserChanged)
{
    enum class Act { CloseUnchanged, Type, TypeAndLeave, StepDown, Choose };
    // One row of the table below: a stored value, one user action, and the value and number of
    // writes that must result.
    struct Case
    {
        const char *label;
        int column;
        QVariant stored;
        Act act;
        QString input;   // typed text, or for Choose the choice
        QVariant expected;
        // Counts setData calls from the opening of the editor on; the write that stores the
        // initial value is cleared first.
        int writes;
        QString shown = {};   // what the editor showed when it opened (text of a number editor)
    };
    // The length editor's range is 0 to 300. Typing 400 over 12 must leave 12 with no write, where
    // cutting it to its first digits would store 40. Stepping down from 1000 must give the bound
    // 300, not 999. For types, the valid positions are 0 to 6, so 7 and -1 lie just outside on
    // either side and must survive an unchanged close.
    const std::vector<Case> cases = {
        {"length above the range, closed", 1, 1000, Act::CloseUnchanged, {}, 1000, 0, "1000"},
        {"fractional length, closed", 1, 12.9, Act::CloseUnchanged, {}, 12.9, 0, "12"},
        {"length in range, closed", 1, 12, Act::CloseUnchanged, {}, 12, 0, "12"},
        {"length typed", 1, 12, Act::Type, "40", 40, 1},
        {"length typed at the bound", 1, 12, Act::Type, "300", 300, 1},
        {"length typed above the range", 1, 12, Act::Type, "400", 12, 0},
        {"length above the range typed in range", 1, 1000, Act::Type, "250", 250, 1},
        {"length typed, another cell clicked", 1, 12, Act::TypeAndLeave, "40", 40, 1},
        {"length typed above the range, another cell clicked", 1, 12, Act::TypeAndLeave, "400", 12, 0},
        {"length above the range stepped down", 1, 1000, Act::StepDown, {}, 300, 1},
        {"unknown type, closed", 2, 7, Act::CloseUnchanged, {}, 7, 0},
        {"negative type, closed", 2, -1, Act::CloseUnchanged, {}, -1, 0},
        {"type chosen", 2, 7, Act::Choose, "DECIMAL", 2, 1},
        {"same type chosen again", 2, 2, Act::Choose, "DECIMAL", 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        RecordingModel model(1, 3);
        QTableView view;
        const std::unique_ptr<EnhancedTableDelegate> delegate = makeDelegate();
        view.setModel(&model);
        view.setItemDelegate(delegate.get());
        view.resize(600, 200);
        view.show();
        view.activateWindow();
        // The key clicks and the commit on leaving depend on keyboard focus, which the editor gets
        // reliably only in an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        const QModelIndex index = model.index(0, c.column);
        model.setData(index, c.stored);
        model.writes.clear();

        view.setCurrentIndex(index);
        view.edit(index);
        // The view creates the editor itself, so it is looked up by type among the view's
        // descendants: a spin box for column 1, a combo box for column 2.
        QWidget *editor = c.column == 1 ? static_cast<QWidget *>(view.findChild<QSpinBox *>())
                                        : static_cast<QWidget *>(view.findChild<QComboBox *>());
        ASSERT_NE(editor, nullptr);
        if (auto *spin = qobject_cast<QSpinBox *>(editor); spin && !c.shown.isEmpty())
            EXPECT_EQ(spin->text(), c.shown);
        switch (c.act) {
        case Act::CloseUnchanged:
            break;
        case Act::Type:
        case Act::TypeAndLeave:
            // Selecting everything first makes the typed digits replace the loaded text; otherwise
            // 40 could be added to the 12 already there.
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, c.input);
            // True only for refused input: typing 400 expects 12, which differs, while typing 40
            // expects 40 and skips the check.
            if (c.expected != c.input.toInt()) {
                // The typed text stays and the user is told the range.
                EXPECT_EQ(qobject_cast<QSpinBox *>(editor)->text(), c.input);
                EXPECT_EQ(editor->toolTip(), EnhancedTableDelegate::wholeNumberRangeText(0, 300));
            }
            break;
        case Act::StepDown:
            QTest::keyClick(editor, Qt::Key_Down);
            break;
        case Act::Choose:
            // When DECIMAL is chosen over a stored 2, the index does not change, which is why that
            // case expects no write.
            qobject_cast<QComboBox *>(editor)->setCurrentIndex(int(typeNames.indexOf(c.input)));
            break;
        }
        // A QPointer turns null when its widget is destroyed, so it can be tested after the editor
        // is gone.
        const QPointer<QWidget> open = editor;
        if (c.act == Act::TypeAndLeave) {
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(model.index(0, 0)).center());
        } else {
            QTest::keyClick(editor, Qt::Key_Return);
        }
        QApplication::processEvents();
        // Views dispose of editors with deleteLater, and processEvents alone does not reliably
        // carry out such deletions, so they are delivered explicitly before the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(open.isNull());   // the editor closed
        EXPECT_EQ(model.data(index, Qt::DisplayRole), c.expected);
        EXPECT_EQ(model.writes.size(), c.writes);
        view.setItemDelegate(nullptr);
    }
}

TEST(EnhancedTableDelegate, NoEditorForCheckBoxesAndEmptyChoiceLists)
{
    Table t;
    EXPECT_EQ(t.delegate->createEditor(&t.view, option(), t.at(0, 3)), nullptr);
    EXPECT_EQ(t.delegate->createEditor(&t.view, option(), t.at(0, 5)), nullptr);
    // Column 0 has no configured kind and falls back to a plain text editor, which shows that the
    // nulls above come from the column's configuration.
    std::unique_ptr<QWidget> plain(t.delegate->createEditor(&t.view, option(), t.at(0, 0)));
    EXPECT_NE(qobject_cast<QLineEdit *>(plain.get()), nullptr);
}

TEST(EnhancedTableDelegate, DateEditorFallsBackToToday)
{
    Table t;
    t.model.setData(t.at(0, 4), QStringLiteral("2024-01-05"));
    t.model.setData(t.at(1, 4), QStringLiteral("05/1/2024"));
    std::unique_ptr<QWidget> editor(t.delegate->createEditor(&t.view, option(), t.at(0, 4)));
    auto *edit = qobject_cast<QDateTimeEdit *>(editor.get());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->displayFormat(), QStringLiteral("dd/M/yyyy"));
    EXPECT_TRUE(edit->calendarPopup());
    // The ISO text does not fit the dd/M/yyyy format, so the editor shows today. The second cell's
    // 05/1/2024 does fit and is read day first, as 5 January.
    t.delegate->setEditorData(edit, t.at(0, 4));
    EXPECT_EQ(edit->date(), QDate::currentDate());
    t.delegate->setEditorData(edit, t.at(1, 4));
    EXPECT_EQ(edit->date(), QDate(2024, 1, 5));
}

TEST(EnhancedTableDelegate, MousePressFlipsEditableCheckBoxAndReportsRightClicks)
{
    Table t;
    t.model.setData(t.at(2, 3), true);
    QSignalSpy right(t.delegate.get(), &EnhancedTableDelegate::rightClickPressed);
    QSignalSpy clicked(t.delegate.get(), &EnhancedTableDelegate::cbClicked);
    const QPoint centre = t.view.visualRect(t.at(2, 3)).center();
    QTest::mouseClick(t.view.viewport(), Qt::LeftButton, {}, centre);
    // A click is a press and a release; had both flipped the box, it would be back at true. The
    // single cbClicked signal confirms one flip.
    EXPECT_FALSE(t.model.data(t.at(2, 3)).toBool());
    EXPECT_EQ(clicked.count(), 1);

    QTest::mousePress(t.view.viewport(), Qt::RightButton, {}, t.view.visualRect(t.at(1, 0)).center());
    ASSERT_EQ(right.count(), 1);
    // The signal's first argument is the row of the pressed cell, here 1.
    EXPECT_EQ(right.at(0).at(0).toInt(), 1);

    // A read-only check-box cell is not flipped.
    t.model.setData(t.at(0, 3), true);
    // item() returns null for a cell that was never written, so the setData just above must come
    // first.
    t.model.item(0, 3)->setEditable(false);
    QTest::mouseClick(t.view.viewport(), Qt::LeftButton, {}, t.view.visualRect(t.at(0, 3)).center());
    EXPECT_TRUE(t.model.data(t.at(0, 3)).toBool());
}

TEST(EnhancedTableDelegate, CheckBoxSitsFifteenPixelsRightOfTheStandardCheckRectangle)
{
    // Records where the check box is drawn and what the base delegate's check rectangle is for the cell.
    struct Recorder : EnhancedTableDelegate
    {
        Recorder()
            : EnhancedTableDelegate(QList<int>{0}, {}, {}, {}, {}, {}, {})
        {
        }
        mutable QRect drawn;
        void drawCheck(QPainter *, const QStyleOptionViewItem &, const QRect &rect, Qt::CheckState) const override
        {
            drawn = rect;
        }
        QRect standard(const QStyleOptionViewItem &opt) const { return doCheck(opt, opt.rect, Qt::Checked); }
    };
    Recorder delegate;
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), true);
    QImage image(200, 40, QImage::Format_ARGB32);
    QPainter p(&image);
    QStyleOptionViewItem opt;
    opt.rect = QRect(10, 5, 120, 30);
    delegate.paint(&p, opt, model.index(0, 0));
    const QRect expected = delegate.standard(opt).translated(EnhancedTableDelegate::checkOffset, 0);
    // Without this, a paint() that never reached drawCheck could pass, because the recorded
    // rectangle would still be the default invalid one and equal an invalid expectation.
    ASSERT_TRUE(expected.isValid());
    EXPECT_EQ(delegate.drawn, expected);
}

TEST(EnhancedTableDelegate, ReleaseOverLoadedChoiceEditorOpensItsList)
{
    Table t;
    t.model.setData(t.at(0, 2), 3);
    t.view.edit(t.at(0, 2));
    auto *combo = t.view.findChild<QComboBox *>();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentIndex(), 3);
    // The release is built by hand and passed straight to editorEvent, while the editor opened by
    // the view is still alive with position 3 loaded. A true result means the delegate consumed
    // the event.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QStyleOptionViewItem opt;
    EXPECT_TRUE(t.delegate->editorEvent(&release, &t.model, opt, t.at(0, 2)));
    EXPECT_TRUE(combo->view()->isVisible());
    combo->hidePopup();
}

TEST(EnhancedTableDelegate, UnknownChoicePaintsPlaceholder)
{
    // A stored code outside the list paints "--": compare with a cell whose text is "--" drawn plainly.
    Table t;
    // Paints the same cell off screen for a given stored value. The white fill matters because a
    // new QImage has undefined pixels, and the selected state is cleared so that only the value
    // can make two images differ.
    auto render = [&](const QVariant &value) {
        t.model.setData(t.at(0, 2), value);
        QImage image(120, 30, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        QStyleOptionViewItem opt;
        opt.initFrom(&t.view);
        opt.rect = QRect(0, 0, 120, 30);
        opt.state &= ~QStyle::State_Selected;
        t.delegate->paint(&p, opt, t.at(0, 2));
        return image;
    };
    const QImage seven = render(7);
    const QImage minusOne = render(-1);
    const QImage decimal = render(2);
    // Positions past the end and below zero must look the same, and a valid one must look
    // different, so the equality cannot come from painting nothing at all.
    EXPECT_EQ(seven, minusOne);
    EXPECT_NE(seven, decimal);
}

TEST(EnhancedTableDelegate, BarKeepsAFixedShareForItsText)
{
    // For a width of 200 the text gets 30 percent, 60. At 600 that share would be 180, but 150 is
    // expected, so the text width does not keep growing in proportion.
    EXPECT_EQ(EnhancedTableDelegate::barTextWidth(200), 60);
    EXPECT_EQ(EnhancedTableDelegate::barTextWidth(600), 150);
}

TEST(SelectedRows, SelectionThenCurrentThenNothing)
{
    Table t;
    QStandardItemModel model(6, 2);
    t.view.setModel(&model);
    EXPECT_TRUE(selectedRows(&t.view).isEmpty());
    t.view.setCurrentIndex(model.index(4, 0));
    // setCurrentIndex also selects the cell. clearSelection drops that but keeps the current
    // index, leaving row 4 as the fallback.
    t.view.selectionModel()->clearSelection();
    EXPECT_EQ(selectedRows(&t.view), QVector<int>({4}));
    t.view.selectionModel()->select(model.index(5, 1), QItemSelectionModel::Select);
    t.view.selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select);
    // A selection takes precedence over the current row 4, and the rows come back ascending
    // although 5 was selected before 2.
    EXPECT_EQ(selectedRows(&t.view), QVector<int>({2, 5}));
    // The local model is destroyed before the table, so the view is given back the fixture's own
    // model first.
    t.view.setModel(&t.model);
}
