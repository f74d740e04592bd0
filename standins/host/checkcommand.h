// `ombrix check GRAPH [--action ID] [--rows N|all]`: runs the chain up to the chosen bulk writer with the
// graph's run purpose set to Check, so that the writer looks at everything its load needs and changes
// nothing; the actions after the writer are not run (no sink writes its file). The findings go to
// standard output as log lines ("[1] ..." a problem, "[3] ..." a note); a finding about a row of a
// readCSV feeding the writer gets the row's line in the file.
// Exit codes: 0 the load would start cleanly, 1 it would fail (or the graph cannot be read or checked),
// 2 bad usage (also an --action that names no TeradataWriter).
#pragma once
#include <QString>

class HostSession;

struct CheckRequest
{
    QString graph;
    QString actionId;   // empty: the graph's first plug-in action
    qint64 rows = 1000; // negative: every row
    int logLevel = 3;
};

int checkCommand(const HostSession &session, const CheckRequest &request);

// Reads "--rows N|all": false (with *rows unchanged) for anything but a whole number from 1 up or "all".
bool parseCheckRows(const QString &text, qint64 *rows);
