// The host's window around one action's property panel (`ombrix edit`), and the offscreen rendering of
// a panel's tabs (`ombrix screenshot`).
//
// The window makes the panel with ActionItem::createInterface and owns it; the graph owns the action
// and must outlive the window. Save flushes the panel's pending edits (commitEdits) and writes the
// whole graph back to its file atomically; Close closes the window without saving.
#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>

class ActionItem;
class HostGraph;
class QLabel;
class QPushButton;
class UpdateClassWidget;

class PanelWindow : public QWidget
{
    Q_OBJECT
public:
    // `panel` may be null when the action has none: check panel() before showing.
    PanelWindow(HostGraph &graph, ActionItem *action, QWidget *parent = nullptr);

    UpdateClassWidget *panel() const { return actionPanel; }
    QPushButton *saveButton() const { return save; }
    QPushButton *closeButton() const { return closeWindow; }
    // The outcome of the last save, as shown at the bottom of the window.
    QString statusText() const;

public slots:
    // True on failure (the message is shown and logged).
    bool saveGraph();

private:
    HostGraph &graph;
    UpdateClassWidget *actionPanel = nullptr;
    QPushButton *save = nullptr;
    QPushButton *closeWindow = nullptr;
    QLabel *status = nullptr;
};

// Renders every tab of the panel's tab widget (or the whole panel when it has none) with
// QWidget::grab into DIR/<typeName>-<tabindex>-<tabObjectName>.png. The panel is shown at least
// minimumSize. True on failure (*error set); *written lists the files made, in tab order.
[[nodiscard]] bool renderPanelTabs(UpdateClassWidget *panel, const QString &typeName, const QString &dir,
                                   QStringList *written, QString *error, QSize minimumSize = QSize(800, 600));
