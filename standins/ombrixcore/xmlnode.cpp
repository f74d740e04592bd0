#include "xmlnode.h"
#include "xmlnode_p.h"
#include "passwords/base64text.h"

#include <QFile>
#include <QTextStream>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <new>

qsizetype firstUnsavableCharacter(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            return i;
        if (c == 0xFFFE || c == 0xFFFF)
            return i;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text.at(i + 1).unicode()))
                return i;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return i;
        }
    }
    return -1;
}

QString characterCodeText(uint code)
{
    return QStringLiteral("U+%1").arg(QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

namespace {

// The element tag and attribute the string-list form uses: <s>text</s>, or, for a text that XML 1.0
// cannot carry (control characters, lone surrogates), <s b64='1'>UTF-16LE bytes in base64</s>.
constexpr char listEntryTag[] = "s";
constexpr char listEntryBase64Attr[] = "b64";

QSharedPointer<XMLElementData> newElement(const QXmlStreamReader &reader)
{
    auto element = QSharedPointer<XMLElementData>::create();
    element->name = reader.name().toString();
    element->line = int(reader.lineNumber());
    const QXmlStreamAttributes attributes = reader.attributes();
    element->attributes.reserve(attributes.size());
    for (const QXmlStreamAttribute &a : attributes)
        element->attributes.append({a.qualifiedName().toString(), a.value().toString()});
    return element;
}

// Builds the tree without recursion, and refuses absurd nesting, so a hostile document cannot exhaust
// the stack (here or when the tree is destroyed).
constexpr qsizetype maxDepth = 2000;

constexpr qint64 mebibyte = 1024 * 1024;

// An attribute value or an element's text longer than the limit, as the reader's error; empty when none.
QString oversizedValue(const QXmlStreamReader &reader)
{
    for (const QXmlStreamAttribute &a : reader.attributes())
        if (a.value().size() > kMaxXmlValueCharacters)
            return QStringLiteral("the attribute '%1' of <%2> holds %3 characters, more than the %4 MiB an attribute "
                                  "may hold")
                .arg(a.qualifiedName().toString(), reader.name().toString())
                .arg(a.value().size())
                .arg(kMaxXmlValueCharacters / mebibyte);
    return QString();
}

XMLNode parse(QXmlStreamReader &reader, const QString &source, QString *error)
{
    QSharedPointer<XMLElementData> root;
    QList<XMLElementData *> open;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (open.size() >= maxDepth) {
                reader.raiseError(QStringLiteral("elements nested more than %1 deep").arg(maxDepth));
                break;
            }
            if (const QString oversized = oversizedValue(reader); !oversized.isEmpty()) {
                reader.raiseError(oversized);
                break;
            }
            QSharedPointer<XMLElementData> element = newElement(reader);
            if (open.isEmpty()) {
                root = element;
            } else {
                open.last()->children.append(element);
                open.last()->pieces.append(QString());
            }
            open.append(element.data());
        } else if (token == QXmlStreamReader::Characters && !open.isEmpty()) {
            if (open.last()->text.size() + reader.text().size() > kMaxXmlValueCharacters) {
                reader.raiseError(QStringLiteral("the text of <%1> holds more than the %2 MiB an element's text may "
                                                 "hold")
                                      .arg(open.last()->name)
                                      .arg(kMaxXmlValueCharacters / mebibyte));
                break;
            }
            open.last()->text += reader.text();
            open.last()->pieces.last() += reader.text();
        } else if (token == QXmlStreamReader::EndElement && !open.isEmpty()) {
            open.removeLast();
        }
    }
    if (reader.hasError() || !root) {
        if (error) {
            const QString cause = reader.hasError() ? reader.errorString() : QStringLiteral("no root element");
            *error = QStringLiteral("%1:%2:%3: %4")
                         .arg(source)
                         .arg(reader.lineNumber())
                         .arg(reader.columnNumber())
                         .arg(cause);
        }
        return XMLNode();
    }
    return XMLElementData::handle(root);
}

// The tree, or a message where the memory it needs cannot be had: the host says so and goes on.
XMLNode parseWithinMemory(QXmlStreamReader &reader, const QString &source, QString *error)
{
    try {
        return parse(reader, source, error);
    } catch (const std::bad_alloc &) {
        if (error)
            *error = QStringLiteral("%1: not enough memory to read it").arg(source);
        return XMLNode();
    }
}

// Escapes for XML. In attribute values (single- or double-quoted) line breaks and tabs become character
// references, since attribute-value normalisation would turn them into spaces; in element text only
// what must be escaped is, plus CR, which a parser would otherwise turn into LF.
void appendEscaped(QString &out, const QString &text, bool attribute)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'\'': out += attribute ? QLatin1String("&apos;") : QLatin1String("'"); break;
        case u'"': out += attribute ? QLatin1String("&quot;") : QLatin1String("\""); break;
        case u'\r': out += QLatin1String("&#13;"); break;
        case u'\n': out += attribute ? QLatin1String("&#10;") : QLatin1String("\n"); break;
        case u'\t': out += attribute ? QLatin1String("&#9;") : QLatin1String("\t"); break;
        default: out += c;
        }
    }
}

