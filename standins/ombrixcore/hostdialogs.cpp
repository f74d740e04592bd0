// The host's user-interface services as real dialogs. Each dialog and each of its controls carries an
// object name so that tests (and scripts) can find and drive it: see docs/host-core.md.
#include "actionitem.h"
#include "globalparameters.h"
#include "hostgraph.h"
#include "mainui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr char selectColumnDialogName[] = "ombrixSelectColumnDialog";
constexpr char selectColumnsDialogName[] = "ombrixSelectColumnsDialog";
constexpr char odbcManagerName[] = "ombrixODBCConnectionsDialog";
constexpr char oledbManagerName[] = "ombrixOleDBConnectionsDialog";
constexpr char connectionEditName[] = "ombrixConnectionEditDialog";

// The caller normally passes MainUI::editedGraph(); without a graph the edited one is asked.
QStringList columnsOfPin(HostGraph *graph, ActionItem *action, int pin)
{
    if (!graph)
        graph = MainUI::editedGraph();
    return graph ? graph->inputColumns(action, pin) : QStringList();
}

QDialogButtonBox *addButtons(QDialog &dialog, QLayout *layout, QDialogButtonBox::StandardButtons buttons)
{
    auto *box = new QDialogButtonBox(buttons, &dialog);
    box->setObjectName(QStringLiteral("buttonBox"));
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(box);
    return box;
}

QListWidget *addColumnList(QDialog &dialog, QVBoxLayout *layout, const QString &caption)
{
    auto *label = new QLabel(caption, &dialog);
    label->setObjectName(QStringLiteral("lbCaption"));
    layout->addWidget(label);
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("lwColumns"));
    layout->addWidget(list);
    return list;
}

// ---------------------------------------------------------------------------------------------------
// Connection editing.

const char *kindLabel(int kind) { return kind == 0 ? "Data source" : "Connection string"; }

// Edits one connection in place; true when the user accepted. `others` are the names already taken.
bool editConnection(QWidget *parent, ConnectionDef &c, const QStringList &others)
{
    QDialog dialog(parent);
    dialog.setObjectName(QLatin1String(connectionEditName));
    dialog.setWindowTitle(QStringLiteral("Connection"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    const auto lineEdit = [&](const char *name, const QString &text, const QString &label) {
        auto *e = new QLineEdit(text, &dialog);
        e->setObjectName(QLatin1String(name));
        form->addRow(label, e);
        return e;
    };
    QLineEdit *leName = lineEdit("leName", c.name, QStringLiteral("Name:"));
    auto *cmbKind = new QComboBox(&dialog);
    cmbKind->setObjectName(QStringLiteral("cmbKind"));
    cmbKind->addItem(QLatin1String(kindLabel(0)));
    cmbKind->addItem(QLatin1String(kindLabel(1)));
    cmbKind->setCurrentIndex(c.kind == 0 ? 0 : 1);
    form->addRow(QStringLiteral("Kind:"), cmbKind);
    QLineEdit *leLink = lineEdit("leLink", c.link, QStringLiteral("Data source:"));
    QLineEdit *leLogin = lineEdit("leLogin", c.login, QStringLiteral("Login:"));
    QLineEdit *lePassword = lineEdit("lePassword", c.password, QStringLiteral("Password:"));
    lePassword->setEchoMode(QLineEdit::Password);
    auto *cbHasPass = new QCheckBox(QStringLiteral("Password required"), &dialog);
    cbHasPass->setObjectName(QStringLiteral("cbHasPass"));
    cbHasPass->setChecked(c.hasPass);
    form->addRow(QString(), cbHasPass);
    QLineEdit *leCString = lineEdit("leCString", c.cstring, QStringLiteral("Connection string:"));
    auto *lbProblem = new QLabel(&dialog);
    lbProblem->setObjectName(QStringLiteral("lbProblem"));
    layout->addWidget(lbProblem);
    QDialogButtonBox *box = addButtons(dialog, layout, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    const auto update = [&] {
        const bool dataSource = cmbKind->currentIndex() == 0;
        leLink->setEnabled(dataSource);
        leLogin->setEnabled(dataSource);
        lePassword->setEnabled(dataSource);
        cbHasPass->setEnabled(dataSource);
        leCString->setEnabled(!dataSource);
        const QString name = leName->text().trimmed();
        QString problem;
        if (name.isEmpty())
            problem = QStringLiteral("A connection needs a name.");
        else if (others.contains(name))
            problem = QStringLiteral("A connection named '%1' exists already.").arg(name);
        lbProblem->setText(problem);
        box->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
    };
    QObject::connect(leName, &QLineEdit::textChanged, &dialog, update);
    QObject::connect(cmbKind, &QComboBox::currentIndexChanged, &dialog, update);
    update();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    c.name = leName->text().trimmed();
    c.kind = cmbKind->currentIndex();
    c.link = leLink->text();
    c.login = leLogin->text();
    c.password = lePassword->text();
    c.hasPass = cbHasPass->isChecked();
    c.cstring = leCString->text();
    return true;
}

QString connectionCaption(const ConnectionDef &c)
{
    return c.kind == 0 ? QStringLiteral("%1  (%2)").arg(c.name, c.link) : c.name;
}

int manageConnections(QWidget *parent, QVector<ConnectionDef> &list, const char *objectName,
                      const QString &title)
{
    QDialog dialog(parent);
    dialog.setObjectName(QLatin1String(objectName));
    dialog.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&dialog);
    auto *row = new QHBoxLayout;
    layout->addLayout(row);
    auto *lw = new QListWidget(&dialog);
    lw->setObjectName(QStringLiteral("lwConnections"));
    row->addWidget(lw);
    auto *buttons = new QVBoxLayout;
    row->addLayout(buttons);
    const auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, &dialog);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton *pbAdd = button("pbAdd", QStringLiteral("Add..."));
    QPushButton *pbEdit = button("pbEdit", QStringLiteral("Edit..."));
    QPushButton *pbRemove = button("pbRemove", QStringLiteral("Remove"));
    buttons->addStretch();
    addButtons(dialog, layout, QDialogButtonBox::Close);

    const auto refill = [&](int select) {
        lw->clear();
        for (const ConnectionDef &c : list)
            lw->addItem(connectionCaption(c));
        lw->setCurrentRow(select < list.size() ? select : int(list.size()) - 1);
    };
    const auto namesExcept = [&](int skip) {
        QStringList names;
        for (int i = 0; i < list.size(); ++i)
            if (i != skip)
                names.append(list.at(i).name);
        return names;
    };
    const auto updateButtons = [&] {
        pbEdit->setEnabled(lw->currentRow() >= 0);
        pbRemove->setEnabled(lw->currentRow() >= 0);
    };
    const auto edit = [&] {
        const int i = lw->currentRow();
        if (i < 0 || i >= list.size())
            return;
        ConnectionDef c = list.at(i);
        if (editConnection(&dialog, c, namesExcept(i))) {
            list[i] = c;
            MainUI::documentWasModified();
            refill(i);
        }
    };
    QObject::connect(lw, &QListWidget::currentRowChanged, &dialog, updateButtons);
    QObject::connect(lw, &QListWidget::itemDoubleClicked, &dialog, edit);
    QObject::connect(pbEdit, &QPushButton::clicked, &dialog, edit);
    QObject::connect(pbAdd, &QPushButton::clicked, &dialog, [&] {
        ConnectionDef c;
        if (editConnection(&dialog, c, namesExcept(-1))) {
            list.append(c);
            MainUI::documentWasModified();
            refill(int(list.size()) - 1);
        }
    });
    QObject::connect(pbRemove, &QPushButton::clicked, &dialog, [&] {
        const int i = lw->currentRow();
        if (i < 0 || i >= list.size())
            return;
        list.remove(i);
        MainUI::documentWasModified();
        refill(i);
    });
    refill(0);
    updateButtons();
    dialog.exec();
    const int chosen = lw->currentRow();
    return chosen >= 0 && chosen < list.size() ? chosen : -1;
}

} // namespace

