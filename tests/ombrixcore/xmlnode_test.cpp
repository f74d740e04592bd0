// The host's XML tools: the element tree, the escaper, base64 and the list form.
#include "standins/ombrixcore/xmlnode.h"
#include "tests/support/unsavablecharacters.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

// Texts that trip up writers: empty, markup, both quotes, entities as text, non-ASCII (also outside the
// BMP), line breaks and spaces at the ends, CR and CRLF, tabs.
const QStringList &trickyTexts()
{
    static const QStringList texts = {
        QString(),
        QStringLiteral(" "),
        QStringLiteral("<a href=\"x\">&amp;</a>"),
        QStringLiteral("it's \"quoted\""),
        QStringLiteral("&lt; is not <"),
        QStringLiteral("Müller – Ærø ✓ 😀"),
        QStringLiteral("\nstarts with a line break"),
        QStringLiteral("ends with a line break\n"),
        QStringLiteral("\n\ntwo at each end\n\n"),
        QStringLiteral("\n"),
        QStringLiteral("cr\rcrlf\r\nlf\n"),
        QStringLiteral("tab\there  "),
        QStringLiteral("]]> and <![CDATA[ inside"),
    };
    return texts;
}

XMLNode parseOk(const QString &xml)
{
    QString error;
    const XMLNode node = XMLNode::parseString(xml, &error);
    EXPECT_FALSE(node.isEmpty()) << error.toStdString() << "\n" << xml.toStdString();
    return node;
}

} // namespace

TEST(XmlNode, TreeHasAttributesAndChildrenInDocumentOrder)
{
    const XMLNode root = parseOk(QStringLiteral("<?xml version='1.0'?>\n<root a='1' b='' c=\"x y\">"
                                                "<k n='1'/><other/><k n='2'>t</k></root>"));
    EXPECT_EQ(root.getName(), QStringLiteral("root"));
    ASSERT_EQ(root.nAttribute(), 3);
    EXPECT_EQ(root.getAttributeName(1), QStringLiteral("b"));
    EXPECT_EQ(root.getAttributeValue(2), QStringLiteral("x y"));
    ASSERT_NE(root.getAttribute("b"), nullptr);
    EXPECT_TRUE(root.getAttribute("b")->isEmpty());
    EXPECT_FALSE(root.getAttribute("b")->isNull());
    EXPECT_EQ(root.getAttribute("missing"), nullptr);

    EXPECT_EQ(root.nChildNode(), 3);
    EXPECT_EQ(root.nChildNode("k"), 2);
    EXPECT_EQ(root.getChildNode(1).getName(), QStringLiteral("other"));
    EXPECT_EQ(*root.getChildNode("k", 1).getAttribute("n"), QStringLiteral("2"));
    EXPECT_TRUE(root.getChildNode("k", 2).isEmpty());
    EXPECT_TRUE(root.getChildNode(3).isEmpty());
    EXPECT_EQ(root.getChildNode("k", 1).lineNumber(), 2);
}

TEST(XmlNode, EmptyNodeAnswersAbsentEverywhere)
{
    const XMLNode none = XMLNode::emptyNode();
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.getAttribute("a"), nullptr);
    EXPECT_EQ(none.nChildNode(), 0);
    EXPECT_TRUE(none.getChildNode("x").getChildNode(0).isEmpty());
    EXPECT_TRUE(none.getText().isEmpty());
    EXPECT_EQ(xmltoa(none.getAttribute("a"), QStringLiteral("d")), QStringLiteral("d"));
}

TEST(XmlNode, ChildHandleKeepsItsSubtreeAlive)
{
    XMLNode child;
    const QString *attribute = nullptr;
    {
        const XMLNode root = parseOk(QStringLiteral("<r><c v='kept'><g/></c></r>"));
        child = root.getChildNode("c");
        attribute = child.getAttribute("v");
    }
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(*attribute, QStringLiteral("kept"));
    EXPECT_EQ(child.getChildNode(0).getName(), QStringLiteral("g"));
}

