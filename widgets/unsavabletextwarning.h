// Tells the user while they type that a text setting holds a character a graph file cannot carry (the
// host core's rule, firstUnsavableCharacter): saving the graph would be refused. One label of the panel
// shows a line per editor whose text holds such a character, naming the setting and the character; the
// editor's tooltip says the same, and a plain-text editor marks the character. All of it goes as soon
// as the text is fine again. The texts themselves are never changed: the settings keep what was typed.
//
// The warning is a child of the label and watches the editors through their change signals; label and
// editors belong to the panel, which must outlive neither.
#pragma once
#include <QObject>
#include <QString>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// %1 the setting's name as the graph file names it, %2 the character ("U+0001").
inline constexpr char unsavableCharacterWarning[] =
    "The setting '%1' holds the character %2, which a graph file cannot carry: the graph cannot be saved "
    "until it is removed.";

class UnsavableTextWarning : public QObject
{
    Q_OBJECT
public:
    // The label is hidden until a watched text holds such a character.
    explicit UnsavableTextWarning(QLabel *label);

    // A setting stored as the panel transforms the editor's text (a name kept trimmed, say) is checked
    // in that form.
    using StoredForm = QString (*)(const QString &text);
    void watch(QLineEdit *editor, const QString &setting, StoredForm stored = nullptr);
    void watch(QPlainTextEdit *editor, const QString &setting);
    // A setting with a rule of its own besides the file's (a password the logon must carry): `problem`
    // gives the warning for a text, empty when the text is fine.
    using Problem = QString (*)(const QString &text);
    void watchRule(QLineEdit *editor, Problem problem);

    // The warnings shown, in the order the editors were watched; empty when every text can be saved.
    QStringList warnings() const;

private:
    struct Watched
    {
        QWidget *editor;
        QString setting;
        QString ownToolTip;
        QString warning;
        Problem rule = nullptr;
    };
    void check(std::size_t index, const QString &text);
    void markCharacter(QPlainTextEdit *editor, qsizetype at);
    void showWarnings();

    QLabel *label;
    std::vector<Watched> watched;
};
