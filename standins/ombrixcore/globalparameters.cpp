#include "globalparameters.h"
#include "mainui.h"
#include "passwords/passwordsettings.h"
#include "passwords/storedpassword.h"
#include "xmlnode.h"
#include "xmlnode_p.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QTextStream>

namespace {

// Element and attribute names of the graph file's <GlobalParameters> section.
constexpr char tagSection[] = "GlobalParameters";
constexpr char tagParameter[] = "Par";
constexpr char tagOdbcList[] = "ODBCConnections";
constexpr char tagOdbc[] = "odbc";
constexpr char tagOleDbList[] = "OleDBConnections";
constexpr char tagOleDb[] = "ole";
constexpr char attrStopAfterFirstRow[] = "stopAfterFirstRow";
constexpr char attrPlainPasswords[] = "plainPasswords";
constexpr char attrOdbcRetryCount[] = "odbcRetryCount";
constexpr char attrOdbcRetryDelay[] = "odbcRetryDelay";
constexpr char attrName[] = "name";
constexpr char attrType[] = "type";
constexpr char attrLink[] = "link";
constexpr char attrLogin[] = "login";
constexpr char attrHasPass[] = "hasPass";
constexpr char attrEncrypted[] = "ep";
constexpr char attrPassword[] = "password";
constexpr char attrCString[] = "cstring";

int indexOfConnection(const QVector<ConnectionDef> &list, const QString &name)
{
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).name == name)
            return i;
    return -1;
}

bool fillCombo(QComboBox *combo, const QVector<ConnectionDef> &list, const QString &name)
{
    if (!combo)
        return true;
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const ConnectionDef &c : list)
        combo->addItem(c.name);
    const int i = indexOfConnection(list, name);
    combo->setCurrentIndex(i);
    return i < 0;
}

void reportToLog(int level, const QString &message)
{
    MainUI::addLog(level, message);
}

// The cipher's settings report a refused key through the host's log, once it is installed here.
void useHostLogForPasswords()
{
    static const bool installed = [] {
        setPasswordSettingsReporter(&reportToLog);
        return true;
    }();
    (void)installed;
}

QString storedPasswordTextOf(const QString &password)
{
    useHostLogForPasswords();
    return storedPasswordText(password);
}

// The first stored password or connection string of the section that cannot be decrypted sets *problem
// to its report; the value itself then reads as empty.
ConnectionDef readConnection(const XMLNode &e, bool plainByDefault, const QString &graphFile, QString *problem)
{
    useHostLogForPasswords();
    ConnectionDef c;
    c.name = xmltoa(e.getAttribute(attrName));
    c.kind = xmltoi(e.getAttribute(attrType), 0);
    c.link = xmltoa(e.getAttribute(attrLink));
    c.login = xmltoa(e.getAttribute(attrLogin));
    c.hasPass = xmltob(e.getAttribute(attrHasPass), true);
    const auto decrypted = [&](const QString &text, const char *attribute) {
        const StoredPassword read = readStoredPassword(text);
        if (read.failed() && problem->isEmpty())
            *problem = undecryptablePasswordText({QStringLiteral("connection '%1'").arg(c.name),
                                                  QString::fromLatin1(attribute), e.lineNumber(), graphFile},
                                                 read.code);
        return read.password;
    };
    const QString *ep = e.getAttribute(attrEncrypted);
    if (const QString *p = e.getAttribute(attrPassword)) {
        const bool encrypted = ep ? xmltob(ep, true) : !plainByDefault;
        c.password = encrypted ? decrypted(*p, attrPassword) : *p;
    }
    if (const QString *s = e.getAttribute(attrCString)) {
        // A connection string is in clear unless marked: that is how such strings without a password
        // are written.
        c.cstring = xmltob(ep, false) ? decrypted(*s, attrCString) : *s;
    }
    return c;
}

