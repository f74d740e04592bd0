#include "plaintexteditor.h"

PlainTextEditor::PlainTextEditor(QWidget *parent) : QPlainTextEdit(parent)
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] { changedSinceFocus = true; });
}

void PlainTextEditor::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (changedSinceFocus) {
        changedSinceFocus = false;
        emit editingFinished();
    }
}
