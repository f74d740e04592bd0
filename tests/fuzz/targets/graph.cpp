// Graph files: the host core's reader with the element readers of both actions (TeradataWriter,
// SCDWizard; elements of other types kept as they were read). Whatever loads must save to a text that
// loads again and saves to the same text. Encrypted passwords differ from one save to the next (their
// key words come from the clock), so the two texts are compared with every value that decrypts replaced
// by its plain text.
#include "tests/fuzz/fuzzsupport.h"
#include "standins/ombrixcore/hostgraph.h"
#include "passwords/passwordcipher.h"
#include "scd/scdwizard.h"
#include "teradata/teradatawriter.h"
#include "standins/ombrixcore/xmlnode.h"

namespace {

QString decrypted(const QString &value)
{
    if (value.size() < 36)
        return value;
    const QByteArray bytes = XMLParserBase64Tool().decode(value);
    QString text;
    if (decryptPassword(bytes.constData(), qint32(bytes.size()), text) != PasswordDecrypted || bytes.size() < 28)
        return value;
    return QStringLiteral("[decrypted]") + text;
}

// The element tree as text, values that decrypt shown decrypted.
void describe(const XMLNode &node, QString &out)
{
    out += QLatin1Char('<') + node.getName();
    for (int i = 0; i < node.nAttribute(); ++i)
        out += QLatin1Char(' ') + node.getAttributeName(i) + QStringLiteral("=[") + decrypted(node.getAttributeValue(i))
            + QLatin1Char(']');
    out += QStringLiteral(">{") + decrypted(node.getText()) + QLatin1Char('}');
    for (int i = 0; i < node.nChildNode(); ++i)
        describe(node.getChildNode(i), out);
    out += QStringLiteral("</>");
}

QString normalised(const QString &saved)
{
    QString error;
    const XMLNode root = XMLNode::parseString(saved, &error);
    fuzz::check(!root.isEmpty(), "a saved graph parses as XML", error + QLatin1Char('\n') + saved);
    QString out;
    describe(root, out);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratch();
    static TeradataWriter writer(XMLNode::emptyNode(), nullptr);
    static SCDWizard wizard(XMLNode::emptyNode(), nullptr);
    const HostGraph::PrototypeLookup lookup = [](const QString &tag) -> ActionItem * {
        if (tag == QLatin1String(writer.typeName()))
            return &writer;
        if (tag == QLatin1String(wizard.typeName()))
            return &wizard;
        return nullptr;
    };

    const QString xml = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    HostGraph first;
    first.setKeepUnknownElements(true);
    QString error;
    if (first.loadFromString(xml, QStringLiteral("fuzz.ombrix"), lookup, &error))
        return 0;
    const QString saved = first.saveToString();

    HostGraph second;
    second.setKeepUnknownElements(true);
    fuzz::check(!second.loadFromString(saved, QStringLiteral("saved.ombrix"), lookup, &error),
                "a saved graph loads again", error + QLatin1Char('\n') + saved);
    const QString again = second.saveToString();
    fuzz::check(second.nActions() == first.nActions(), "the saved graph keeps every action");
    const QString a = normalised(saved), b = normalised(again);
    fuzz::check(a == b, "save, load, save gives the same graph",
                QStringLiteral("first save:\n%1\nsecond save:\n%2").arg(saved, again));
    return 0;
}
