// teradata-standin: creates and inspects the SQLite files that stand in for Teradata systems.
// Passwords are read from standard input (first line), never from the command line.

#include "adminmessages.h"
#include "platform/coredump.h"
#include "standins/tddb/tddatabase.h"
#include "teradatanames/logonpassword.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr const char *usageText =
    "Usage: teradata-standin COMMAND --database FILE [options]\n"
    "\n"
    "The local stand-in for a Teradata system is one SQLite file. Instead of --database FILE,\n"
    "--tdpid NAME uses the file of that TDPID in the data folder (environment variable\n"
    "OMBRIX_TD_DATA_DIR, default $XDG_DATA_HOME/ombrix/teradata, file <tdpid>.sqlite).\n"
    "\n"
    "Commands:\n"
    "  init    --database FILE --user NAME   create the database with a first user;\n"
    "                                        the password is the first line of standard input\n"
    "  adduser --database FILE --user NAME   add a user (password from standard input)\n"
    "  passwd  --database FILE --user NAME   change a user's password (from standard input)\n"
    "  sql     --database FILE [SQL]         run SQL (from the argument, else standard input)\n"
    "                                        and print the rows of the last statement\n"
    "  rows    --database FILE --table NAME  print a table's rows: tab-separated, a header line,\n"
    "                                        NULL as ?, FLOAT in its shortest exact text; in a\n"
    "                                        text, \\ \\t \\n \\r \\xHH stand for a backslash, a tab,\n"
    "                                        a line break, a carriage return, another control\n"
    "                                        character, and a text that is just ? prints as \\?\n"
    "          --csv                         instead: RFC 4180 CSV (NULL as an empty field, an\n"
    "                                        empty text as \"\")\n"
    "  ddl     --database FILE --table NAME  print the table's stored CREATE TABLE text\n"
    "  tables  --database FILE               list the tables (database.table)\n"
    "  --help                                show this text\n"
    "\n"
    "Every user has a database of its name, the default database of its unqualified table\n"
    "names; a table of another database is named DB.TABLE. init and adduser take\n"
    "--create-database NAME (again for more) to make further databases; sql, rows, ddl and\n"
    "tables take --user NAME to use that user's database as the default (else the first user's).\n";

void out(const QString &s)
{
    const QByteArray u = s.toUtf8();
    std::fwrite(u.constData(), 1, size_t(u.size()), stdout);
}

void err(const QString &s)
{
    const QByteArray u = s.toUtf8();
    std::fwrite(u.constData(), 1, size_t(u.size()), stderr);
}

int failure(const tddb::TdError &e)
{
    err(e.failureLine() + QLatin1Char('\n'));
    return 1;
}

// A request the command does not carry out, for a reason the user can act on.
int refused(const QString &why)
{
    err(QStringLiteral("teradata-standin: %1\n").arg(why));
    return 1;
}

int usage(const QString &why)
{
    err(QStringLiteral("teradata-standin: %1\n\n").arg(why) + QString::fromLatin1(usageText));
    return 2;
}

QByteArray readPassword()
{
    std::string line;
    if (!std::getline(std::cin, line))
        return QByteArray();
    QByteArray p = QByteArray::fromStdString(line);
    if (p.endsWith('\r'))
        p.chop(1);
    return p;
}

QString readAll()
{
    std::string all, line;
    while (std::getline(std::cin, line))
        all += line + '\n';
    return QString::fromStdString(all);
}

// A text for the tab-separated output: nothing in it can be taken for a separator, a line end or NULL.
QString escapedText(const QString &text)
{
    if (text == QLatin1String("?"))
        return QStringLiteral("\\?");
    QString s;
    s.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': s += QLatin1String("\\\\"); break;
        case '\t': s += QLatin1String("\\t"); break;
        case '\n': s += QLatin1String("\\n"); break;
        case '\r': s += QLatin1String("\\r"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0))
                s += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                s += c;
        }
    }
    return s;
}

// One CSV field (RFC 4180): quoted when it holds a comma, a quote, a line break, a tab or another
// control character, or is empty text; NULL is an empty field without quotes.
QString csvField(const QVariant &v)
{
    if (v.isNull())
        return QString();
    const QString text = tddb::displayText(v);
    static const QRegularExpression special(QStringLiteral("[,\"\\x00-\\x1f\\x7f]"));
    if (!text.isEmpty() && !text.contains(special))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

void printRows(const tddb::ResultSet &rs, bool csv)
{
    if (rs.columnNames.isEmpty())
        return;
    // The two forms differ in how a name and a value are written and in what separates them.
    const auto nameText = [csv](const QString &name) { return csv ? csvField(name) : escapedText(name); };
    const auto valueText = [csv](const QVariant &v) {
        if (csv)
            return csvField(v);
        return v.typeId() == QMetaType::QString ? escapedText(v.toString()) : tddb::displayText(v);
    };
    const QChar separator = csv ? QLatin1Char(',') : QLatin1Char('\t');
    const QString lineEnd = csv ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QStringList header;
    for (const QString &name : rs.columnNames)
        header << nameText(name);
    QString s = header.join(separator) + lineEnd;
    for (const QVariantList &row : rs.rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << valueText(v);
        s += cells.join(separator) + lineEnd;
    }
    out(s);
}

} // namespace

