#include "hostgraph.h"
#include "actionitem.h"
#include "outputfile.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextStream>
#include <QXmlStreamReader>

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

// Where the parts of a graph file stand in its text: the head (up to the end of the root's start tag)
// and each child element of the root, from its "<" to the end of its end tag.
struct SourceLayout
{
    qsizetype headEnd = -1;
    QVector<QPair<qsizetype, qsizetype>> children;   // [start, end) of each child of the root
};

// Reads the text once more for the character offsets of the root's children. False when the text
// cannot be cut up safely (no children, an empty root, or a slice that does not look like an element).
bool scanLayout(const QString &text, SourceLayout *layout)
{
    QXmlStreamReader reader(text);
    // The offset after a start or end tag is exact (after character data the reader may already have
    // read on), so each child's start is found back from the end of its start tag.
    int depth = 0;
    qsizetype childStart = -1;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        const qsizetype offset = qsizetype(reader.characterOffset());
        if (token == QXmlStreamReader::StartElement) {
            if (depth == 0)
                layout->headEnd = offset;
            else if (depth == 1)
                childStart = text.lastIndexOf(u'<', offset - 1);   // no "<" can stand inside a tag
            ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
            if (depth == 1 && childStart >= 0) {
                layout->children.append({childStart, offset});
                childStart = -1;
            }
        }
    }
    if (reader.hasError() || layout->headEnd <= 0 || text.at(layout->headEnd - 1) != u'>' ||
        (layout->headEnd >= 2 && text.at(layout->headEnd - 2) == u'/'))
        return false;
    for (const auto &span : std::as_const(layout->children))
        if (span.first >= span.second || text.at(span.first) != u'<' || text.at(span.second - 1) != u'>')
            return false;
    return true;
}

// The file's text when it can be cut up as read: UTF-8 (the only encoding the host writes), whatever the
// declaration says otherwise. Null when the bytes are not UTF-8 or the declaration names another encoding.
QString utf8SourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    const qsizetype declEnd = bytes.startsWith("<?xml") ? bytes.indexOf("?>") : -1;
    if (declEnd > 0) {
        const QByteArray declaration = bytes.left(declEnd).toLower();
        if (declaration.contains("encoding") && !declaration.contains("utf-8"))
            return QString();
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return QString();
    return text;
}
bool sameConnections(const QVector<ConnectionDef> &a, const QVector<ConnectionDef> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const ConnectionDef &x = a[i];
        const ConnectionDef &y = b[i];
        if (x.name != y.name || x.kind != y.kind || x.link != y.link || x.login != y.login ||
            x.password != y.password || x.hasPass != y.hasPass || x.cstring != y.cstring)
            return false;
    }
    return true;
}

// Whether two sets of graph parameters save to the same content (the run state is no part of it).
bool sameSavedContent(const GlobalParameters &a, const GlobalParameters &b)
{
    return a.stopAfterFirstRow == b.stopAfterFirstRow && a.plainPasswords == b.plainPasswords &&
           a.odbcRetryCount == b.odbcRetryCount && a.odbcRetryDelay == b.odbcRetryDelay &&
           a.parameters == b.parameters && sameConnections(a.odbcConnections, b.odbcConnections) &&
           sameConnections(a.oledbConnections, b.oledbConnections);
}

// Whether the section as it stood and as it would be written now differ in nothing but the stored
// password texts (an encryption is salted, so each writing gives another text for the same password).
// A password the file held in the clear is not kept so: the host's writing stores it encrypted.
bool sameApartFromCiphers(const QString &asRead, const QString &asWritten)
{
    static const QRegularExpression cipher(QStringLiteral("\\bpassword=('[^']*'|\"[^\"]*\")"));
    QString a = asRead;
    QString b = asWritten;
    return a.replace(cipher, QStringLiteral("password=''")) == b.replace(cipher, QStringLiteral("password=''"));
}

std::shared_ptr<const GlobalParameters> savedContentOf(const GlobalParameters &p)
{
    auto copy = std::make_shared<GlobalParameters>();
    copy->stopAfterFirstRow = p.stopAfterFirstRow;
    copy->plainPasswords = p.plainPasswords;
    copy->odbcRetryCount = p.odbcRetryCount;
    copy->odbcRetryDelay = p.odbcRetryDelay;
    copy->parameters = p.parameters;
    copy->odbcConnections = p.odbcConnections;
    copy->oledbConnections = p.oledbConnections;
    return copy;
}
} // namespace