bool isLineBreakAt(const QString &text, qsizetype pos) { return pos >= 0 && pos < text.size() && text.at(pos) == u'\n'; }

// True when XML 1.0 can carry the text as character data (with character references for CR).
bool xmlCanCarry(const QString &text) { return firstUnsavableCharacter(text) < 0; }

// Where position `at` of a writer's XML text lies: the attribute whose value holds it, else the tag of
// the innermost element open there.
QString settingAt(const QString &xml, qsizetype at)
{
    QStringList open;
    qsizetype i = 0;
    while (i < at) {
        if (xml.at(i) != u'<') {
            ++i;
            continue;
        }
        const qsizetype end = xml.indexOf(u'>', i);
        if (end < 0 || end >= at) {
            // `at` is inside this tag: the attribute is the name before the last "='" or "=\"".
            const qsizetype eq = std::max(xml.lastIndexOf(QLatin1String("='"), at), xml.lastIndexOf(QLatin1String("=\""), at));
            if (eq > i) {
                qsizetype b = eq;
                while (b > i && !xml.at(b - 1).isSpace())
                    --b;
                return xml.mid(b, eq - b);
            }
            break;
        }
        const QString tag = xml.mid(i + 1, end - i - 1);
        if (tag.startsWith(u'/')) {
            if (!open.isEmpty())
                open.removeLast();
        } else if (!tag.startsWith(u'?') && !tag.startsWith(u'!') && !tag.endsWith(u'/')) {
            open << tag.section(QRegularExpression(QStringLiteral("\\s")), 0, 0);
        }
        i = end + 1;
    }
    return open.isEmpty() ? QString() : open.last();
}

} // namespace

XMLNode XMLElementData::handle(const QSharedPointer<XMLElementData> &element)
{
    XMLNode node;
    node.d = element;
    return node;
}

const XMLElementData *XMLElementData::of(const XMLNode &node) { return node.d.data(); }

XMLNode::XMLNode() = default;

XMLNode XMLNode::emptyNode() { return XMLNode(); }

XMLNode XMLNode::parseString(const QString &xml, QString *error)
{
    QXmlStreamReader reader(xml);
    return parseWithinMemory(reader, QStringLiteral("<text>"), error);
}

XMLNode XMLNode::parseFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: cannot open: %2").arg(path, file.errorString());
        return XMLNode();
    }
    // A graph is read whole into memory, several times its size: a file beyond the limit is refused before
    // any of it is read, instead of ending the host for want of memory.
    if (file.size() > kMaxXmlFileBytes) {
        if (error)
            *error = QStringLiteral("%1: the file is %2 MiB, more than the %3 MiB a graph file may have")
                         .arg(path)
                         .arg((file.size() + mebibyte - 1) / mebibyte)
                         .arg(kMaxXmlFileBytes / mebibyte);
        return XMLNode();
    }
    QXmlStreamReader reader(&file);
    return parseWithinMemory(reader, path, error);
}

bool XMLNode::isEmpty() const { return d.isNull(); }

QString XMLNode::getName() const { return d ? d->name : QString(); }

const QString *XMLNode::getAttribute(const char *name) const
{
    if (!d || !name)
        return nullptr;
    const QString key = QString::fromUtf8(name);
    for (const auto &a : d->attributes)
        if (a.first == key)
            return &a.second;
    return nullptr;
}

int XMLNode::nAttribute() const { return d ? int(d->attributes.size()) : 0; }

QString XMLNode::getAttributeName(int i) const
{
    return d && i >= 0 && i < d->attributes.size() ? d->attributes.at(i).first : QString();
}

QString XMLNode::getAttributeValue(int i) const
{
    return d && i >= 0 && i < d->attributes.size() ? d->attributes.at(i).second : QString();
}

int XMLNode::nChildNode() const { return d ? int(d->children.size()) : 0; }

int XMLNode::nChildNode(const char *name) const
{
    if (!d || !name)
        return 0;
    const QString key = QString::fromUtf8(name);
    int n = 0;
    for (const auto &c : d->children)
        n += c->name == key ? 1 : 0;
    return n;
}

XMLNode XMLNode::getChildNode(int i) const
{
    if (!d || i < 0 || i >= d->children.size())
        return XMLNode();
    return XMLElementData::handle(d->children.at(i));
}

