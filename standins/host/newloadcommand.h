// `ombrix new-load CSV --table NAME [--tdpid ID] [--login USER] [--out GRAPH] [--sample N]
//  [--null TEXT]... [--line-numbers[=NAME]] [--rename OLD=NEW]... [--no-header | --header] [--names A,B,...]
//  [--skip-lines N] [--primary-index COL[,COL]] [--no-primary-index] [--quote-names] [--force]`:
// writes a graph readCSV ->
// TeradataWriter -> writeCSV that loads the CSV file as it is. The columns' types come from the header
// and every row, or the first N rows (csvtypeinference.h);
// they go into the readCSV node's column list and the writer's Definitions, and a CREATE TABLE goes into
// the writer's CreateTable, with a primary index chosen to spread the rows (the line-number column, else
// the first column whose values are nearly all distinct, else the most distinct column that is not
// FLOAT when it has enough values, else none) or as the options say. The status file is written
// beside the CSV. The Teradata password is read from the first line of standard input (with a prompt
// and no echo on a terminal) and stored encrypted.
//
// The writer's element is not written by this command: the command gives the plug-in's own
// TeradataWriter its settings through an element of the documented attribute names, and the graph is
// saved by the writer's saveXML, so the file is exactly what the writer itself writes.
//
// Nothing is written when the CSV is unusable, its first line looks like data, or a name cannot be used
// in Teradata; the messages say where (line, column) and what to do: the exact options (--rename for
// every refused column at once, --quote-names for a name that quoting saves, --no-header or
// --skip-lines).
#pragma once
#include <QString>
#include <QStringList>

class HostSession;

struct NewLoadRequest
{
    QString csv;
    QString table;
    QString tdpid;        // empty: the writer's default
    QString login;        // empty: the writer's default
    QString out;          // empty: the CSV's name with ".ombrix", beside it
    qint64 sample = 0;        // types from the first N rows (with room to grow); 0: from every row
    QStringList nullMarkers;  // unquoted fields equal to one are missing (inference and run)
    QString lineNumbers;      // non-empty: the name of a line-number column, first in the table
    QStringList renames;      // OLD=NEW, a column's new name in the table
    bool noHeader = false;    // the first record is data; columns c1, c2, ... or `names`
    bool header = false;      // the first record is the header even when it looks like data
    QStringList names;        // without a header: the columns' names
    qint64 skipLines = 0;     // lines above the header (or the first record) that are not read
    QStringList primaryIndex; // the table's primary index columns; empty: chosen from the values
    bool noPrimaryIndex = false;
    bool quoteNames = false;
    bool force = false;
};

// The writer's Script that new-load's graphs hold: the writer's default template with records read
// untrimmed ("set record formatted;" in place of "set record formatted trim trailing;").
const QString &newLoadScriptTemplate();

// Exit code of the command (ombrixexit).
int newLoadCommand(const HostSession &session, const NewLoadRequest &request);
