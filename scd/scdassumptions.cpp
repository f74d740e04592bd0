#include "scdassumptions.h"
#include "scdwizardsettings.h"

namespace {
constexpr int rowsToInsertList = 2;
constexpr int firstAssumptionOfList1Only = 3;
} // namespace

int scdAssumptionList(const SCDWizardSettings &s)
{
    if (s.sourceType == 0)
        return -1;
    const int index = s.sourceType == 2 ? rowsToInsertList : s.jobType;
    return index >= 0 && index <= 2 ? index : -1;
}

bool keepSCDAssumptionWithinList(SCDWizardSettings &s)
{
    if (scdAssumptionList(s) == 1 || s.assumption < firstAssumptionOfList1Only)
        return false;
    s.assumption = 0;
    return true;
}

bool scdMonitoredColumnsUsed(const SCDWizardSettings &s)
{
    return (s.assumption == 0 || s.sourceType == 0) && s.sourceType != 2;
}
