#include "unsavabletextwarning.h"

#include "standins/ombrixcore/xmlnode.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>

UnsavableTextWarning::UnsavableTextWarning(QLabel *label) : QObject(label), label(label)
{
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("QLabel { color: #b00020; }"));
    label->clear();
    label->hide();
}

void UnsavableTextWarning::watch(QLineEdit *editor, const QString &setting, StoredForm stored)
{
    const std::size_t index = watched.size();
    watched.push_back({editor, setting, editor->toolTip(), QString()});
    const auto recheck = [this, index, editor, stored] {
        check(index, stored ? stored(editor->text()) : editor->text());
    };
    connect(editor, &QLineEdit::textChanged, this, recheck);
    recheck();
}

void UnsavableTextWarning::watch(QPlainTextEdit *editor, const QString &setting)
{
    const std::size_t index = watched.size();
    watched.push_back({editor, setting, editor->toolTip(), QString()});
    const auto recheck = [this, index, editor] { check(index, editor->toPlainText()); };
    connect(editor, &QPlainTextEdit::textChanged, this, recheck);
    recheck();
}

void UnsavableTextWarning::watchRule(QLineEdit *editor, Problem problem)
{
    const std::size_t index = watched.size();
    watched.push_back({editor, QString(), editor->toolTip(), QString(), problem});
    const auto recheck = [this, index, editor] { check(index, editor->text()); };
    connect(editor, &QLineEdit::textChanged, this, recheck);
    recheck();
}

QStringList UnsavableTextWarning::warnings() const
{
    QStringList list;
    for (const Watched &w : watched)
        if (!w.warning.isEmpty())
            list << w.warning;
    return list;
}

void UnsavableTextWarning::check(std::size_t index, const QString &text)
{
    Watched &w = watched[index];
    const qsizetype at = w.rule ? -1 : firstUnsavableCharacter(text);
    const QString warning =
        w.rule ? w.rule(text)
        : at < 0 ? QString()
                 : QString::fromLatin1(unsavableCharacterWarning).arg(w.setting, characterCodeText(text.at(at).unicode()));
    if (auto *plain = qobject_cast<QPlainTextEdit *>(w.editor))
        markCharacter(plain, at);
    if (warning == w.warning)
        return;
    w.warning = warning;
    w.editor->setToolTip(warning.isEmpty() ? w.ownToolTip : warning);
    showWarnings();
}

// The character is mostly invisible: its place in a long script is shown by a coloured cell. The mark
// is an extra selection, not a change of the document, so the text and its undo history stay as typed.
void UnsavableTextWarning::markCharacter(QPlainTextEdit *editor, qsizetype at)
{
    QList<QTextEdit::ExtraSelection> marks;
    if (at >= 0) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(editor->document());
        mark.cursor.setPosition(int(at));
        mark.cursor.setPosition(int(at) + 1, QTextCursor::KeepAnchor);
        mark.format.setBackground(QColor(0xff, 0x80, 0x80));
        marks << mark;
    }
    editor->setExtraSelections(marks);
}

void UnsavableTextWarning::showWarnings()
{
    const QStringList list = warnings();
    label->setText(list.join(QLatin1Char('\n')));
    label->setVisible(!list.isEmpty());
}
