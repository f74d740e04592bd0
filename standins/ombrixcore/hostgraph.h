// The host's graph document: its GlobalParameters, its actions in file order (owned), the file path.
//
// Graph file:
//   <?xml version='1.0' encoding='UTF-8'?>
//   <OmbrixGraph version='1'>
//   <GlobalParameters ...>...</GlobalParameters>     (see GlobalParameters::writeXML)
//   <TypeName id='1' .../>                            (one element per action, written by saveXML)
//   </OmbrixGraph>
// The actions run as a chain in file order: output pin 0 of each feeds input pin 0 of the next.
#pragma once
#include "actionitem.h"
#include "globalparameters.h"
#include "ombrixcore_global.h"
#include "xmlnode.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QTextStream;

// An element of the graph file that the host knows no action for, kept as it was read so that saving
// the graph writes it back. It has no run function: a runner must refuse to run a graph holding one.
// When the element's source text is known it is written back as it stood in the file (its namespace
// declarations, quoting and entities included); otherwise as the parsed tree gives it.
class OMBRIXCORE_EXPORT OpaqueAction : public ActionItem
{
public:
    OpaqueAction(XMLNode node, GlobalParameters *globalParameters, QString sourceText = QString());
    const char *typeName() const override;
    void saveXML(QTextStream &out, const QString &hostText) override;
    ActionItem *newInstance(XMLNode node, GlobalParameters *globalParameters) override;
    // Line of the element's start tag in the file it was read from.
    int lineNumber() const;

private:
    QByteArray tag;
    QString sourceText;
};

class OMBRIXCORE_EXPORT HostGraph
{
public:
    // Maps an element tag to the prototype action of that type (not owned), or null for a tag the host
    // does not know. The graph makes each action with prototype->newInstance(element, &parameters).
    using PrototypeLookup = std::function<ActionItem *(const QString &tag)>;
    // "The columns of input pin `pin` of `action`": set by the host, which knows what feeds what.
    using InputColumnsHook = std::function<QStringList(const HostGraph &graph, const ActionItem *action, int pin)>;

    HostGraph();
    ~HostGraph();
    HostGraph(const HostGraph &) = delete;
    HostGraph &operator=(const HostGraph &) = delete;

    GlobalParameters &globalParameters();
    const GlobalParameters &globalParameters() const;

    QString filePath() const;
    // Also the graph file of the GlobalParameters (relative paths are taken from its folder).
    void setFilePath(const QString &path);

    int nActions() const;
    ActionItem *action(int i) const;           // null outside 0..nActions()-1
    ActionItem *actionById(int id) const;      // by ActionItem::getIdx; null when none
    int indexOf(const ActionItem *action) const; // negative when not in this graph
    // Takes ownership; an action without an id (0) or with one already used gets the next free id.
    void appendAction(ActionItem *action);
    void clear();

    // Loading replaces the graph's content. True on failure, with a message naming the file (or
    // `sourceName`) and the cause in *error; the graph is then left empty.
    [[nodiscard]] bool load(const QString &path, const PrototypeLookup &lookup, QString *error);
    [[nodiscard]] bool loadFromString(const QString &xml, const QString &sourceName, const PrototypeLookup &lookup,
                                      QString *error);

    void save(QTextStream &out) const;
    QString saveToString() const;
    // Written as a whole (temporary file, then renamed): a failure leaves the old file as it was.
    // Refused (checkSavable) when the graph could not be read back.
    [[nodiscard]] bool saveFile(const QString &path, QString *error) const;
    // True when saving would write a file the host cannot read back: a setting holds a character XML
    // 1.0 cannot carry. *error then names the action and the setting and says what to do.
    [[nodiscard]] bool checkSavable(QString *error) const;

    // Off (the default): an element of unknown type makes loading fail. On: it is kept as an OpaqueAction.
    void setKeepUnknownElements(bool keep);
    bool hasUnknownElements() const;

    void setInputColumnsHook(InputColumnsHook hook);
    // What the hook answers; empty without a hook.
    QStringList inputColumns(const ActionItem *action, int pin) const;

private:
    [[nodiscard]] bool loadRoot(const XMLNode &root, const QString &sourceName, const PrototypeLookup &lookup,
                                const QString &sourceText, QString *error);
    int nextFreeId() const;

    GlobalParameters parameters;
    std::vector<std::unique_ptr<ActionItem>> actions;
    InputColumnsHook inputColumnsHook;
    bool keepUnknown = false;
    // The file's text up to the end of the root's start tag (its declaration, comments and the root's own
    // attributes and namespace declarations), written back in place of the standard head when the graph
    // holds elements kept as they were read. Empty otherwise.
    QString sourceHead;
    // The <GlobalParameters> element as it stood in the file, and what it held when read: written back
    // as it stood while the parameters still hold the same (a re-encrypted password would otherwise
    // change the file on every save). Empty when the file's text is not known.
    QString sourceParameters;
    std::shared_ptr<const GlobalParameters> parametersAsRead;
};
