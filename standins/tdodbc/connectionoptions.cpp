#include "connectionoptions.h"

#include <odbcinst.h>

namespace tdodbc {

namespace {

QString profileValue(const QString &dsn, const char *key)
{
    char value[4096] = {};
    const QByteArray section = dsn.toUtf8();
    const int n = SQLGetPrivateProfileString(section.constData(), key, "", value, sizeof value, "odbc.ini");
    return n > 0 ? QString::fromUtf8(value, qstrnlen(value, sizeof value)) : QString();
}

bool truthy(const QString &value)
{
    const QString v = value.trimmed().toLower();
    return v == u"1" || v == u"yes" || v == u"true" || v == u"on";
}

void apply(const QString &key, const QString &value, ConnectRequest *request)
{
    if (key == u"DBCNAME")
        request->dbcName = value;
    else if (key == u"DATABASEFILE")
        request->databaseFile = value;
    else if (key == u"UID" || key == u"USERNAME")
        request->user = value;
    else if (key == u"PWD" || key == u"PASSWORD")
        request->password = value.toUtf8();
    else if (key == u"TESTCONNECTINFO")
        request->connectInfo = value;
    else if (key == u"TESTFAILSTATEMENT")
        request->failStatements = truthy(value);
}

} // namespace

bool parseConnectionString(const QString &text, ConnectionPairs *pairs)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && (text.at(i) == u';' || text.at(i).isSpace()))
            ++i;
        if (i >= n)
            break;
        const qsizetype eq = text.indexOf(u'=', i);
        if (eq < 0)
            return false;
        const QString key = text.mid(i, eq - i).trimmed().toUpper();
        i = eq + 1;
        QString value;
        while (i < n && text.at(i) == u' ')
            ++i;
        if (i < n && text.at(i) == u'{') {
            // A braced value ends at the first '}' not doubled; "}}" stands for one '}'.
            ++i;
            bool closed = false;
            while (i < n) {
                if (text.at(i) == u'}') {
                    if (i + 1 < n && text.at(i + 1) == u'}') {
                        value += u'}';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text.at(i++);
            }
            if (!closed)
                return false;
            while (i < n && text.at(i) != u';')
                ++i;
        } else {
            const qsizetype end = text.indexOf(u';', i);
            value = text.mid(i, (end < 0 ? n : end) - i).trimmed();
            i = end < 0 ? n : end;
        }
        pairs->append({key, value});
    }
    return true;
}

void gatherRequest(const QString &dsn, const ConnectionPairs &pairs, ConnectRequest *request)
{
    if (!dsn.isEmpty()) {
        request->dataSource = dsn;
        for (const char *key : {"DBCNAME", "DATABASEFILE", "UID", "TESTCONNECTINFO", "TESTFAILSTATEMENT"}) {
            const QString value = profileValue(dsn, key);
            if (!value.isEmpty())
                apply(QString::fromLatin1(key), value, request);
        }
    }
    for (const auto &[key, value] : pairs)
        apply(key, value, request);
}

} // namespace tdodbc
