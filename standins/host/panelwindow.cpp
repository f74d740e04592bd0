#include "panelwindow.h"

#include "standins/ombrixcore/actionitem.h"
#include "standins/ombrixcore/hostgraph.h"
#include "standins/ombrixcore/mainui.h"
#include "standins/ombrixcore/outputfile.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Rounds of growing the window: each one adds what the tabs still lack; the layouts settle in two.
constexpr int kFitRounds = 6;

QTabWidget *panelTabs(UpdateClassWidget *panel)
{
    return panel ? panel->findChild<QTabWidget *>() : nullptr;
}

// How much wider and taller `page` must be for its content to show without scroll bars or squeezing.
QSize pageShortfall(QWidget *page)
{
    QSize lack(0, 0);
    const QList<QScrollArea *> areas = page->findChildren<QScrollArea *>();
    for (QScrollArea *area : areas) {
        QWidget *content = area->widget();
        if (!content)
            continue;
        const QSize need = content->sizeHint().expandedTo(content->minimumSizeHint());
        const QSize have = area->contentsRect().size();
        lack = lack.expandedTo(QSize(need.width() - have.width(), need.height() - have.height()));
    }
    if (areas.isEmpty()) {
        const QSize need = page->sizeHint().expandedTo(page->minimumSizeHint());
        lack = lack.expandedTo(QSize(need.width() - page->width(), need.height() - page->height()));
    }
    return lack;
}

} // namespace

PanelWindow::PanelWindow(HostGraph &graph, ActionItem *action, QWidget *parent)
    : QWidget(parent), graph(graph)
{
    setWindowTitle(QStringLiteral("%1 %2 - %3[*]")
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
    // The panel tells the host of every edit it writes into the action.
    connect(HostNotifier::instance(), &HostNotifier::documentModified, this, &PanelWindow::noteEdit);
    connect(HostNotifier::instance(), &HostNotifier::propertiesChanged, this, &PanelWindow::noteEdit);
}

QString PanelWindow::statusText() const
{
    return status->text();
}

QString PanelWindow::unsavedQuestion(const QString &graphFile)
{
    return QStringLiteral("The graph '%1' has unsaved changes. Save them before closing?").arg(graphFile);
}

void PanelWindow::noteEdit()
{
    setWindowModified(true);
    status->clear();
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
    setWindowModified(false);
    status->setText(QStringLiteral("Saved %1").arg(graph.filePath()));
    MainUI::addLog(MainUI::Report, status->text());
    return false;
}

void PanelWindow::closeEvent(QCloseEvent *event)
{
    // What is still being typed counts as an edit too.
    if (actionPanel)
        actionPanel->commitEdits();
    if (!isWindowModified()) {
        event->accept();
        return;
    }
    const QMessageBox::StandardButton answer =
        QMessageBox::warning(this, windowTitle().remove(QStringLiteral("[*]")), unsavedQuestion(graph.filePath()),
                             QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Discard || (answer == QMessageBox::Save && !saveGraph()))
        event->accept();
    else
        event->ignore();   // Cancel, or a save that failed (its reason is shown in the window)
}

void PanelWindow::fitToContent()
{
    QTabWidget *tabs = panelTabs(actionPanel);
    const int current = tabs ? tabs->currentIndex() : -1;
    QSize room(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (QGuiApplication::platformName() != QLatin1String("offscreen") && screen())
        room = screen()->availableGeometry().size();
    for (int round = 0; round < kFitRounds; ++round) {
        QApplication::processEvents();
        QSize lack(0, 0);
        if (tabs) {
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                QApplication::processEvents();
                lack = lack.expandedTo(pageShortfall(tabs->widget(i)));
            }
            // Every tab's title fits: the tab bar needs no scroll arrows.
            const int barLack = tabs->tabBar()->sizeHint().width() - tabs->width();
            lack = lack.expandedTo(QSize(barLack > 0 ? barLack + 2 : 0, 0));
        } else if (actionPanel) {
            lack = pageShortfall(actionPanel);
        }
        const QSize next = (size() + lack.expandedTo(QSize(0, 0))).boundedTo(room);
        if (next == size())
            break;
        resize(next);
    }
    if (tabs)
        tabs->setCurrentIndex(current);
    QApplication::processEvents();
}

void PanelWindow::showFitted()
{
    resize(sizeHint());
    show();
    fitToContent();
}

bool renderPanelTabs(PanelWindow &window, const QString &typeName, const QString &dir, QStringList *written,
                     QString *error)
{
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("Cannot create the folder '%1'").arg(dir);
        return true;
    }
    window.showFitted();

    const auto grabInto = [&](int index, const QString &name) {
        QApplication::processEvents();
        const QString path =
            QDir(dir).filePath(QStringLiteral("%1-%2-%3.png").arg(typeName).arg(index).arg(name));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        OutputFile file;
        QString reason = QStringLiteral("the picture cannot be made");
        if (!window.grab().save(&buffer, "PNG") || file.open(path, OutputFile::SharedAccess, &reason) ||
            file.write(png, &reason) || file.commit(&reason)) {
            if (error)
                *error = QStringLiteral("Cannot write the image '%1': %2").arg(path, reason);
            return true;
        }
        written->append(path);
        return false;
    };

    QTabWidget *tabs = panelTabs(window.panel());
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
