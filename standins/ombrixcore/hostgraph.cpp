#include "hostgraph.h"
#include "actionitem.h"

#include <QSaveFile>
#include <QTextStream>

namespace {
constexpr char tagRoot[] = "OmbrixGraph";
constexpr char tagGlobalParameters[] = "GlobalParameters";
constexpr char graphFormatVersion[] = "1";
constexpr char xmlDeclaration[] = "<?xml version='1.0' encoding='UTF-8'?>\n";

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}
} // namespace

OpaqueAction::OpaqueAction(XMLNode node, GlobalParameters *globalParameters)
    : ActionItem(node, globalParameters), tag(node.getName().toUtf8())
{
}

const char *OpaqueAction::typeName() const { return tag.constData(); }

void OpaqueAction::saveXML(QTextStream &out, const QString &) { out << node.toXMLString() << '\n'; }

ActionItem *OpaqueAction::newInstance(XMLNode node, GlobalParameters *globalParameters)
{
    return new OpaqueAction(node, globalParameters);
}

HostGraph::HostGraph() = default;
HostGraph::~HostGraph() = default;

GlobalParameters &HostGraph::globalParameters() { return parameters; }
const GlobalParameters &HostGraph::globalParameters() const { return parameters; }

QString HostGraph::filePath() const { return parameters.graphFilePath; }
void HostGraph::setFilePath(const QString &path) { parameters.graphFilePath = path; }

int HostGraph::nActions() const { return int(actions.size()); }

ActionItem *HostGraph::action(int i) const
{
    return i >= 0 && size_t(i) < actions.size() ? actions[size_t(i)].get() : nullptr;
}

ActionItem *HostGraph::actionById(int id) const
{
    for (const auto &a : actions)
        if (a->getIdx() == id)
            return a.get();
    return nullptr;
}

int HostGraph::indexOf(const ActionItem *action) const
{
    for (size_t i = 0; i < actions.size(); ++i)
        if (actions[i].get() == action)
            return int(i);
    return -1;
}

int HostGraph::nextFreeId() const
{
    int maxId = 0;
    for (const auto &a : actions)
        maxId = std::max(maxId, a->getIdx());
    return maxId + 1;
}

void HostGraph::appendAction(ActionItem *action)
{
    if (!action)
        return;
    if (action->getIdx() <= 0 || actionById(action->getIdx()))
        action->setIdx(nextFreeId());
    actions.emplace_back(action);
}

void HostGraph::clear()
{
    actions.clear();
    const QString path = parameters.graphFilePath;
    parameters.odbcConnections.clear();
    parameters.oledbConnections.clear();
    parameters.parameters.clear();
    parameters.stopAfterFirstRow = 0;
    parameters.plainPasswords = 0;
    parameters.odbcRetryCount = 0;
    parameters.odbcRetryDelay = 0;
    parameters.runState = GlobalParameters::Idle;
    parameters.graphFilePath = path;
}

bool HostGraph::load(const QString &path, const PrototypeLookup &lookup, QString *error)
{
    clear();
    QString parseError;
    const XMLNode root = XMLNode::parseFile(path, &parseError);
    if (root.isEmpty()) {
        setError(error, parseError);
        return true;
    }
    setFilePath(path);
    return loadRoot(root, path, lookup, error);
}

bool HostGraph::loadFromString(const QString &xml, const QString &sourceName, const PrototypeLookup &lookup,
                               QString *error)
{
    clear();
    QString parseError;
    const XMLNode root = XMLNode::parseString(xml, &parseError);
    if (root.isEmpty()) {
        setError(error, parseError.replace(QStringLiteral("<text>"), sourceName));
        return true;
    }
    return loadRoot(root, sourceName, lookup, error);
}

bool HostGraph::loadRoot(const XMLNode &root, const QString &sourceName, const PrototypeLookup &lookup,
                         QString *error)
{
    if (root.getName() != QLatin1String(tagRoot)) {
        setError(error, QStringLiteral("%1: not a graph file: the root element is <%2>, expected <%3>")
                            .arg(sourceName, root.getName(), QLatin1String(tagRoot)));
        return true;
    }
    for (int i = 0; i < root.nChildNode(); ++i) {
        const XMLNode element = root.getChildNode(i);
        const QString tag = element.getName();
        if (tag == QLatin1String(tagGlobalParameters)) {
            QString cause;
            if (parameters.readXML(element, &cause)) {
                setError(error, QStringLiteral("%1: %2").arg(sourceName, cause));
                clear();
                return true;
            }
            continue;
        }
        ActionItem *prototype = lookup ? lookup(tag) : nullptr;
        if (!prototype && keepUnknown) {
            actions.emplace_back(new OpaqueAction(element, &parameters));
            continue;
        }
        if (!prototype) {
            setError(error, QStringLiteral("%1: unknown action type '%2' (element %3 of the graph, line %4)")
                                .arg(sourceName, tag)
                                .arg(i + 1)
                                .arg(element.lineNumber()));
            clear();
            return true;
        }
        ActionItem *action = prototype->newInstance(element, &parameters);
        if (!action) {
            setError(error, QStringLiteral("%1: the action '%2' at line %3 could not be created")
                                .arg(sourceName, tag)
                                .arg(element.lineNumber()));
            clear();
            return true;
        }
        // An action that could not take its element as written (a damaged stored password, say) has
        // logged why and set hasError: the graph is not loaded half right.
        if (action->hasError) {
            setError(error, QStringLiteral("%1: the action '%2' at line %3 could not be read (see the log)")
                                .arg(sourceName, tag)
                                .arg(element.lineNumber()));
            delete action;
            clear();
            return true;
        }
        appendAction(action);
    }
    return false;
}

void HostGraph::save(QTextStream &out) const
{
    out << xmlDeclaration;
    out << '<' << tagRoot << " version='" << graphFormatVersion << "'>\n";
    parameters.writeXML(out);
    for (const auto &a : actions)
        a->saveXML(out, QString());
    out << "</" << tagRoot << ">\n";
}

QString HostGraph::saveToString() const
{
    QString text;
    QTextStream out(&text);
    save(out);
    out.flush();
    return text;
}

bool HostGraph::saveFile(const QString &path, QString *error) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("%1: cannot write: %2").arg(path, file.errorString()));
        return true;
    }
    const QByteArray bytes = saveToString().toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        setError(error, QStringLiteral("%1: cannot write: %2").arg(path, file.errorString()));
        return true;
    }
    return false;
}

void HostGraph::setKeepUnknownElements(bool keep) { keepUnknown = keep; }

bool HostGraph::hasUnknownElements() const
{
    for (const auto &a : actions)
        if (dynamic_cast<const OpaqueAction *>(a.get()))
            return true;
    return false;
}

void HostGraph::setInputColumnsHook(InputColumnsHook hook) { inputColumnsHook = std::move(hook); }

QStringList HostGraph::inputColumns(const ActionItem *action, int pin) const
{
    return inputColumnsHook ? inputColumnsHook(*this, action, pin) : QStringList();
}
