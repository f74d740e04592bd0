// What FastLoad itself tells before a load: whether it logs on, and the record layout of the target and of
// the two error tables (HELP TABLE, then SHOW, as the optimize tool asks). The script it is given holds a
// LOGON, HELP TABLE and SHOW statements and a LOGOFF, nothing that changes the database.
#pragma once
#include <QList>
#include <QString>

struct TeradataWriterSettings;

// One field of a SHOW listing: the column name, its size and FastLoad's type word.
struct LayoutField
{
    QString name;
    int size = 0;
    QString type;   // the type word: CHAR, VARCHAR, INTEGER, DECIMAL, ...
};

struct TableLayout
{
    bool exists = false;
    QList<LayoutField> fields;
};

struct FastLoadLook
{
    enum Outcome { LoggedOn, Refused, Unreachable, NotStarted, Failed };
    Outcome outcome = Failed;
    QString reason;       // the database's or FastLoad's words, without the password
    int exitCode = -1;
    QList<TableLayout> tables; // one per table asked, in order (empty unless LoggedOn)
};

// Runs FastLoad as the optimize tool does (the writer's FastLoad path, the FastLoad part's environment),
// the script on standard input, until it ends or prints nothing for `timeoutMs`.
FastLoadLook lookThroughFastLoad(const TeradataWriterSettings &settings, const QStringList &tables,
                                 int timeoutMs = 60000);
