#include "tableloadlock.h"

#include "standins/tddb/tddatabase.h"

#include <QCryptographicHash>
#include <QUrl>

QString TableLoadLock::qualifiedTable(const QString &table, const QString &login)
{
    return table.contains(QLatin1Char('.')) || login.isEmpty() ? table : login + QLatin1Char('.') + table;
}

QString TableLoadLock::fileName(const QString &tdpid, const QString &table)
{
    auto part = [](const QString &s) { return QString::fromLatin1(QUrl::toPercentEncoding(s.toLower(), "", "~")); };
    QString name = part(tdpid) + QLatin1Char('@') + part(table);
    const QString dataDir = qEnvironmentVariable(tddb::dataDirEnvironmentVariable);
    if (!dataDir.isEmpty())
        name += QLatin1Char('@')
            + QString::fromLatin1(QCryptographicHash::hash(dataDir.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    return name + QStringLiteral(".lock");
}