OpaqueAction::OpaqueAction(XMLNode node, GlobalParameters *globalParameters, QString sourceText)
    : ActionItem(node, globalParameters), tag(node.getName().toUtf8()), sourceText(std::move(sourceText))
{
}

const char *OpaqueAction::typeName() const { return tag.constData(); }

int OpaqueAction::lineNumber() const { return node.lineNumber(); }

void OpaqueAction::saveXML(QTextStream &out, const QString &)
{
    out << (sourceText.isEmpty() ? node.toXMLString() : sourceText) << '\n';
}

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
    sourceHead.clear();
    sourceParameters.clear();
    parametersAsRead.reset();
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
    return loadRoot(root, path, lookup, keepUnknown ? utf8SourceText(path) : QString(), error);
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
    return loadRoot(root, sourceName, lookup, keepUnknown ? xml : QString(), error);
}

bool HostGraph::loadRoot(const XMLNode &root, const QString &sourceName, const PrototypeLookup &lookup,
                         const QString &sourceText, QString *error)
{
    SourceLayout layout;
    const bool haveLayout = !sourceText.isEmpty() && scanLayout(sourceText, &layout) &&
                            layout.children.size() == root.nChildNode();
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
            if (haveLayout) {
                sourceParameters =
                    sourceText.mid(layout.children[i].first, layout.children[i].second - layout.children[i].first);
                parametersAsRead = savedContentOf(parameters);
            }
            continue;
        }
        ActionItem *prototype = lookup ? lookup(tag) : nullptr;
        if (!prototype && keepUnknown) {
            QString text;
            if (haveLayout)
                text = sourceText.mid(layout.children[i].first, layout.children[i].second - layout.children[i].first);
            actions.emplace_back(new OpaqueAction(element, &parameters, text));
            if (haveLayout)
                sourceHead = sourceText.left(layout.headEnd);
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
    if (!sourceHead.isEmpty() && hasUnknownElements()) {
        out << sourceHead << '\n';
    } else {
        out << xmlDeclaration;
        out << '<' << tagRoot << " version='" << graphFormatVersion << "'>\n";
    }
    QString written;
    {
        QTextStream section(&written);
        parameters.writeXML(section);
    }
    if (!sourceParameters.isEmpty() && parametersAsRead && sameSavedContent(parameters, *parametersAsRead) &&
        sameApartFromCiphers(sourceParameters + QLatin1Char('\n'), written))
        out << sourceParameters << '\n';
    else
        out << written;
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

bool HostGraph::checkSavable(QString *error) const
{
    const auto refuse = [error](const QString &where, const QString &setting, uint code) {
        setError(error, QStringLiteral("Cannot save the graph: the setting '%1' of %2 holds the character %3, "
                                       "which a graph file cannot carry (it could not be opened again). Remove "
                                       "it from that setting and save again; the file was not changed.")
                            .arg(setting, where, characterCodeText(code)));
        return true;
    };
    QString setting;
    uint code = 0;
    {
        QString text;
        QTextStream out(&text);
        parameters.writeXML(out);
        out.flush();
        if (findUncarriableCharacter(text, &setting, &code))
            return refuse(QStringLiteral("the graph's parameters"), setting, code);
    }
    for (const auto &a : actions) {
        QString text;
        QTextStream out(&text);
        a->saveXML(out, QString());
        out.flush();
        if (findUncarriableCharacter(text, &setting, &code))
            return refuse(QStringLiteral("action %1 %2").arg(QLatin1String(a->typeName())).arg(a->getIdx()), setting, code);
    }
    return false;
}

bool HostGraph::saveFile(const QString &path, QString *error) const
{
    if (checkSavable(error))
        return true;
    // A graph may hold stored passwords: it is written for its owner only.
    OutputFile file;
    QString reason;
    if (file.open(path, OutputFile::OwnerOnly, &reason) || file.write(saveToString().toUtf8(), &reason) ||
        file.commit(&reason)) {
        setError(error, QStringLiteral("%1: cannot write: %2").arg(path, reason));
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
