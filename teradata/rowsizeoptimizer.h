// The work of the optimize tool ("Run FastLoad to automatically get optimized column sizes"), without
// its dialogs: asks FastLoad for the record layout of the target table (help table + show) and writes
// the exact width and type of every table column into the Definitions. When the table is missing, its
// Create Table statement is run first (the table it creates stays). Blocking.
#pragma once
#include "teradatasettings.h"

#include <QString>
#include <QVector>

struct RowSizeOptimization
{
    enum Outcome {
        Done,              // the Definitions hold the table's layout
        FastLoadMissing,   // the fastLoadPath setting names no file
        NotStarted,        // FastLoad did not start
        NoOutput,          // FastLoad printed nothing
        NotCreated,        // the table is missing and its Create Table statement did not make it
        NoLayout,          // the listing has no "show" section
    };
    Outcome outcome = Done;
    QString table;    // the table asked for, without its enclosing double quotes
    QString reason;   // FastLoad's or the database's reason, when its output gives one
    // The table was missing and FastLoad did not start for the run that creates it.
    bool secondStartFailed = false;
};

// Changes settings.Definitions only when the outcome is Done.
RowSizeOptimization optimizeRowSizes(TeradataWriterSettings &settings);

// Folds one "show" listing into the definitions: the section from sectionStart up to "TOTAL RECORD
// LENGTH". A field's type code comes from its type word by the table of column types; a field that
// matches a definition's name (without regard to letter case; of several the last one) sets its width
// and type, another field is added. A field whose line cannot be read is logged (level 2) and left out.
void applyShowListing(const QString &listing, qsizetype sectionStart, QVector<Def> &definitions);