void writeConnection(QTextStream &out, ToXMLStringTool &tool, const char *tag, const ConnectionDef &c,
                     bool plain)
{
    out << '<' << tag << ' ' << attrName << "='" << tool.toXML(c.name) << '\'';
    if (c.kind != 0) {
        out << ' ' << attrType << "='" << c.kind << '\'';
        // The whole string is stored encrypted: it may carry a password in any of the driver's spellings.
        if (!plain && !c.cstring.isEmpty())
            out << ' ' << attrEncrypted << "='1' " << attrCString << "='" << storedPasswordTextOf(c.cstring) << '\'';
        else
            out << ' ' << attrCString << "='" << tool.toXML(c.cstring) << '\'';
    }
    if (!c.link.isEmpty())
        out << ' ' << attrLink << "='" << tool.toXML(c.link) << '\'';
    if (!c.login.isEmpty())
        out << ' ' << attrLogin << "='" << tool.toXML(c.login) << '\'';
    if (!c.hasPass)
        out << ' ' << attrHasPass << "='0'";
    if (!c.password.isEmpty()) {
        if (plain)
            out << ' ' << attrEncrypted << "='0' " << attrPassword << "='" << tool.toXML(c.password) << '\'';
        else if (c.kind == 0)
            out << ' ' << attrEncrypted << "='1' " << attrPassword << "='" << storedPasswordTextOf(c.password) << '\'';
        else
            out << ' ' << attrPassword << "='" << storedPasswordTextOf(c.password) << '\'';
    }
    out << "/>\n";
}

QString graphFolder(const QString &graphFilePath)
{
    return graphFilePath.isEmpty() ? QString() : QFileInfo(graphFilePath).absolutePath();
}

bool isResourcePath(const QString &path) { return path.startsWith(u':'); }

} // namespace

GlobalParameters::GlobalParameters() = default;

int GlobalParameters::getIdxODBCConnection(const QString &name) const { return indexOfConnection(odbcConnections, name); }

int GlobalParameters::getIdxOleDBConnection(const QString &name) const
{
    return indexOfConnection(oledbConnections, name);
}

