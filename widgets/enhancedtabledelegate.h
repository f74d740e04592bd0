// A delegate for table views whose columns hold typed values: check boxes, decimal and whole numbers,
// choices from a fixed list (the model stores the choice's position), colours, dates and bar gauges.
// Columns of no listed kind behave as with QItemDelegate. The lists are fixed at construction. An editor
// writes its value back only when the user changed it, so opening and closing a cell changes nothing.
#pragma once
#include <QItemDelegate>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QVector>

class QComboBox;
class QTableView;

class EnhancedTableDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    using ComboSpec = QPair<QList<int>, QList<QStringList>>;

    static constexpr double doubleMinimum = 0.0;
    static constexpr double doubleMaximum = 300.0;
    static constexpr int intMinimum = 0;
    static constexpr int intMaximum = 300;
    static constexpr int checkOffset = 15;          // check boxes sit this far right of the standard spot
    static constexpr int comboCharWidth = 7;        // pixels per character of the longest choice

    // No parent: the owner deletes the delegate after the last view that uses it.
    EnhancedTableDelegate(QList<int> checkColumns, QList<int> doubleColumns, QList<int> intColumns,
                          ComboSpec combo, QList<int> colorColumns, QList<int> dateColumns,
                          QList<int> barColumns);
    ~EnhancedTableDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    static QString dateFormat() { return QStringLiteral("dd/M/yyyy"); }
    static QString unknownChoiceText() { return QStringLiteral("--"); }
    // What a whole-number editor tells the user who types a number outside its range.
    static QString wholeNumberRangeText(int low, int high)
    {
        return QStringLiteral("Enter a whole number from %1 to %2.").arg(low).arg(high);
    }

    // Width of the bar's text part for a cell of the given width.
    static int barTextWidth(int cellWidth);

signals:
    void rightClickPressed(int row);
    void cbClicked();

private:
    int comboPosition(int column) const;   // position in comboColumns, -1 when not a choice column

    QList<int> checkColumns;
    QList<int> doubleColumns;
    QList<int> intColumns;
    QList<int> colorColumns;
    QList<int> dateColumns;
    QList<int> barColumns;
    QVector<int> comboWidths;
    QList<int> comboColumns;
    QList<QStringList> comboItems;
    mutable QPointer<QComboBox> currentCombo;   // the choice editor loaded last; cleared on commit
};

// The rows, ascending, that intersect the view's selection; when none does, the row of the current index
// if valid; otherwise empty.
QVector<int> selectedRows(QTableView *view);
