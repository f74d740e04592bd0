#include "panelwindow.h"

#include "actionitem.h"
#include "hostgraph.h"
#include "mainui.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

PanelWindow::PanelWindow(HostGraph &graph, ActionItem *action, QWidget *parent)
    : QWidget(parent), graph(graph)
{
    setWindowTitle(QStringLiteral("%1 %2 - %3")
                       .arg(QLatin1String(action->typeName()))
                       .arg(action->getIdx())
                       .arg(graph.filePath()));
    auto *layout = new QVBoxLayout(this);
    actionPanel = action->createInterface(this);
    if (actionPanel)
        layout->addWidget(actionPanel, 1);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("labelStatus"));
    layout->addWidget(status);
    auto *buttons = new QDialogButtonBox(this);
    save = buttons->addButton(QDialogButtonBox::Save);
    closeWindow = buttons->addButton(QDialogButtonBox::Close);
    layout->addWidget(buttons);
    connect(save, &QPushButton::clicked, this, &PanelWindow::saveGraph);
    connect(closeWindow, &QPushButton::clicked, this, &QWidget::close);
}

QString PanelWindow::statusText() const
{
    return status->text();
}

bool PanelWindow::saveGraph()
{
    if (actionPanel)
        actionPanel->commitEdits();
    QString error;
    if (graph.saveFile(graph.filePath(), &error)) {
        MainUI::addLog(MainUI::Error, error);
        status->setText(error);
        return true;
    }
    status->setText(QStringLiteral("Saved %1").arg(graph.filePath()));
    MainUI::addLog(MainUI::Report, status->text());
    return false;
}

bool renderPanelTabs(UpdateClassWidget *panel, const QString &typeName, const QString &dir,
                     QStringList *written, QString *error, QSize minimumSize)
{
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("Cannot create the folder '%1'").arg(dir);
        return true;
    }
    QWidget *window = panel->window();
    window->resize(window->sizeHint().expandedTo(minimumSize));
    window->show();
    QApplication::processEvents();

    const auto grabInto = [&](int index, const QString &name) {
        QApplication::processEvents();
        const QString path =
            QDir(dir).filePath(QStringLiteral("%1-%2-%3.png").arg(typeName).arg(index).arg(name));
        if (!panel->grab().save(path, "PNG")) {
            if (error)
                *error = QStringLiteral("Cannot write the image '%1'").arg(path);
            return true;
        }
        written->append(path);
        return false;
    };

    auto *tabs = panel->findChild<QTabWidget *>();
    if (!tabs)
        return grabInto(0, QStringLiteral("panel"));
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        const QString name = tabs->widget(i)->objectName();
        if (grabInto(i, name.isEmpty() ? QStringLiteral("tab") : name))
            return true;
    }
    return false;
}
