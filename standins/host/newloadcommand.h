// `ombrix new-load CSV --table NAME [--tdpid ID] [--login USER] [--out GRAPH] [--sample N]
//  [--null TEXT]... [--line-numbers[=NAME]] [--quote-names] [--force]`: writes a graph readCSV ->
// TeradataWriter -> writeCSV that loads the CSV file as it is. The columns' types come from the header
// and every row, or the first N rows (csvtypeinference.h);
// they go into the readCSV node's column list and the writer's Definitions, and a CREATE TABLE with a
// primary index on the first column goes into the writer's CreateTable. The status file is written
// beside the CSV. The Teradata password is read from the first line of standard input (with a prompt
// and no echo on a terminal) and stored encrypted.
//
// The writer's element is not written by this command: the command gives the plug-in's own
// TeradataWriter its settings through an element of the documented attribute names, and the graph is
// saved by the writer's saveXML, so the file is exactly what the writer itself writes.
//
// Nothing is written when the CSV is unusable or a name cannot be used in Teradata; the messages say
// where (line, column) and what to do (a new name, or --quote-names for a name that quoting saves).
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
    bool quoteNames = false;
    bool force = false;
};

// Exit code of the command (ombrixexit).
int newLoadCommand(const HostSession &session, const NewLoadRequest &request);
