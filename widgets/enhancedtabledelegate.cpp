#include "enhancedtabledelegate.h"

#include <QAbstractItemModel>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QToolTip>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int colorRole = Qt::UserRole;          // 32: the colour of a colour cell, as an integer
constexpr int barMinimumRole = Qt::UserRole;     // 32
constexpr int barMaximumRole = Qt::UserRole + 1; // 33

bool isInvalid(const QModelIndex &index)
{
    return index.row() < 0 || index.column() < 0 || index.model() == nullptr;
}

QPalette::ColorGroup colorGroup(const QStyleOptionViewItem &option)
{
    if (!(option.state & QStyle::State_Enabled))
        return QPalette::Disabled;
    return (option.state & QStyle::State_Active) ? QPalette::Normal : QPalette::Inactive;
}

int truncated(const QVariant &value)
{
    return static_cast<int>(std::trunc(value.toDouble()));
}

// The editor's value right after it was loaded from the model: closing an editor whose value is still
// this one writes nothing back, so that opening and closing a cell never changes what it holds.
constexpr char loadedProperty[] = "enhancedTableDelegateLoaded";

void rememberLoaded(QWidget *editor, const QVariant &value) { editor->setProperty(loadedProperty, value); }

bool unchangedSinceLoaded(const QWidget *editor, const QVariant &value)
{
    const QVariant loaded = editor->property(loadedProperty);
    return loaded.isValid() && loaded == value;
}

// The whole-number editor. The user may store a number within [low, high]; a stored number outside that
// range is shown as it is (the editor's own range includes it) and kept unless the user changes it. A
// typed number outside the range is not cut to its first digits: the editor keeps the text, tells the
// user the range and, when it closes, goes back to its last accepted value.
class WholeNumberEditor : public QSpinBox
{
public:
    WholeNumberEditor(QWidget *parent, int low, int high) : QSpinBox(parent), low(low), high(high)
    {
        setRange(low, high);
        // Without keyboard tracking the value changes only when a typed text is taken as a whole: a text
        // outside the range then falls back to the value before the typing, not to "40" of "400".
        setKeyboardTracking(false);
        setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    }

    void load(int value)
    {
        loaded = value;
        setRange(std::min(low, value), std::max(high, value));
        setValue(value);
    }

    bool admits(int value) const { return value == loaded || (value >= low && value <= high); }

    // The number the editor's text holds, which may not have reached value() yet (the view commits on
    // focus loss before the spin box takes its text); false when the text is no number of the range.
    bool typedValue(int *out) const
    {
        QString text = lineEdit()->text();
        int pos = 0;
        if (validate(text, pos) != QValidator::Acceptable)
            return false;
        *out = valueFromText(text);
        return admits(*out);
    }

    QValidator::State validate(QString &input, int &pos) const override
    {
        const QString text = input.trimmed();
        if (text.isEmpty())
            return QValidator::Intermediate;
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok);
        bool digitsOnly = ok;
        for (const QChar c : text)
            digitsOnly = digitsOnly && (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+'));
        if (!digitsOnly)
            return text == QLatin1String("-") || text == QLatin1String("+") ? QValidator::Intermediate
                                                                            : QValidator::Invalid;
        if (n >= INT_MIN && n <= INT_MAX && admits(int(n)))
            return QSpinBox::validate(input, pos);
        showRange();
        return QValidator::Intermediate;
    }

    void stepBy(int steps) override
    {
        const qlonglong next = qlonglong(value()) + steps;
        if (next >= low && next <= high)
            setValue(int(next));
        else if (value() > high && steps < 0)
            setValue(high);
        else if (value() < low && steps > 0)
            setValue(low);
    }

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
    void showRange() const
    {
        const QString hint = EnhancedTableDelegate::wholeNumberRangeText(low, high);
        QWidget *self = const_cast<WholeNumberEditor *>(this);
        self->setToolTip(hint);
        QToolTip::showText(mapToGlobal(QPoint(0, height())), hint, self);
    }

    int low;
    int high;
    int loaded = 0;
};

} // namespace

EnhancedTableDelegate::EnhancedTableDelegate(QList<int> checkColumns, QList<int> doubleColumns,
                                             QList<int> intColumns, ComboSpec combo, QList<int> colorColumns,
                                             QList<int> dateColumns, QList<int> barColumns)
    : QItemDelegate(nullptr), checkColumns(std::move(checkColumns)), doubleColumns(std::move(doubleColumns)),
      intColumns(std::move(intColumns)), colorColumns(std::move(colorColumns)),
      dateColumns(std::move(dateColumns)), barColumns(std::move(barColumns)),
      comboColumns(std::move(combo.first)), comboItems(std::move(combo.second))
{
    comboWidths.reserve(comboColumns.size());
    for (int k = 0; k < comboColumns.size(); ++k) {
        qsizetype longest = 0;
        if (k < comboItems.size())
            for (const QString &item : std::as_const(comboItems[k]))
                longest = std::max(longest, item.size());
        comboWidths.append(static_cast<int>(longest) * comboCharWidth);
    }
    // A choice column without a list behaves as one with an empty list.
    while (comboItems.size() < comboColumns.size())
        comboItems.append(QStringList());
}

