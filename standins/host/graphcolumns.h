// What the host knows of the columns that reach an action's input pin, for the column choosers of the
// property panels. In a chain, input pin 0 of an action carries the output of the action before it:
//   readCSV         the header of its file;
//   TeradataWriter  the columns of its own input, then its status column (attribute statusName);
//   anything else   the columns of its own input, passed through.
// Only pin 0 carries columns; other pins and a first action answer an empty list.
#pragma once
#include <QStringList>

class ActionItem;
class HostGraph;

QStringList graphInputColumns(const HostGraph &graph, const ActionItem *action, int pin);
