// A plain-text editor that reports the end of an edit like a line edit does: editingFinished() is
// emitted when the editor loses the focus after its text changed. Panels connect to it by name, so
// an edited script reaches the settings when the user leaves the editor, not only at the next commit.
#pragma once
#include <QPlainTextEdit>

class PlainTextEditor : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit PlainTextEditor(QWidget *parent = nullptr);

signals:
    void editingFinished();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool changedSinceFocus = false;
};