XMLNode XMLNode::getChildNode(const char *name, int i) const
{
    if (!d || !name || i < 0)
        return XMLNode();
    const QString key = QString::fromUtf8(name);
    for (const auto &c : d->children) {
        if (c->name == key && i-- == 0)
            return XMLElementData::handle(c);
    }
    return XMLNode();
}

QString XMLNode::getText() const
{
    if (!d)
        return QString();
    const QString &t = d->text;
    qsizetype begin = 0;
    qsizetype end = t.size();
    if (isLineBreakAt(t, 0))
        begin = 1;
    if (end > begin && isLineBreakAt(t, end - 1))
        --end;
    return t.mid(begin, end - begin);
}

namespace {
void appendElement(QString &out, const XMLElementData &e)
{
    out += u'<';
    out += e.name;
    for (const auto &a : e.attributes) {
        out += u' ';
        out += a.first;
        out += QLatin1String("='");
        appendEscaped(out, a.second, true);
        out += u'\'';
    }
    if (e.children.isEmpty() && e.text.isEmpty()) {
        out += QLatin1String("/>");
        return;
    }
    out += u'>';
    for (qsizetype k = 0; k < e.children.size(); ++k) {
        appendEscaped(out, e.pieces.value(k), false);
        appendElement(out, *e.children.at(k));
    }
    appendEscaped(out, e.pieces.value(e.children.size()), false);
    out += QLatin1String("</");
    out += e.name;
    out += u'>';
}
} // namespace

QString XMLNode::toXMLString() const
{
    QString out;
    if (d)
        appendElement(out, *d);
    return out;
}

int XMLNode::lineNumber() const { return d ? d->line : 0; }

QString XMLElementData::rawText(const XMLNode &node)
{
    const XMLElementData *e = of(node);
    return e ? e->text : QString();
}

// ---------------------------------------------------------------------------------------------------

QString ToXMLStringTool::toXML(const QString &text)
{
    buffer.clear();
    buffer.reserve(text.size() + 16);
    appendEscaped(buffer, text, true);
    return buffer;
}

void ToXMLStringTool::freeBuffer()
{
    buffer.clear();
    buffer.squeeze();
}

QByteArray XMLParserBase64Tool::decode(const QString &text) { return bytesFromBase64Text(text); }

QString XMLParserBase64Tool::encode(const QByteArray &bytes) { return base64Text(bytes); }

QString xmltoa(const QString *attribute, const QString &defaultValue)
{
    return attribute ? *attribute : defaultValue;
}

int xmltoi(const QString *attribute, int defaultValue)
{
    if (!attribute)
        return defaultValue;
    bool ok = false;
    const int v = attribute->trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

bool xmltob(const QString *attribute, bool defaultValue)
{
    if (!attribute)
        return defaultValue;
    const QString v = attribute->trimmed().toLower();
    if (v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes"))
        return true;
    if (v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("no"))
        return false;
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n != 0 : defaultValue;
}

void toXML(const QStringList &list, QTextStream &out)
{
    ToXMLStringTool tool;
    for (const QString &s : list) {
        if (xmlCanCarry(s)) {
            out << '<' << listEntryTag << '>' << tool.toXML(s) << "</" << listEntryTag << '>';
        } else {
            QByteArray utf16;
            utf16.reserve(s.size() * 2);
            for (const QChar c : s) {
                utf16.append(char(c.unicode() & 0xFF));
                utf16.append(char(c.unicode() >> 8));
            }
            out << '<' << listEntryTag << ' ' << listEntryBase64Attr << "='1'>"
                << XMLParserBase64Tool::encode(utf16) << "</" << listEntryTag << '>';
        }
    }
}

QStringList fromXMLSL(const XMLNode &node)
{
    QStringList list;
    const int n = node.nChildNode(listEntryTag);
    list.reserve(n);
    for (int i = 0; i < n; ++i) {
        const XMLNode entry = node.getChildNode(listEntryTag, i);
        // The raw text: an entry's own leading or trailing line break is part of the value.
        const QString text = XMLElementData::rawText(entry);
        if (xmltob(entry.getAttribute(listEntryBase64Attr), false)) {
            XMLParserBase64Tool tool;
            const QByteArray bytes = tool.decode(text);
            QString value(bytes.size() / 2, Qt::Uninitialized);
            for (qsizetype k = 0; k < value.size(); ++k)
                value[k] = QChar(char16_t(uint8_t(bytes[2 * k]) | (uint8_t(bytes[2 * k + 1]) << 8)));
            list.append(value);
        } else {
            list.append(text);
        }
    }
    return list;
}

bool findUncarriableCharacter(const QString &xml, QString *setting, uint *code)
{
    const qsizetype at = firstUnsavableCharacter(xml);
    if (at < 0)
        return false;
    if (setting)
        *setting = settingAt(xml, at);
    if (code)
        *code = xml.at(at).unicode();
    return true;
}
