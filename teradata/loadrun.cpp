// The load run of a TeradataWriter.
#include "globalparameters.h"
#include "mainui.h"
#include "teradatawriter.h"

namespace {
constexpr char notImplemented[] = "TeradataWriter: the load run is not implemented in this build";
}

bool TeradataWriter::prepareRun()
{
    run = TeradataRunState();
    return false;
}

int TeradataWriter::close()
{
    return 0;
}

void TeradataWriter::setRunFunction()
{
    runFunction = runTeradataWriter;
}

void TeradataWriter::wakeAll()
{
}

bool runTeradataWriter(ActionItem *action)
{
    MainUI::addLog(MainUI::Error, QString::fromLatin1(notImplemented));
    action->hasError = 1;
    if (action->globalParameters)
        action->globalParameters->runState = GlobalParameters::Failed;
    return true;
}
