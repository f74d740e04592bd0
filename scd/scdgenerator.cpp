#include "scdgenerator.h"
#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/hostservices.h"
#include "standins/ombrixcore/mainui.h"
#include "passwords/storedpassword.h"
#include "scdmessages.h"
#include "scdwizard.h"
#include "standins/ombrixcore/xmlnode.h"
#include <QCoreApplication>
#include <QFile>
#include <iterator>
#include <memory>
#include <string>

namespace {

constexpr qsizetype len(const char *text)
{
    return qsizetype(std::char_traits<char>::length(text));
}

// Bytes [from, to) of `in`; empty when the range is empty or inverted (a marker found before the end
// of the text that precedes it).
QByteArray slice(const QByteArray &in, qsizetype from, qsizetype to)
{
    return to > from ? in.mid(from, to - from) : QByteArray();
}

// The host's escaped form of a text, as UTF-8 bytes: the form of every text the generator inserts.
QByteArray escapedUtf8(ToXMLStringTool &escaper, const QString &text)
{
    return escaper.toXML(text).toUtf8();
}

// Everything one run needs besides the buffers: the action, its settings and the escaping tool.
struct Run
{
    SCDWizard *action;
    const SCDWizardSettings &s;
    ToXMLStringTool escaper;

    QByteArray escaped(const QString &text) { return escapedUtf8(escaper, text); }

    // The run-time error convention of the host: log, mark the graph and the action failed; true, the
    // run function's "finished".
    bool fail(const char *message, const QString &argument)
    {
        MainUI::addLog(MainUI::Error, QString::fromLatin1(message).arg(argument));
        if (action->globalParameters)
            action->globalParameters->runState = GlobalParameters::Failed;
        action->hasError = 1;
        escaper.freeBuffer();
        return true;
    }