EnhancedTableDelegate::~EnhancedTableDelegate() = default;

int EnhancedTableDelegate::comboPosition(int column) const
{
    return static_cast<int>(comboColumns.indexOf(column));
}

int EnhancedTableDelegate::barTextWidth(int cellWidth)
{
    return std::min(150, static_cast<int>(cellWidth * 0.3));
}

QWidget *EnhancedTableDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    if (isInvalid(index))
        return QItemDelegate::createEditor(parent, option, index);
    const int c = index.column();
    if (checkColumns.contains(c))
        return nullptr;
    if (doubleColumns.contains(c)) {
        auto *spin = new QDoubleSpinBox(parent);
        spin->setMinimum(doubleMinimum);
        spin->setMaximum(doubleMaximum);
        return spin;
    }
    if (intColumns.contains(c))
        return new WholeNumberEditor(parent, intMinimum, intMaximum);
    if (const int k = comboPosition(c); k >= 0) {
        if (comboItems[k].isEmpty())
            return nullptr;
        auto *combo = new QComboBox(parent);
        combo->setStyleSheet(QStringLiteral("QComboBox QAbstractItemView { min-width: %1px;}").arg(comboWidths[k]));
        combo->addItems(comboItems[k]);
        return combo;
    }
    if (dateColumns.contains(c)) {
        auto *edit = new QDateTimeEdit(parent);
        edit->setDisplayFormat(dateFormat());
        edit->setCalendarPopup(true);
        return edit;
    }
    return QItemDelegate::createEditor(parent, option, index);
}

void EnhancedTableDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (!isInvalid(index)) {
        const int c = index.column();
        const QVariant value = index.data(Qt::DisplayRole);
        if (doubleColumns.contains(c)) {
            if (auto *spin = qobject_cast<QDoubleSpinBox *>(editor)) {
                spin->setValue(value.toDouble());
                rememberLoaded(spin, spin->value());
            }
            return;
        }
        if (intColumns.contains(c)) {
            if (auto *whole = dynamic_cast<WholeNumberEditor *>(editor))
                whole->load(truncated(value));
            else if (auto *spin = qobject_cast<QSpinBox *>(editor))
                spin->setValue(truncated(value));
            if (auto *spin = qobject_cast<QSpinBox *>(editor))
                rememberLoaded(spin, spin->value());
            return;
        }
        if (comboPosition(c) >= 0) {
            if (auto *combo = qobject_cast<QComboBox *>(editor)) {
                combo->setCurrentIndex(truncated(value));
                rememberLoaded(combo, combo->currentIndex());
                currentCombo = combo;
            }
            return;
        }
        if (dateColumns.contains(c)) {
            if (auto *edit = qobject_cast<QDateTimeEdit *>(editor)) {
                const QDate date = QDate::fromString(value.toString(), dateFormat());
                edit->setDate(date.isValid() ? date : QDate::currentDate());
                rememberLoaded(edit, edit->date());
            }
            return;
        }
    }
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setText(index.data(Qt::DisplayRole).toString());
        return;
    }
    QItemDelegate::setEditorData(editor, index);
}

void EnhancedTableDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                         const QModelIndex &index) const
{
    if (isInvalid(index)) {
        QItemDelegate::setModelData(editor, model, index);
        return;
    }
    // A typed or chosen value is written back only when the user changed what the editor was loaded
    // with: the editor's range and list must not rewrite a stored value that lies outside them.
    const int c = index.column();
    if (doubleColumns.contains(c)) {
        if (auto *spin = qobject_cast<QDoubleSpinBox *>(editor); spin && !unchangedSinceLoaded(spin, spin->value()))
            model->setData(index, spin->value(), Qt::EditRole);
        return;
    }
    if (intColumns.contains(c)) {
        auto *spin = qobject_cast<QSpinBox *>(editor);
        if (!spin)
            return;
        int value = spin->value();
        if (auto *whole = dynamic_cast<WholeNumberEditor *>(editor); whole && !whole->typedValue(&value))
            return;
        if (!unchangedSinceLoaded(spin, value))
            model->setData(index, value, Qt::EditRole);
        return;
    }
    if (comboPosition(c) >= 0) {
        if (auto *combo = qobject_cast<QComboBox *>(editor);
            combo && !unchangedSinceLoaded(combo, combo->currentIndex()))
            model->setData(index, combo->currentIndex(), Qt::EditRole);
        currentCombo = nullptr;
        return;
    }
    if (dateColumns.contains(c)) {
        if (auto *edit = qobject_cast<QDateTimeEdit *>(editor); edit && !unchangedSinceLoaded(edit, edit->date()))
            model->setData(index, edit->date(), Qt::EditRole);
        return;
    }
    QItemDelegate::setModelData(editor, model, index);
}