QString GlobalParameters::expandString2(const QString &text) const
{
    if (!text.contains(u'$'))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != u'$' || i + 1 >= text.size()) {
            out += c;
            ++i;
            continue;
        }
        const QChar next = text.at(i + 1);
        if (next == u'$') {
            out += u'$';
            i += 2;
            continue;
        }
        if (next == u'{') {
            const qsizetype close = text.indexOf(u'}', i + 2);
            if (close > i + 2) {
                const QString name = text.mid(i + 2, close - i - 2);
                bool found = false;
                for (const auto &p : parameters) {
                    if (p.first == name) {
                        out += p.second;
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    const QByteArray envName = name.toLocal8Bit();
                    if (qEnvironmentVariableIsSet(envName.constData())) {
                        out += qEnvironmentVariable(envName.constData());
                        found = true;
                    }
                }
                if (found) {
                    i = close + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
}

QString GlobalParameters::expandFile(const QString &path) const
{
    const QString expanded = expandString2(path);
    if (expanded.isEmpty() || isResourcePath(expanded) || QDir::isAbsolutePath(expanded))
        return expanded;
    const QString folder = graphFolder(graphFilePath);
    if (folder.isEmpty())
        return expanded;
    return QDir::cleanPath(QDir(folder).filePath(expanded));
}

QString GlobalParameters::escapeExpansion(const QString &text)
{
    QString out = text;
    return out.replace(QLatin1Char('$'), QLatin1String("$$"));
}

QString GlobalParameters::contractFile(const QString &path) const
{
    const QString folder = graphFolder(graphFilePath);
    if (folder.isEmpty() || path.isEmpty() || isResourcePath(path) || !QDir::isAbsolutePath(path))
        return escapeExpansion(path);
    const QString clean = QDir::cleanPath(path);
    const QString prefix = QDir::cleanPath(folder) + u'/';
    if (!clean.startsWith(prefix))
        return escapeExpansion(path);
    return escapeExpansion(clean.mid(prefix.size()));
}

bool GlobalParameters::commonInitODBCCombo(QComboBox *combo, const QString &name) const
{
    return fillCombo(combo, odbcConnections, name);
}

bool GlobalParameters::commonInitOleDBCombo(QComboBox *combo, const QString &name) const
{
    return fillCombo(combo, oledbConnections, name);
}

QString GlobalParameters::fileParameterDir() const
{
    if (!lastFileDir.isEmpty())
        return lastFileDir;
    const QString folder = graphFolder(graphFilePath);
    return folder.isEmpty() ? QDir::currentPath() : folder;
}

void GlobalParameters::setFileParameterDir(const QString &fileOrDir)
{
    if (fileOrDir.isEmpty())
        return;
    const QFileInfo info(fileOrDir);
    lastFileDir = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

QString GlobalParameters::dataDirRead() const { return fileParameterDir(); }

bool GlobalParameters::readXML(const XMLNode &node, QString *error)
{
    if (node.isEmpty() || node.getName() != QLatin1String(tagSection)) {
        if (error)
            *error = QStringLiteral("expected a <%1> element, found <%2>").arg(QLatin1String(tagSection), node.getName());
        return true;
    }
    stopAfterFirstRow = xmltoi(node.getAttribute(attrStopAfterFirstRow), 0) ? 1 : 0;
    plainPasswords = xmltoi(node.getAttribute(attrPlainPasswords), 0) ? 1 : 0;
    odbcRetryCount = xmltoi(node.getAttribute(attrOdbcRetryCount), 0);
    odbcRetryDelay = xmltoi(node.getAttribute(attrOdbcRetryDelay), 0);
    parameters.clear();
    odbcConnections.clear();
    oledbConnections.clear();
    // A parameter value is its raw character data: the writer escapes line breaks, so a value that
    // begins or ends with one survives. Entries are taken from the section and from one level of list elements inside it.
    // A stored password that cannot be decrypted (damaged, or written under another password key) is
    // refused with the connection's name: loading on with an empty password would lose it at the next save.
    QString damagedConnection;
    const auto readEntry = [&](const XMLNode &e) {
        const QString tag = e.getName();
        if (tag == QLatin1String(tagParameter))
            parameters.append({xmltoa(e.getAttribute(attrName)), XMLElementData::rawText(e)});
        else if (tag == QLatin1String(tagOdbc))
            odbcConnections.append(readConnection(e, plainPasswords, graphFilePath, &damagedConnection));
        else if (tag == QLatin1String(tagOleDb))
            oledbConnections.append(readConnection(e, plainPasswords, graphFilePath, &damagedConnection));
        else
            return false;
        return true;
    };
    for (int i = 0; i < node.nChildNode(); ++i) {
        const XMLNode child = node.getChildNode(i);
        if (readEntry(child))
            continue;
        for (int j = 0; j < child.nChildNode(); ++j)
            readEntry(child.getChildNode(j));
    }
    if (!damagedConnection.isEmpty()) {
        if (error)
            *error = damagedConnection;
        return true;
    }
    return false;
}

void GlobalParameters::writeXML(QTextStream &out) const
{
    ToXMLStringTool tool;
    out << '<' << tagSection;
    if (stopAfterFirstRow)
        out << ' ' << attrStopAfterFirstRow << "='1'";
    if (plainPasswords)
        out << ' ' << attrPlainPasswords << "='1'";
    if (odbcRetryCount)
        out << ' ' << attrOdbcRetryCount << "='" << odbcRetryCount << '\'';
    if (odbcRetryDelay)
        out << ' ' << attrOdbcRetryDelay << "='" << odbcRetryDelay << '\'';
    out << ">\n";
    for (const auto &p : parameters)
        out << '<' << tagParameter << ' ' << attrName << "='" << tool.toXML(p.first) << "'>"
            << tool.toXML(p.second) << "</" << tagParameter << ">\n";
    if (!odbcConnections.isEmpty()) {
        out << '<' << tagOdbcList << ">\n";
        for (const ConnectionDef &c : odbcConnections)
            writeConnection(out, tool, tagOdbc, c, plainPasswords);
        out << "</" << tagOdbcList << ">\n";
    }
    if (!oledbConnections.isEmpty()) {
        out << '<' << tagOleDbList << ">\n";
        for (const ConnectionDef &c : oledbConnections)
            writeConnection(out, tool, tagOleDb, c, plainPasswords);
        out << "</" << tagOleDbList << ">\n";
    }
    out << "</" << tagSection << ">\n";
}
