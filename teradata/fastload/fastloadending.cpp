#include "fastloadending.h"
#include "fastloadmessages.h"

using FastLoadText::text;

FastLoadEnding judgeFastLoadEnding(const FastLoadFacts &f)
{
    if (f.recordsLeft)
        return f.crashed ? FastLoadEnding::CrashedEarly : FastLoadEnding::EndedEarly;
    if (f.crashed)
        return FastLoadEnding::Crashed;
    if (f.paused)
        return FastLoadEnding::Paused;
    if (f.exitCode >= 8 || f.highestReturnCode >= 8 || (f.exitCode != 0 && f.exitCode != 4))
        return FastLoadEnding::Failed;
    if (f.exitCode == 4 || f.highestReturnCode == 4)
        return FastLoadEnding::CompletedWithErrorRows;
    return FastLoadEnding::Completed;
}

QString fastLoadFailureMessage(FastLoadEnding ending, const FastLoadFacts &f, const QString &tableName,
                               int64_t sentRecords, int64_t rowsInTable, const QString &reason)
{
    (void)rowsInTable;
    (void)reason;
    switch (ending) {
    case FastLoadEnding::EndedEarly:
        return text(FastLoadText::fastLoadExitedEarly).arg(f.exitCode).arg(sentRecords);
    case FastLoadEnding::CrashedEarly:
        return text(FastLoadText::fastLoadCrashedEarly).arg(f.exitCode).arg(sentRecords);
    case FastLoadEnding::Crashed:
        return text(FastLoadText::fastLoadCrashed).arg(f.exitCode);
    case FastLoadEnding::Paused:
        return text(FastLoadText::fastLoadPaused).arg(tableName).arg(f.exitCode);
    case FastLoadEnding::Failed:
    case FastLoadEnding::CompletedWithErrors:
        return text(FastLoadText::fastLoadFailed).arg(f.exitCode).arg(f.highestReturnCode);
    case FastLoadEnding::Completed:
    case FastLoadEnding::CompletedWithErrorRows:
        break;
    }
    return QString();
}
