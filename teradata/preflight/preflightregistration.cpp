/*
 * Fills one set of hooks for a check-only run, before FastLoad and after a failed load.
 */
#include "lockedload.h"
#include "preflightcheck.h"

#include "teradata/teradatawriter.h"

void registerTeradataWriterPreflight()
{
    TeradataWriter::PreflightHooks hooks;
    hooks.checkRun = runTeradataWriterCheck;
    hooks.beforeFastLoad = lookAtLockedTable;
    hooks.afterFailedLoad = tellWhatTheLoadLeft;
    TeradataWriter::setPreflightHooks(hooks);
}
