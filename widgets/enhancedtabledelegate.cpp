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
#include <algorithm>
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
    if (intColumns.contains(c)) {
        auto *spin = new QSpinBox(parent);
        spin->setMinimum(intMinimum);
        spin->setMaximum(intMaximum);
        return spin;
    }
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
            if (auto *spin = qobject_cast<QDoubleSpinBox *>(editor))
                spin->setValue(value.toDouble());
            return;
        }
        if (intColumns.contains(c)) {
            if (auto *spin = qobject_cast<QSpinBox *>(editor))
                spin->setValue(truncated(value));
            return;
        }
        if (comboPosition(c) >= 0) {
            if (auto *combo = qobject_cast<QComboBox *>(editor)) {
                combo->setCurrentIndex(truncated(value));
                currentCombo = combo;
            }
            return;
        }
        if (dateColumns.contains(c)) {
            if (auto *edit = qobject_cast<QDateTimeEdit *>(editor)) {
                const QDate date = QDate::fromString(value.toString(), dateFormat());
                edit->setDate(date.isValid() ? date : QDate::currentDate());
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
    const int c = index.column();
    if (doubleColumns.contains(c)) {
        if (auto *spin = qobject_cast<QDoubleSpinBox *>(editor))
            model->setData(index, spin->value(), Qt::EditRole);
        return;
    }
    if (intColumns.contains(c)) {
        if (auto *spin = qobject_cast<QSpinBox *>(editor))
            model->setData(index, spin->value(), Qt::EditRole);
        return;
    }
    if (comboPosition(c) >= 0) {
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            model->setData(index, combo->currentIndex(), Qt::EditRole);
        currentCombo = nullptr;
        return;
    }
    if (dateColumns.contains(c)) {
        if (auto *edit = qobject_cast<QDateTimeEdit *>(editor))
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