    // A node that opens without closing is copied as it stands: splicing at a position computed from a
    // failed search would cut the graph at a random place.
    void noteUnclosed(const char *node, qsizetype position, const char *closing)
    {
        MainUI::addLog(MainUI::Detail, QString::fromLatin1(scdtext::warningUnclosedNode)
                                           .arg(QString::fromLatin1(node).trimmed())
                                           .arg(position)
                                           .arg(QString::fromLatin1(closing)));
        action->hasWarning = 1;
    }
};

// The stored form of a password written into a generated graph (base64 needs no escaping).
QByteArray passwordText(const QString &password)
{
    return storedPasswordText(password).toLatin1();
}

// Position just after `end` when a line break follows it there (one byte, as the templates hold it).
qsizetype skipLineBreak(const QByteArray &in, qsizetype end)
{
    return end < in.size() && (in[end] == '\n' || in[end] == '\r') ? end + 1 : end;
}

// Writes the connection definition of the chosen connector; true when the run failed (already reported).
[[nodiscard]] bool writeConnectionDefinition(Run &run, QByteArray &parameterPart, bool hasParameterSection)
{
    GlobalParameters *gp = run.action->globalParameters;
    switch (run.s.dbConnectionType) {
    case SCDWizardSettings::ODBC:
    case SCDWizardSettings::PostgreSQL: {
        // PostgreSQL graphs keep the template's SQLVM link too, so the ODBC name must exist as well.
        const int idx = gp ? gp->getIdxODBCConnection(run.s.odbcConnection) : -1;
        if (idx < 0)
            return run.fail(scdtext::errorNoOdbcConnection, run.s.odbcConnection);
        const qsizetype p = parameterPart.indexOf(scdtext::odbcDefinition);
        if (p <= 0)
            return false;
        const qsizetype start = p + len(scdtext::odbcDefinition);
        const qsizetype q = parameterPart.indexOf(scdtext::endEmptyElement, start);
        if (q <= 0)
            return false;
        const qsizetype rest = skipLineBreak(parameterPart, q + len(scdtext::endEmptyElement));
        parameterPart = parameterPart.left(start) + connectionAttributes(gp->odbcConnections.at(idx)) +
                        parameterPart.mid(rest);
        return false;
    }
    case SCDWizardSettings::OleDB: {
        const int idx = gp ? gp->getIdxOleDBConnection(run.s.oledbConnection) : -1;
        if (idx < 0)
            return run.fail(scdtext::errorNoOledbConnection, run.s.oledbConnection);
        if (hasParameterSection) {
            parameterPart += scdtext::openOleDBConnections;
            parameterPart += connectionAttributes(gp->oledbConnections.at(idx));
            parameterPart += scdtext::closeOleDBConnections;
        }
        return false;
    }
    default:
        return false;
    }
}

// The logon attributes of the Oracle and PostgreSQL nodes, from the settings; each ends inside the
// quotes of its password attribute.
QByteArray oracleLogon(Run &run)
{
    const SCDWizardSettings &s = run.s;
    return scdtext::connStringAttribute + run.escaped(s.oraConnectionString) + scdtext::userAttribute +
           run.escaped(s.oraUser) + scdtext::passwordcAttribute + passwordText(s.oraPassword);
}

QByteArray postgresLogon(Run &run)
{
    const SCDWizardSettings &s = run.s;
    return scdtext::hostAttribute + run.escaped(s.pgHost) + scdtext::portAttribute + run.escaped(s.pgPort) +
           scdtext::dbAttribute + run.escaped(s.pgDB) + scdtext::pgLoginAttribute + run.escaped(s.pgLogin) +
           scdtext::pgPasswordAttribute + passwordText(s.pgPassword);
}

// The node that replaces one template read node, for connection types 1 to 3.
QByteArray readNode(Run &run, const QByteArray &attrs, const QByteArray &sql)
{
    switch (run.s.dbConnectionType) {
    case SCDWizardSettings::OleDB:
        return scdtext::readOleDB + attrs + scdtext::readOleDBQuery + sql + scdtext::readOleDBEnd;
    case SCDWizardSettings::Oracle:
        return scdtext::readOracle + attrs + oracleLogon(run) + scdtext::readOracleSql + sql + scdtext::readOracleEnd;
    default:
        return scdtext::readPostgres + attrs + postgresLogon(run) + scdtext::readPostgresSql + sql +
               scdtext::readPostgresEnd;
    }
}

// Operation code of the target connector for the template's one-byte code.
char operationCode(int connectionType, char op)
{
    switch (connectionType) {
    case SCDWizardSettings::OleDB:
        return op == '3' ? '3' : char(op + 1);
    case SCDWizardSettings::Oracle:
        return op == '3' ? '2' : op;
    default:
        return op == '1' ? '5' : op == '3' ? '9' : '0';
    }
}

QByteArray upsertNode(Run &run, const QByteArray &attrs, char code, const QByteArray &body)
{
    const QByteArray op(1, code);
    switch (run.s.dbConnectionType) {
    case SCDWizardSettings::OleDB:
        return scdtext::upsertOleDB + attrs + scdtext::upsertOleDBOperation + op + scdtext::upsertOleDBTable + body +
               scdtext::upsertOleDBEnd;
    case SCDWizardSettings::Oracle:
        return scdtext::upsertOracle + attrs + scdtext::upsertOracleStatus + oracleLogon(run) +
               scdtext::upsertOracleOperation + op + scdtext::upsertTableParameter + body + scdtext::upsertOracleEnd;
    default:
        return scdtext::upsertPostgres + attrs + scdtext::upsertPostgresOperation + op + scdtext::endOperation +
               postgresLogon(run) + scdtext::upsertTableParameter + body + scdtext::upsertPostgresEnd;
    }
}

// One template node found by rewriteNodes: where it starts, where its closing text ends.
struct NodeSpan
{
    qsizetype start;
    qsizetype close;   // position of the closing text
};

// Replaces every node from `open` to `closing` through `replace`, which returns the inner marker the
// node lacks (the node then stays as it stands) or null when it built the replacement. A node without
// its own closing text (none follows, or another node opens first) is left as it stands too.
template <typename Replace>
QByteArray rewriteNodes(Run &run, const QByteArray &in, const char *open, const char *closing, Replace replace)
{
    QByteArray out;
    qsizetype last = 0;
    qsizetype pos = in.indexOf(open);
    while (pos >= 0) {
        const qsizetype close = in.indexOf(closing, pos);
        const qsizetype nextOpen = in.indexOf(open, pos + len(open));
        if (close < 0 || (nextOpen >= 0 && nextOpen < close)) {
            run.noteUnclosed(open, pos, closing);
            pos = nextOpen;
            continue;
        }
        const qsizetype end = close + len(closing);
        QByteArray node;
        if (const char *missing = replace(NodeSpan{pos, close}, node)) {
            run.noteUnclosed(open, pos, missing);
        } else {
            out += slice(in, last, pos);
            out += node;
            last = end;
        }
        pos = in.indexOf(open, end);
    }
    out += in.mid(last);
    return out;
}

QByteArray rewriteReadNodes(Run &run, const QByteArray &in)
{
    return rewriteNodes(run, in, scdtext::readODBC, scdtext::endReadODBC, [&](NodeSpan n, QByteArray &node) -> const char * {
        const qsizetype a = in.indexOf(scdtext::odbcnameAttribute, n.start);
        const qsizetype openSql = a >= 0 ? in.indexOf(scdtext::openSql, a) : -1;
        const qsizetype s = openSql + len(scdtext::openSql);
        const qsizetype e = openSql >= 0 ? in.indexOf(scdtext::closeSql, s) : -1;
        if (a < 0 || a > n.close)
            return scdtext::odbcnameAttribute;
        if (openSql < 0 || openSql > n.close)
            return scdtext::openSql;
        if (e < 0 || e > n.close)
            return scdtext::closeSql;
        node = readNode(run, slice(in, n.start + len(scdtext::readODBC), a), slice(in, s, e));
        return nullptr;
    });
}

QByteArray rewriteUpsertNodes(Run &run, const QByteArray &in)
{
    return rewriteNodes(run, in, scdtext::upsertODBC, scdtext::endUpsertODBC, [&](NodeSpan n, QByteArray &node) -> const char * {
        const qsizetype r = in.indexOf(scdtext::rowSetBufferSizeAttribute, n.start);
        const qsizetype o = in.indexOf(scdtext::operationAttribute, n.start);
        const qsizetype opAt = o + len(scdtext::operationAttribute);
        const qsizetype k = o >= 0 ? in.indexOf(scdtext::keyCols, opAt) : -1;
        if (r < 0 || r > n.close)
            return scdtext::rowSetBufferSizeAttribute;
        if (o < 0 || opAt >= n.close)
            return scdtext::operationAttribute;
        if (k < 0 || k > n.close)
            return scdtext::keyCols;
        const char code = operationCode(run.s.dbConnectionType, in.at(opAt));
        node = upsertNode(run, slice(in, n.start + len(scdtext::upsertODBC), r), code, slice(in, k, n.close));
        return nullptr;
    });
}

bool isExcludedColumn(const SCDWizardSettings &s, const QString &column)
{
    for (const QString *scdColumn : {&s.dbKey, &s.SCDFrom, &s.SCDTo, &s.SCDSeq, &s.SCDCurrent, &s.SCDActive}) {
        if (column.compare(*scdColumn, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void fillMonitoredColumns(Run &run, QByteArray &bytes)
{
    const qsizetype i = bytes.indexOf(scdtext::columnNamesMarker);
    if (i <= 0)
        return;
    const qsizetype keep = skipLineBreak(bytes, i + len(scdtext::columnNamesMarker));
    const qsizetype j = bytes.indexOf(scdtext::endRows, keep);
    if (j < 0) {
        run.noteUnclosed(scdtext::columnNamesMarker, i, scdtext::endRows);
        return;
    }
    QByteArray rows = scdtext::openRows;
    for (const QString &column : run.s.Columns) {
        if (!isExcludedColumn(run.s, column))
            rows += scdtext::openRow + run.escaped(column) + scdtext::closeRow;
    }
    bytes = bytes.left(keep) + rows + bytes.mid(j);
}

QString templateFolder()
{
    const QString overridden = qEnvironmentVariable(scdtext::graphAppsDirVariable);
    return overridden.isEmpty() ? QCoreApplication::applicationDirPath() : overridden;
}

} // namespace

QString scdTemplateName(int sourceType, int assumption)
{
    const char *name = "";
    switch (sourceType) {
    case SCDWizardSettings::FullTable:
        name = scdtext::updateFull;
        break;
    case SCDWizardSettings::DeltaRows: {
        static constexpr const char *delta[] = {scdtext::updateDeltaAnyRows, scdtext::updateDeltaOnlyChanged,
                                                scdtext::updateDeltaOnlyChangedPKisSeq, scdtext::insertDeltaAnyRows,
                                                scdtext::insertNew};
        if (assumption >= 0 && assumption < int(std::size(delta)))
            name = delta[assumption];
        break;
    }
    case SCDWizardSettings::InsertOnly:
        name = assumption == 0 ? scdtext::insertDeltaAnyRows
               : assumption == 1 ? scdtext::insertDeltaPKisSeq
                                 : scdtext::insertNew;
        break;
    default:
        break;
    }
    return QString::fromLatin1(name);
}

QString scdTemplatePath(const SCDWizardSettings &settings)
{
    return QString::fromLatin1(scdtext::templatePath)
        .arg(settings.jobType + 1)
        .arg(scdTemplateName(settings.sourceType, settings.assumption))
        .arg(templateFolder());
}

void replaceParameterValue(QByteArray &buffer, ToXMLStringTool &escaper, const char *tag, const QString &value)
{
    const qsizetype i = buffer.indexOf(tag);
    if (i <= 0)
        return;
    const qsizetype s = i + len(tag);
    const qsizetype e = buffer.indexOf(scdtext::endPar, s);
    if (e <= 0)
        return;
    buffer = buffer.left(s) + escapedUtf8(escaper, value) + buffer.mid(e);
}

bool connectionStringHasPassword(const QString &connectionString)
{
    for (QStringView segment : QStringView(connectionString).split(u';')) {
        const qsizetype eq = segment.indexOf(u'=');
        if (eq < 0)
            continue;
        const QStringView keyword = segment.left(eq).trimmed();
        if ((keyword.compare(u"PWD", Qt::CaseInsensitive) == 0 ||
             keyword.compare(u"PASSWORD", Qt::CaseInsensitive) == 0) &&
            eq + 1 < segment.size())
            return true;
    }
    return false;
}

QByteArray connectionAttributes(const ConnectionDef &record)
{
    ToXMLStringTool escaper;
    QByteArray out;
    if (record.kind != 0) {
        if (connectionStringHasPassword(record.cstring))
            out = scdtext::cstringEncrypted + passwordText(record.cstring);
        else
            out = scdtext::cstringClear + escapedUtf8(escaper, record.cstring);
        return out + scdtext::closeDefinition;
    }
    out = scdtext::linkAttribute + escapedUtf8(escaper, record.link);
    if (!record.login.isEmpty())
        out += scdtext::loginAttribute + escapedUtf8(escaper, record.login);
    if (!record.hasPass)
        out += scdtext::noPassAttribute;
    if (!record.password.isEmpty())
        out += scdtext::passwordAttribute + passwordText(record.password);
    return out + scdtext::closeDefinition;
}

bool generateSCDGraph(ActionItem *item)
{
    auto *action = dynamic_cast<SCDWizard *>(item);
    if (!action)
        return true;
    Run run{action, action->settings, {}};
    const SCDWizardSettings &s = action->settings;

    const QString templatePath = scdTemplatePath(s);
    QByteArray templateBytes;
    {
        QFile file(templatePath);
        if (file.open(QIODevice::ReadOnly))
            templateBytes = file.readAll();
    }
    if (templateBytes.size() < scdtext::minimumTemplateSize)
        return run.fail(scdtext::errorReadingTemplate, templatePath);

    // Without a parameter section there is nothing to fill or define; the registry lookups still run.
    const qsizetype sectionEnd = templateBytes.indexOf(scdtext::endGlobalParameters);
    const bool hasParameterSection = sectionEnd >= 0;
    QByteArray parameterPart = hasParameterSection ? templateBytes.left(sectionEnd) : QByteArray();
    const std::pair<const char *, const QString *> parameters[] = {
        {scdtext::parKey, &s.dbKey},          {scdtext::parTable, &s.dbTable},
        {scdtext::parGelFile, &s.gelFile},    {scdtext::parFromDate, &s.SCDFrom},
        {scdtext::parToDate, &s.SCDTo},       {scdtext::parCurrent, &s.SCDCurrent},
        {scdtext::parActive, &s.SCDActive},   {scdtext::parSeq, &s.SCDSeq},
    };
    for (const auto &[tag, value] : parameters)
        replaceParameterValue(parameterPart, run.escaper, tag, *value);
    if (writeConnectionDefinition(run, parameterPart, hasParameterSection))
        return true;
    if (hasParameterSection)
        templateBytes = parameterPart + templateBytes.mid(sectionEnd);

    // Only the three connectors with a known node form are rewritten; other values keep the ODBC nodes.
    if (s.dbConnectionType >= SCDWizardSettings::OleDB && s.dbConnectionType <= SCDWizardSettings::PostgreSQL) {
        templateBytes = rewriteReadNodes(run, templateBytes);
        templateBytes = rewriteUpsertNodes(run, templateBytes);
    }
    if (s.sourceType == SCDWizardSettings::FullTable || s.assumption == 0)
        fillMonitoredColumns(run, templateBytes);

    const QString path = action->expandFile(s.ombrixFile);
    std::unique_ptr<MyWriteFile> writer(MyWriteFile::newMyWriteFile(action->globalParameters, path, false));
    if (!writer)
        return run.fail(scdtext::errorOpeningFile, path);
    const int written = writer->write(templateBytes.constData(), templateBytes.size());
    writer.reset();
    if (written != 0)
        return run.fail(scdtext::errorWritingFile, path);
    run.escaper.freeBuffer();
    return true;
}