QString MainUI::selectColumn(QWidget *parent, HostGraph *graph, const QString &current, int pin,
                             ActionItem *action, bool *accepted, const MetaInfo *)
{
    if (accepted)
        *accepted = false;
    QDialog dialog(parent);
    dialog.setObjectName(QLatin1String(selectColumnDialogName));
    dialog.setWindowTitle(QStringLiteral("Select a column"));
    auto *layout = new QVBoxLayout(&dialog);
    QListWidget *list = addColumnList(dialog, layout, QStringLiteral("Columns of input pin %1:").arg(pin));
    const QStringList columns = columnsOfPin(graph, action, pin);
    list->addItems(columns);
    list->setCurrentRow(int(columns.indexOf(current)));
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    addButtons(dialog, layout, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    if (dialog.exec() != QDialog::Accepted)
        return current;
    if (accepted)
        *accepted = true;
    const QListWidgetItem *item = list->currentItem();
    return item ? item->text() : current;
}

QStringList MainUI::selectColumn(QWidget *parent, HostGraph *graph, const QStringList &current, int pin,
                                 ActionItem *action, bool *accepted, const MetaInfo *)
{
    if (accepted)
        *accepted = false;
    QDialog dialog(parent);
    dialog.setObjectName(QLatin1String(selectColumnsDialogName));
    dialog.setWindowTitle(QStringLiteral("Select columns"));
    auto *layout = new QVBoxLayout(&dialog);
    QListWidget *list = addColumnList(dialog, layout, QStringLiteral("Columns of input pin %1:").arg(pin));
    // The chosen columns first, in their order (also those the pin no longer offers, so nothing is
    // dropped unseen), then the pin's other columns in pin order.
    QStringList entries = current;
    for (const QString &c : columnsOfPin(graph, action, pin))
        if (!entries.contains(c))
            entries.append(c);
    for (int i = 0; i < entries.size(); ++i) {
        auto *item = new QListWidgetItem(entries.at(i), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(i < current.size() ? Qt::Checked : Qt::Unchecked);
    }
    addButtons(dialog, layout, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    if (dialog.exec() != QDialog::Accepted)
        return current;
    if (accepted)
        *accepted = true;
    QStringList chosen;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            chosen.append(list->item(i)->text());
    return chosen;
}

int MainUI::editODBCConnection(QWidget *parent, GlobalParameters *gp)
{
    if (!gp)
        return -1;
    return manageConnections(parent, gp->odbcConnections, odbcManagerName, QStringLiteral("ODBC connections"));
}

int MainUI::editOleDBConnection(QWidget *parent, GlobalParameters *gp)
{
    if (!gp)
        return -1;
    return manageConnections(parent, gp->oledbConnections, oledbManagerName, QStringLiteral("OLE DB connections"));
}
