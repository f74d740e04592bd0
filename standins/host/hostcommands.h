// The `ombrix` command line: `ombrix [--plugin PATH] [--log-level N] COMMAND ...`, one function per
// sub-command. Exit codes: 0 done, 1 failed (a load, a save or the graph's run), 2 bad command line,
// 130 the run was stopped by an interrupt (Ctrl-C).
#pragma once

#include "graphrunner.h"

namespace ombrixexit {
inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;
inline constexpr int kStopped = 130;

// The exit code of a command whose job was a graph's run.
int exitCodeOf(GraphRunner::Outcome outcome);
} // namespace ombrixexit

int ombrixMain(int argc, char **argv);
