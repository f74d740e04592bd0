// The host's window around one action's property panel (`ombrix edit`), and the offscreen rendering of
// a panel's tabs (`ombrix screenshot`).
//
// The window makes the panel with ActionItem::createInterface and owns it; the graph owns the action
// and must outlive the window. Save flushes the panel's pending edits (commitEdits) and writes the
// whole graph back to its file atomically. The title carries a modified mark while edits are unsaved;
// closing the window then asks whether to save them, discard them or stay.
#pragma once
#include <QSize>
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
    // The outcome of the last save, as shown at the bottom of the window; cleared by the next edit.
    QString statusText() const;
    bool hasUnsavedEdits() const { return isWindowModified(); }

    // Shows the window at a size where the content of every tab is seen whole: no tab needs the tab
    // bar's arrows and no scroll area needs its scroll bars (within the screen's room on a display).
    void showFitted();

    // The question asked when the window closes with unsaved edits.
    static QString unsavedQuestion(const QString &graphFile);

public slots:
    // True on failure (the message is shown and logged).
    bool saveGraph();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void noteEdit();
    void fitToContent();

    HostGraph &graph;
    UpdateClassWidget *actionPanel = nullptr;
    QPushButton *save = nullptr;
    QPushButton *closeWindow = nullptr;
    QLabel *status = nullptr;
};

// Shows the window as `ombrix edit` opens it and renders it once per tab of the panel's tab widget
// (or once for a panel without tabs) with QWidget::grab into DIR/<typeName>-<tabindex>-<tabObjectName>.png
// (DIR/<typeName>-0-panel.png without tabs). True on failure (*error set); *written lists the files
// made, in tab order.
[[nodiscard]] bool renderPanelTabs(PanelWindow &window, const QString &typeName, const QString &dir,
                                   QStringList *written, QString *error);