bool EnhancedTableDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                        const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (isInvalid(index))
        return true;
    const int c = index.column();
    if (event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if ((mouse->buttons() & Qt::RightButton) || mouse->button() == Qt::RightButton) {
            emit rightClickPressed(index.row());
            return QItemDelegate::editorEvent(event, model, option, index);
        }
        if (model->flags(index) & Qt::ItemIsEditable) {
            emit cbClicked();
            if (checkColumns.contains(c)) {
                model->setData(index, !index.data(Qt::DisplayRole).toBool(), Qt::EditRole);
                return true;
            }
            if (colorColumns.contains(c)) {
                const QColor start = QColor::fromRgba(static_cast<QRgb>(index.data(colorRole).toInt()));
                const QColor chosen =
                    QColorDialog::getColor(start, nullptr, QString(), QColorDialog::ShowAlphaChannel);
                if (chosen.isValid())
                    model->setData(index, static_cast<int>(chosen.rgba()), Qt::EditRole);
                return true;
            }
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        if (comboPosition(c) >= 0 && currentCombo)
            currentCombo->showPopup();
        return true;
    }
    return QItemDelegate::editorEvent(event, model, option, index);
}

void EnhancedTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    if (isInvalid(index))
        return;
    QStyleOptionViewItem opt = setOptions(index, option);
    const bool selected = option.state & QStyle::State_Selected;
    if (selected)
        painter->fillRect(option.rect, opt.palette.brush(colorGroup(option), QPalette::Highlight));

    const int c = index.column();
    const QVariant value = index.data(Qt::DisplayRole);

    if (checkColumns.contains(c)) {
        if (!(index.flags() & Qt::ItemIsEditable) || !value.isValid())
            return;
        // The base delegate's check rectangle for the whole cell, moved right.
        const QRect check = doCheck(opt, option.rect, Qt::Checked).translated(checkOffset, 0);
        painter->save();
        drawCheck(painter, opt, check, value.toBool() ? Qt::Checked : Qt::Unchecked);
        painter->restore();
        return;
    }
    if (doubleColumns.contains(c) || intColumns.contains(c)) {
        opt.displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
        QItemDelegate::paint(painter, opt, index);
        return;
    }
    if (const int k = comboPosition(c); k >= 0) {
        if (!value.isValid())
            return;
        const int i = value.toInt();
        const QString text = (i >= 0 && i < comboItems[k].size()) ? comboItems[k][i] : unknownChoiceText();
        painter->save();
        drawDisplay(painter, opt, opt.rect, text);
        painter->restore();
        return;
    }
    if (colorColumns.contains(c)) {
        QBrush brush;
        bool isBrush = false;
        if (value.userType() == QMetaType::QBrush) {
            brush = value.value<QBrush>();
            isBrush = true;
        } else if (value.userType() == QMetaType::QColor) {
            brush = QBrush(value.value<QColor>());
            isBrush = true;
        }
        if (isBrush) {
            const QPointF origin = painter->brushOrigin();
            painter->setBrushOrigin(option.rect.topLeft());
            painter->fillRect(option.rect, brush);
            painter->setBrushOrigin(origin);
            return;
        }
    }
    if (barColumns.contains(c)) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok)
            return;
        const QRect cell = option.rect;
        const int tw = barTextWidth(cell.width());
        QStyleOptionViewItem textOpt = opt;
        textOpt.rect = QRect(cell.left(), cell.top(), tw, cell.height());
        textOpt.displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
        QItemDelegate::paint(painter, textOpt, index);

        const QRect rest(cell.left() + tw, cell.top(), cell.width() - tw, cell.height());
        painter->fillRect(rest, selected ? opt.palette.brush(colorGroup(option), QPalette::Highlight)
                                         : index.data(Qt::BackgroundRole).value<QBrush>());
        const double minimum = index.data(barMinimumRole).toDouble();
        const double maximum = index.data(barMaximumRole).toDouble();
        const double range = maximum - minimum;
        // An empty range has no position for the value: the track stays empty.
        if (range == 0.0 || !std::isfinite(range))
            return;
        const int x0 = cell.left() + tw + 5;
        const int barW = cell.width() - tw - 10;
        int left;
        int width;
        if (v > 0) {
            left = static_cast<int>(x0 - (minimum / range) * barW);
            width = static_cast<int>((v / range) * barW);
        } else {
            left = static_cast<int>(((v - minimum) / range) * barW + x0);
            width = static_cast<int>(-(v / range) * barW);
        }
        const int top = cell.top() + 5;
        const int bottom = cell.top() + cell.height() - 6;
        painter->fillRect(QRect(left, top, width, bottom - top + 1),
                          (index.row() % 2 == 0) ? Qt::red : Qt::green);
        return;
    }
    QItemDelegate::paint(painter, option, index);
}

QVector<int> selectedRows(QTableView *view)
{
    QVector<int> rows;
    if (view == nullptr || view->model() == nullptr)
        return rows;
    QItemSelectionModel *selection = view->selectionModel();
    const int count = view->model()->rowCount();
    if (selection != nullptr)
        for (int r = 0; r < count; ++r)
            if (selection->rowIntersectsSelection(r, QModelIndex()))
                rows.append(r);
    if (rows.isEmpty() && view->currentIndex().isValid())
        rows.append(view->currentIndex().row());
    return rows;
}
