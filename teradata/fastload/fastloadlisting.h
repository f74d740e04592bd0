// FastLoad's listing of a table's record layout, as the optimize tool asks for it: the script pieces
// that ask ("logon", "help table", "show", "logoff") and the reading of the "show" section, one line per
// field: the name in characters 0..37, the size in 59..65, the type word from 66 on.
#pragma once
#include <QString>
#include <QVector>

namespace FastLoadListing {

// "logon tdpid/user,password;" and a line feed.
QString logonStatement(const QString &tdPID, const QString &login, const QString &password);
// "help table <table>;", "show;" and "logoff;", each on its own line.
QString layoutRequest(const QString &table);

// The listing says that FastLoad knows no field of the table (the table does not exist).
bool tableMissing(const QString &listing);
// Where the fields of the "show" section begin; -1 when the listing has none.
qsizetype showSectionStart(const QString &listing);

// One field of the "show" section.
struct ShowLine
{
    QString name;
    int size = 0;        // 0 when the size columns hold no number
    QString typeWord;    // "INTEGER", "DECIMAL", "DATE", "CHAR", ...; empty when the line has none
};

// Reads the "show" section from sectionStart up to "TOTAL RECORD LENGTH" (or the end). The fixed
// columns are read as FastLoad lays them out; a line whose name ran past them is read from its end
// ("<position> <size> <type>"). A line whose size and type cannot be told apart from its name is left
// out, its field's name added to *unreadable.
QVector<ShowLine> readShowSection(const QString &listing, qsizetype sectionStart, QStringList *unreadable);

} // namespace FastLoadListing