int main(int argc, char **argv)
{
    // A password read from standard input is held in the clear until the command ends.
    (void)platform::excludeFromCoreDumps();
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.isEmpty())
        return usage(QStringLiteral("no command given"));
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        out(QString::fromLatin1(usageText));
        return 0;
    }
    const QString command = args.takeFirst();
    QString database, tdpid, user, tableName;
    QStringList positional, newDatabases;
    bool csv = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        auto value = [&](QString *target) {
            if (i + 1 >= args.size())
                return false;
            *target = args.at(++i);
            return true;
        };
        bool ok = true;
        if (a == QLatin1String("--database"))
            ok = value(&database);
        else if (a == QLatin1String("--tdpid"))
            ok = value(&tdpid);
        else if (a == QLatin1String("--user"))
            ok = value(&user);
        else if (a == QLatin1String("--table"))
            ok = value(&tableName);
        else if (a == QLatin1String("--create-database")) {
            QString name;
            ok = value(&name);
            newDatabases << name;
        } else if (a == QLatin1String("--csv"))
            csv = true;
        else if (a == QLatin1String("--password"))
            return usage(QStringLiteral("passwords are read from standard input, not from the command line"));
        else if (a.startsWith(QLatin1String("--")))
            return usage(QStringLiteral("unknown option %1").arg(a));
        else
            positional << a;
        if (!ok)
            return usage(QStringLiteral("%1 needs a value").arg(a));
    }
    if (database.isEmpty() && !tdpid.isEmpty()) {
        database = tddb::fileForTdpid(tdpid);
        if (database.isEmpty())
            return usage(QStringLiteral("'%1' is not a valid TDPID").arg(tdpid));
    }
    if (database.isEmpty())
        return usage(QStringLiteral("--database FILE is required"));
    if (tableName.isEmpty() && (command == QLatin1String("rows") || command == QLatin1String("ddl"))
        && !positional.isEmpty())
        tableName = positional.takeFirst();

    if (!newDatabases.isEmpty() && command != QLatin1String("init") && command != QLatin1String("adduser"))
        return usage(QStringLiteral("--create-database is for init and adduser"));
    if (csv && command != QLatin1String("rows"))
        return usage(QStringLiteral("--csv is for rows"));
    const QString where = tdpid.isEmpty() ? QStringLiteral("--database %1").arg(database) : QStringLiteral("--tdpid %1").arg(tdpid);
    auto makeDatabases = [&](tddb::Database &db) {
        for (const QString &name : std::as_const(newDatabases)) {
            if (db.createDatabase(name))
                return failure(db.lastError());
            out(admintext::databaseMade(name) + QLatin1Char('\n'));
        }
        return 0;
    };

    tddb::Database db;
    if (command == QLatin1String("init")) {
        if (user.isEmpty())
            return usage(QStringLiteral("init needs --user NAME"));
        const QByteArray password = readPassword();
        if (password.isEmpty())
            return usage(QStringLiteral("no password on standard input"));
        if (const QString refusal = logonPasswordRefusal(QString::fromUtf8(password)); !refusal.isEmpty())
            return refused(refusal);
        const bool existed = QFileInfo::exists(database);
        if (db.open(database, tddb::Database::OpenMode::CreateIfMissing))
            return failure(db.lastError());
        if (db.users().contains(user, Qt::CaseInsensitive))
            return refused(admintext::userExists(database, user, where));
        if (db.addUser(user, password))
            return failure(db.lastError());
        out((existed ? admintext::userAdded(database, user) : admintext::made(database, user)) + QLatin1Char('\n'));
        return makeDatabases(db);
    }
    if (db.open(database))
        return failure(db.lastError());
    if (!user.isEmpty() && command != QLatin1String("adduser") && command != QLatin1String("passwd")
        && db.setDefaultDatabase(user))
        return failure(db.lastError());
    if (command == QLatin1String("adduser") || command == QLatin1String("passwd")) {
        if (user.isEmpty())
            return usage(QStringLiteral("%1 needs --user NAME").arg(command));
        const QByteArray password = readPassword();
        if (password.isEmpty())
            return usage(QStringLiteral("no password on standard input"));
        if (const QString refusal = logonPasswordRefusal(QString::fromUtf8(password)); !refusal.isEmpty())
            return refused(refusal);
        const bool bad = command == QLatin1String("adduser") ? db.addUser(user, password) : db.setPassword(user, password);
        if (bad)
            return failure(db.lastError());
        return command == QLatin1String("adduser") ? makeDatabases(db) : 0;
    }
    if (command == QLatin1String("sql")) {
        const QString sql = positional.isEmpty() ? readAll() : positional.join(QLatin1Char(' '));
        tddb::ResultSet rs;
        if (db.execute(sql, &rs))
            return failure(db.lastError());
        printRows(rs, false);
        return 0;
    }
    if (command == QLatin1String("rows")) {
        if (tableName.isEmpty())
            return usage(QStringLiteral("rows needs --table NAME"));
        tddb::ResultSet rs;
        if (db.tableRows(tableName, &rs))
            return failure(db.lastError());
        printRows(rs, csv);
        return 0;
    }
    if (command == QLatin1String("ddl")) {
        if (tableName.isEmpty())
            return usage(QStringLiteral("ddl needs --table NAME"));
        QString text;
        if (db.showTable(tableName, &text))
            return failure(db.lastError());
        out(text + QStringLiteral(";\n"));
        return 0;
    }
    if (command == QLatin1String("tables")) {
        const QStringList names = db.tableNames();
        for (const QString &n : names)
            out(n + QLatin1Char('\n'));
        return 0;
    }
    return usage(QStringLiteral("unknown command '%1'").arg(command));
}