TEST(XmlNode, GetTextDropsOneWriterLineBreakAtEachEnd)
{
    struct Case
    {
        const char *xml;
        QString text;
    };
    const Case cases[] = {
        {"<S>\nabc\n</S>", QStringLiteral("abc")},
        {"<S>abc</S>", QStringLiteral("abc")},
        {"<S>\n\nabc\n\n</S>", QStringLiteral("\nabc\n")},
        {"<S>\n</S>", QString()},
        {"<S>\n\n</S>", QString()},
        {"<S>\n\n\n</S>", QStringLiteral("\n")},
        {"<S>\r\nabc\r\n</S>", QStringLiteral("abc")},
        {"<S> \nabc\n </S>", QStringLiteral(" \nabc\n ")},
        {"<S>\na &amp; &lt;b&gt; 'q' \"d\"\n</S>", QStringLiteral("a & <b> 'q' \"d\"")},
        {"<S>\n<![CDATA[x<y]]>\n</S>", QStringLiteral("x<y")},
        {"<S></S>", QString()},
        {"<S/>", QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseOk(QString::fromUtf8(c.xml)).getText(), c.text) << c.xml;
}

TEST(XmlNode, LongTextWrittenTheWriterWayRoundTrips)
{
    // The writers put a line break after the start tag and before the end tag, escaping & and <.
    for (const QString &text : trickyTexts()) {
        // Element text carries a bare CR only as a reference, and "]]>" only with ">" escaped; a
        // writer that escapes just & and < cannot carry either.
        if (text.contains(u'\r') || text.contains(QLatin1String("]]>")))
            continue;
        QString escaped = text;
        escaped.replace(u'&', QLatin1String("&amp;")).replace(u'<', QLatin1String("&lt;"));
        const XMLNode n = parseOk(QStringLiteral("<Script>\n%1\n</Script>").arg(escaped));
        EXPECT_EQ(n.getText(), text) << text.toStdString();
    }
}

TEST(XmlNode, EscapedAttributeValuesReadBackUnchanged)
{
    ToXMLStringTool tool;
    for (const QString &text : trickyTexts()) {
        const QString xml = QStringLiteral("<e v='%1' w=\"%1\"/>").arg(tool.toXML(text));
        const XMLNode n = parseOk(xml);
        ASSERT_NE(n.getAttribute("v"), nullptr);
        EXPECT_EQ(*n.getAttribute("v"), text) << xml.toStdString();
        EXPECT_EQ(*n.getAttribute("w"), text) << xml.toStdString();
    }
    tool.freeBuffer();
    EXPECT_EQ(tool.toXML(QStringLiteral("a&b<c>d'e\"f")), QStringLiteral("a&amp;b&lt;c&gt;d&apos;e&quot;f"));
}

TEST(XmlNode, ParseErrorsNameTheLine)
{
    QString error;
    EXPECT_TRUE(XMLNode::parseString(QStringLiteral("<a>\n<b>\n</a>"), &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral(":3:"))) << error.toStdString();
    EXPECT_TRUE(XMLNode::parseString(QString(), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(XMLNode::parseString(QStringLiteral("<a/><b/>"), &error).isEmpty());
    EXPECT_TRUE(XMLNode::parseString(QStringLiteral("<a>&undeclared;</a>"), &error).isEmpty());

    QString deep;
    for (int i = 0; i < 100000; ++i)
        deep += QLatin1String("<d>");
    EXPECT_TRUE(XMLNode::parseString(deep, &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("nested"))) << error.toStdString();
}

TEST(XmlNode, ParseFileReadsUtf8AndReportsMissingFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("g.xml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<?xml version='1.0' encoding='UTF-8'?><g n='Ærø'/>").toUtf8());
    f.close();
    EXPECT_EQ(*XMLNode::parseFile(path).getAttribute("n"), QStringLiteral("Ærø"));

    QString error;
    const QString missing = dir.filePath(QStringLiteral("none.xml"));
    EXPECT_TRUE(XMLNode::parseFile(missing, &error).isEmpty());
    EXPECT_TRUE(error.contains(missing)) << error.toStdString();
}

// A graph beyond the stated limits is a parse error with a message (the host goes on), at the limit it
// is read: the file's size (checked before anything is read), an attribute value, an element's text.
TEST(XmlNode, ValuesAndFilesBeyondTheLimitsAreRefusedWithAMessage)
{
    const qsizetype limit = kMaxXmlValueCharacters;
    struct Case
    {
        const char *label;
        QString xml;
        const char *error;   // the message after "<text>:line:column: "; null: read
    };
    const Case cases[] = {
        {"attribute at the limit", QStringLiteral("<g a='%1'/>").arg(QString(limit, u'x')), nullptr},
        {"attribute beyond", QStringLiteral("<g>\n<w password='%1'/></g>").arg(QString(limit + 1, u'x')),
         "the attribute 'password' of <w> holds 16777217 characters, more than the 16 MiB an attribute may hold"},
        {"text at the limit", QStringLiteral("<g><t>%1</t></g>").arg(QString(limit, u'x')), nullptr},
        {"text beyond, in pieces", QStringLiteral("<g><t>%1&amp;%1</t></g>").arg(QString(limit / 2, u'x')),
         "the text of <t> holds more than the 16 MiB an element's text may hold"},
    };
    for (const Case &c : cases) {
        QString error;
        const XMLNode root = XMLNode::parseString(c.xml, &error);
        EXPECT_EQ(root.isEmpty(), c.error != nullptr) << c.label << ": " << error.toStdString();
        if (c.error)
            EXPECT_TRUE(error.startsWith(QStringLiteral("<text>:")) && error.endsWith(QLatin1String(c.error)))
                << c.label << ": " << error.toStdString();
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("huge.ombrix"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<g/>");
    ASSERT_TRUE(f.resize(kMaxXmlFileBytes + 1));   // sparse: no disk, and never read
    f.close();
    QString error;
    EXPECT_TRUE(XMLNode::parseFile(path, &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("%1: the file is 257 MiB, more than the 256 MiB a graph file may have").arg(path));
}

TEST(XmlTools, Base64DecodesStandardTextAndSkipsOtherCharacters)
{
    XMLParserBase64Tool tool;
    EXPECT_EQ(tool.decode(QStringLiteral("aGVsbG8gd29ybGQ=")), QByteArray("hello world"));
    EXPECT_EQ(tool.decode(QStringLiteral("aGVs\nbG8g d29y\tbGQ=")), QByteArray("hello world"));
    EXPECT_EQ(tool.decode(QStringLiteral("+/8=")), QByteArray("\xfb\xff", 2));
    EXPECT_EQ(tool.decode(QString()), QByteArray());
    const QByteArray all = [] {
        QByteArray b;
        for (int i = 0; i < 256; ++i)
            b.append(char(i));
        return b;
    }();
    EXPECT_EQ(tool.decode(XMLParserBase64Tool::encode(all)), all);
    EXPECT_FALSE(XMLParserBase64Tool::encode(all).contains(u'\n'));
}

TEST(XmlTools, AttributeReadersUseTheDefaultOnlyWhenAbsentOrUnreadable)
{
    const QString empty, one = QStringLiteral("1"), zero = QStringLiteral("0"), word = QStringLiteral("abc"),
                         neg = QStringLiteral(" -12 "), yes = QStringLiteral("true");
    EXPECT_EQ(xmltoa(nullptr, QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(xmltoa(&empty, QStringLiteral("d")), QString());
    EXPECT_EQ(xmltoi(nullptr, 5), 5);
    EXPECT_EQ(xmltoi(&neg, 5), -12);
    EXPECT_EQ(xmltoi(&word, 5), 5);
    EXPECT_TRUE(xmltob(nullptr, true));
    EXPECT_FALSE(xmltob(&zero, true));
    EXPECT_TRUE(xmltob(&one, false));
    EXPECT_TRUE(xmltob(&yes, false));
    EXPECT_TRUE(xmltob(&word, true));
    EXPECT_FALSE(xmltob(&empty, false));
}

TEST(XmlTools, StringListFormIsTheExactInverse)
{
    QStringList lists[] = {
        {},
        {QString()},
        {QString(), QString()},
        trickyTexts(),
        {QStringLiteral("ctl\x01\x1f"), QString(QChar(0xD800)), QStringLiteral("after")},
        {QStringLiteral("a"), QString(QChar(0xFFFF)), QString(QChar(0)) + QStringLiteral("nul")},
    };
    for (const QStringList &list : lists) {
        QString xml;
        {
            QTextStream out(&xml);
            out << "<Columns>";
            toXML(list, out);
            out << "</Columns>\n";
        }
        const XMLNode node = parseOk(QStringLiteral("<TeradataWriter>\n%1</TeradataWriter>").arg(xml));
        const QStringList back = fromXMLSL(node.getChildNode("Columns"));
        ASSERT_EQ(back.size(), list.size()) << xml.toStdString();
        for (qsizetype i = 0; i < list.size(); ++i)
            EXPECT_EQ(back.at(i), list.at(i)) << xml.toStdString();
    }
    EXPECT_TRUE(fromXMLSL(XMLNode::emptyNode()).isEmpty());
}

TEST(XmlNode, ToXMLStringWritesTheSameTreeBack)
{
    ToXMLStringTool tool;
    QString xml = QStringLiteral("<r a='1' b=''>");
    for (const QString &text : trickyTexts())
        xml += QStringLiteral("<e v='%1'>%1<i/>%1</e>").arg(tool.toXML(text));
    xml += QStringLiteral("tail &amp; <![CDATA[<raw>]]></r>");
    const XMLNode first = parseOk(xml);
    const QString written = first.toXMLString();
    const XMLNode second = parseOk(written);
    EXPECT_EQ(second.toXMLString(), written);
    ASSERT_EQ(second.nChildNode("e"), trickyTexts().size());
    for (int i = 0; i < second.nChildNode("e"); ++i) {
        const XMLNode e = second.getChildNode("e", i);
        EXPECT_EQ(*e.getAttribute("v"), trickyTexts().at(i));
        EXPECT_EQ(e.getText(), first.getChildNode("e", i).getText()); // the text on both sides of <i/>
        EXPECT_EQ(e.nChildNode("i"), 1);
    }
    EXPECT_TRUE(written.endsWith(QStringLiteral("tail &amp; &lt;raw&gt;</r>"))) << written.toStdString();
    EXPECT_EQ(parseOk(QStringLiteral("<a x=\"it's\"/>")).toXMLString(), QStringLiteral("<a x='it&apos;s'/>"));
    EXPECT_TRUE(XMLNode::emptyNode().toXMLString().isEmpty());
}

// The one rule of what a graph file cannot carry: the position of the first such character (at the end
// of a text too, where a lone high surrogate has no partner), the setting and code the save's check names,
// and the list form, which carries any text.
TEST(XmlTools, UnsavableCharactersAreFoundWhereverTheyStand)
{
    for (const UnsavableCharacter &c : unsavableCharacterCases()) {
        SCOPED_TRACE(c.what);
        for (const QString &text : {QStringLiteral("ab") + c.text + QStringLiteral("cd"), QStringLiteral("ab") + c.text}) {
            EXPECT_EQ(firstUnsavableCharacter(text), c.refused ? 2 : -1);
            QString setting;
            uint code = 0;
            ToXMLStringTool tool;
            const QString xml = QStringLiteral("<A ok='x' tableName='%1'/>").arg(tool.toXML(text));
            EXPECT_EQ(findUncarriableCharacter(xml, &setting, &code), c.refused != 0);
            if (c.refused) {
                EXPECT_EQ(setting, QStringLiteral("tableName"));
                EXPECT_EQ(code, c.refused);
                if (QLatin1String(c.what).startsWith(QLatin1String("U+")))
                    EXPECT_EQ(characterCodeText(code), QLatin1String(c.what));
            } else {
                const XMLNode node = parseOk(xml);
                ASSERT_TRUE(node.getAttribute("tableName"));
                EXPECT_EQ(*node.getAttribute("tableName"), text);
            }

            QString list;
            QTextStream out(&list);
            out << "<Columns>";
            toXML(QStringList{text, QStringLiteral("x")}, out);
            out << "</Columns>";
            out.flush();
            EXPECT_EQ(fromXMLSL(parseOk(list)), (QStringList{text, QStringLiteral("x")}));
        }
    }
}
