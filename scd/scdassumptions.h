// Which assumptions on the source data an SCDWizard's settings can hold: the three lists the panel
// offers by SCD type and source kind, and what follows from the chosen assumption. The panel shows
// these; they also keep the settings consistent, so the generated graph is the one the panel shows.
#pragma once

struct SCDWizardSettings;

// The assumption list offered for the settings: 0 (SCD type 1, delta rows), 1 (SCD type 2, delta rows),
// 2 (rows to insert: sourceType 2, or jobType 2), or -1 for none (a full table, or a stored jobType
// without a list of its number).
int scdAssumptionList(const SCDWizardSettings &settings);

// Assumptions 3 and 4 exist only in list 1. When another list (or none) is offered, an assumption of 3
// or more falls back to 0. True when the assumption was changed.
bool keepSCDAssumptionWithinList(SCDWizardSettings &settings);

// Whether the columns to monitor are asked for: with a full table, or with assumption 0, and never for
// rows to insert.
bool scdMonitoredColumnsUsed(const SCDWizardSettings &settings);
