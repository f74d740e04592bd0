// Graph files: the host core's reader with the element readers of both actions (TeradataWriter,
// SCDWizard; elements of other types kept as they were read). Whatever loads must save to a text that
// loads again with the very settings read from the input (the graph's parameters and connections, every
// setting of every action), and saves to the same text again; the column definitions read must be those
// the input's <Def> elements hold. Encrypted passwords differ from one save to the next (their key words
// come from the clock), so the two texts are compared with every value that decrypts replaced by its
// plain text.
#include "tests/fuzz/fuzzsupport.h"
#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/hostgraph.h"
#include "passwords/storedpassword.h"
#include "scd/scdwizard.h"
#include "teradata/teradatasettingsxml.h"
#include "teradata/teradatawriter.h"
#include "standins/ombrixcore/xmlnode.h"

namespace {

QString decrypted(const QString &value)
{
    if (value.size() < 36)
        return value;
    const StoredPassword read = readStoredPassword(value);
    if (read.failed())
        return value;
    return QStringLiteral("[decrypted]") + read.password;
}

QString listText(const QStringList &list)
{
    QString out;
    for (const QString &entry : list)
        out += QLatin1Char('[') + entry + QLatin1Char(']');
    return out;
}

// Every setting of a TeradataWriter as text, in a fixed order.
QString describe(const TeradataWriterSettings &s)
{
    QString out;
    for (const TeradataXml::Attribute &a : TeradataXml::writerAttributes()) {
        out += QLatin1String(a.name) + QLatin1Char('=');
        if (a.text)
            out += s.*a.text;
        else if (a.number)
            out += QString::number(s.*a.number);
        else
            out += QLatin1Char(s.*a.flag ? '1' : '0');
        out += QLatin1Char('\n');
    }
    out += QStringLiteral("Script=") + s.Script + QStringLiteral("\nCreateTable=") + s.CreateTable
        + QStringLiteral("\nColumns=") + listText(s.Columns) + QLatin1Char('\n');
    for (const Def &d : s.Definitions)
        out += QStringLiteral("Def %1 %2 %3\n").arg(d.name).arg(d.len).arg(d.t);
    return out;
}

QString describe(const SCDWizardSettings &s)
{
    QString out = QStringLiteral("%1 %2 %3 %4\n").arg(s.jobType).arg(s.sourceType).arg(s.assumption).arg(s.dbConnectionType);
    for (const QString *t : {&s.ombrixFile, &s.gelFile, &s.dbKey, &s.dbTable, &s.SCDFrom, &s.SCDTo, &s.SCDCurrent,
                             &s.SCDSeq, &s.SCDActive, &s.odbcConnection, &s.oledbConnection, &s.oraConnectionString,
                             &s.oraUser, &s.oraPassword, &s.pgHost, &s.pgPort, &s.pgDB, &s.pgLogin, &s.pgPassword})
        out += QLatin1Char('[') + *t + QLatin1Char(']');
    return out + QStringLiteral("\nColumns=") + listText(s.Columns);
}

QString describe(const GlobalParameters &gp)
{
    QString out = QStringLiteral("stop=%1 plain=%2 retries=%3 delay=%4\n")
                      .arg(gp.stopAfterFirstRow)
                      .arg(gp.plainPasswords)
                      .arg(gp.odbcRetryCount)
                      .arg(gp.odbcRetryDelay);
    for (const auto &p : gp.parameters)
        out += QStringLiteral("par [%1]=[%2]\n").arg(p.first, p.second);
    for (const QVector<ConnectionDef> *list : {&gp.odbcConnections, &gp.oledbConnections})
        for (const ConnectionDef &c : *list)
            out += QStringLiteral("connection [%1] %2 [%3] [%4] [%5] %6 [%7]\n")
                       .arg(c.name)
                       .arg(c.kind)
                       .arg(c.link, c.login, c.password)
                       .arg(c.hasPass)
                       .arg(c.cstring);
    return out;
}

// What a graph holds after reading: its parameters and the settings of each action it knows.
QString settingsOf(const HostGraph &graph)
{
    QString out = describe(graph.globalParameters());
    for (int i = 0; i < graph.nActions(); ++i) {
        const ActionItem *a = graph.action(i);
        if (const auto *w = dynamic_cast<const TeradataWriter *>(a))
            out += QStringLiteral("TeradataWriter\n") + describe(w->settings);
        else if (const auto *z = dynamic_cast<const SCDWizard *>(a))
            out += QStringLiteral("SCDWizard\n") + describe(z->settings);
        else
            out += QStringLiteral("other %1\n").arg(QLatin1String(a->typeName()));
    }
    return out;
}

// The column definitions of the input's TeradataWriter elements, read from the tree as the file format
// gives them: each child of <Definitions>, its name, len (1 when absent) and t (0 when absent).
QStringList definitionsInInput(const XMLNode &root)
{
    QStringList out;
    for (int i = 0; i < root.nChildNode(); ++i) {
        const XMLNode element = root.getChildNode(i);
        if (element.getName() != QLatin1String("TeradataWriter"))
            continue;
        QString defs;
        const XMLNode definitions = element.getChildNode("Definitions");
        for (int j = 0; j < definitions.nChildNode(); ++j) {
            const XMLNode d = definitions.getChildNode(j);
            defs += QStringLiteral("Def %1 %2 %3\n")
                        .arg(xmltoa(d.getAttribute("name")))
                        .arg(xmltoi(d.getAttribute("len"), 1))
                        .arg(xmltoi(d.getAttribute("t"), 0));
        }
        out << defs;
    }
    return out;
}

QStringList definitionsRead(const HostGraph &graph)
{
    QStringList out;
    for (int i = 0; i < graph.nActions(); ++i)
        if (const auto *w = dynamic_cast<const TeradataWriter *>(graph.action(i))) {
            QString defs;
            for (const Def &d : w->settings.Definitions)
                defs += QStringLiteral("Def %1 %2 %3\n").arg(d.name).arg(d.len).arg(d.t);
            out << defs;
        }
    return out;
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
    const QStringList inputDefinitions = definitionsInInput(XMLNode::parseString(xml));
    fuzz::check(definitionsRead(first) == inputDefinitions, "reading keeps the input's column definitions",
                QStringLiteral("input:\n%1\nread:\n%2").arg(inputDefinitions.join(u'|'), definitionsRead(first).join(u'|')));

    HostGraph second;
    second.setKeepUnknownElements(true);
    fuzz::check(!second.loadFromString(saved, QStringLiteral("saved.ombrix"), lookup, &error),
                "a saved graph loads again", error + QLatin1Char('\n') + saved);
    const QString again = second.saveToString();
    fuzz::check(second.nActions() == first.nActions(), "the saved graph keeps every action");
    const QString readFromInput = settingsOf(first), readBack = settingsOf(second);
    fuzz::check(readFromInput == readBack, "the first save reads back as the settings read from the input",
                QStringLiteral("read from the input:\n%1\nread back from the save:\n%2\nsaved:\n%3")
                    .arg(readFromInput, readBack, saved));
    const QString a = normalised(saved), b = normalised(again);
    fuzz::check(a == b, "save, load, save gives the same graph",
                QStringLiteral("first save:\n%1\nsecond save:\n%2").arg(saved, again));
    return 0;
}
