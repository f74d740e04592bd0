#include "toolenv.h"

#include "standins/tddb/tddatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace toolenv {
namespace {

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

} // namespace

QString salesCreateText()
{
    return QStringLiteral("CREATE MULTISET TABLE SALES, NO FALLBACK (\n"
                          "  id INTEGER NOT NULL,\n"
                          "  region CHAR(3),\n"
                          "  customer VARCHAR(40),\n"
                          "  amount DECIMAL(12,2),\n"
                          "  qty SMALLINT,\n"
                          "  flag BYTEINT,\n"
                          "  big BIGINT,\n"
                          "  price FLOAT)\n"
                          "PRIMARY INDEX (id)");
}

QString databaseFile()
{
    return folder().filePath(QStringLiteral("data/%1.sqlite").arg(QLatin1String(tdpid)));
}

QString fastLoadPath()
{
    return QStringLiteral(OMBRIX_BIN_DIR "/fastload");
}

bool setUp(QString *error)
{
    if (!folder().isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    QDir(folder().path()).mkpath(QStringLiteral("data"));
    qputenv("OMBRIX_TD_DATA_DIR", folder().filePath(QStringLiteral("data")).toLocal8Bit());

    tddb::Database db;
    if (db.open(databaseFile(), tddb::Database::OpenMode::CreateIfMissing) ||
        db.addUser(QString::fromLatin1(user), QByteArray(password)) || db.createTable(salesCreateText())) {
        *error = QStringLiteral("cannot create the stand-in database ") + databaseFile();
        return false;
    }

    const QString ini = folder().path();
    const QByteArray drivers = "[TdStandin]\nDriver = " OMBRIX_BIN_DIR "/libtdodbc.so\nDontDLClose = 1\n";
    const QByteArray sources = QByteArray("[") + dataSource + "]\nDriver = TdStandin\nDBCNAME = " + tdpid + "\n";
    if (!writeFile(ini + QStringLiteral("/odbcinst.ini"), drivers) ||
        !writeFile(ini + QStringLiteral("/odbc.ini"), sources)) {
        *error = QStringLiteral("cannot write the ODBC set-up");
        return false;
    }
    qputenv("ODBCSYSINI", ini.toLocal8Bit());
    qputenv("ODBCINI", (ini + QStringLiteral("/odbc.ini")).toLocal8Bit());
    return true;
}

} // namespace toolenv
