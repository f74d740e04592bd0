// The host's XML tools: a parsed element tree, the attribute escaper, base64 and the small readers
// that turn an (optional) attribute into a value with a default.
#pragma once
#include "ombrixcore_global.h"
#include <QByteArray>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class QTextStream;
struct XMLElementData;

// What the host reads as a graph: a file of at most 256 MiB (it takes several times that in memory),
// and in it no attribute value and no element text longer than 16 Mi characters. Anything larger is a
// parse error with a message, never the end of the host for want of memory.
inline constexpr qint64 kMaxXmlFileBytes = 256LL * 1024 * 1024;
inline constexpr qsizetype kMaxXmlValueCharacters = 16 * 1024 * 1024;

// A cheap-to-copy handle on one element of a parsed tree. Copies share the tree; the tree lives as long
// as any handle on it. An empty node (emptyNode(), a missing child) answers every query with "absent".
class OMBRIXCORE_EXPORT XMLNode
{
public:
    XMLNode();
    static XMLNode emptyNode();
    // Parses a whole document and returns its root element. On failure returns an empty node and, when
    // error is given, a message with line and column (for a file beyond kMaxXmlFileBytes, its size).
    static XMLNode parseString(const QString &xml, QString *error = nullptr);
    static XMLNode parseFile(const QString &path, QString *error = nullptr);

    bool isEmpty() const;
    QString getName() const;

    // The attribute's value, or null when the element has no such attribute (an empty value is not
    // null). The pointer stays valid as long as a handle on the tree exists.
    const QString *getAttribute(const char *name) const;
    int nAttribute() const;
    QString getAttributeName(int i) const;
    QString getAttributeValue(int i) const;

    int nChildNode() const;                              // all child elements
    int nChildNode(const char *name) const;              // child elements with that tag
    XMLNode getChildNode(int i) const;                   // i-th child element, any tag
    XMLNode getChildNode(const char *name, int i = 0) const; // i-th child with that tag
    // Text content of the element. One line break right after the start tag and one right before the
    // end tag (what the writers put there) are not part of the text.
    QString getText() const;
    // Line of the element's start tag in the parsed document (0 for an empty node).
    int lineNumber() const;
    // The element written back as XML (attributes in single quotes, in their order; children and the
    // text between them in order; comments and processing instructions are not kept). Empty for an
    // empty node. Parsing the result gives the same tree.
    QString toXMLString() const;

private:
    QSharedPointer<XMLElementData> d;
    friend struct XMLElementData;
};

// Escapes texts for single-quoted attribute values and element text: & < > ' " become entities.
class OMBRIXCORE_EXPORT ToXMLStringTool
{
public:
    QString toXML(const QString &text);
    void freeBuffer();
private:
    QString buffer;
};

class OMBRIXCORE_EXPORT XMLParserBase64Tool
{
public:
    // Standard alphabet, "=" padding; characters outside the alphabet are skipped.
    QByteArray decode(const QString &text);
    static QString encode(const QByteArray &bytes);
};

// Readers for optional attributes: the default when the attribute is absent.
OMBRIXCORE_EXPORT QString xmltoa(const QString *attribute, const QString &defaultValue = QString());
OMBRIXCORE_EXPORT int xmltoi(const QString *attribute, int defaultValue = 0);
OMBRIXCORE_EXPORT bool xmltob(const QString *attribute, bool defaultValue = false);

// The one rule of which characters a graph file cannot carry at all, not even as a character reference:
// U+0000 to U+0008, U+000B, U+000C, U+000E to U+001F, U+FFFE, U+FFFF and a lone surrogate (tab, line
// feed and carriage return are carried). Gives the position in `text` of the first such character (of
// a lone surrogate's code unit), or -1 when the text can be saved. Panels use it to warn while the
// user types; saving (HostGraph::checkSavable) refuses by the same rule.
OMBRIXCORE_EXPORT qsizetype firstUnsavableCharacter(const QString &text);
// A character as messages name it: "U+" and at least four upper-case hexadecimal digits ("U+000B").
OMBRIXCORE_EXPORT QString characterCodeText(uint code);

// True when the XML text `xml` (as a writer produced it) holds a character that XML 1.0 cannot carry at
// all, not even as a character reference (U+0000 to U+0008, U+000B, U+000C, U+000E to U+001F, U+FFFE,
// U+FFFF, a lone surrogate): a file holding it could not be read back. *setting then names where it
// is: the attribute's name, or the tag of the element whose text holds it; *code is the character (the
// code unit of a lone surrogate).
OMBRIXCORE_EXPORT bool findUncarriableCharacter(const QString &xml, QString *setting, uint *code);

// String lists as child-element content; fromXMLSL(node) is the exact inverse of toXML(list, out) for
// any texts, including empty ones and texts with markup characters.
OMBRIXCORE_EXPORT void toXML(const QStringList &list, QTextStream &out);
OMBRIXCORE_EXPORT QStringList fromXMLSL(const XMLNode &node);
