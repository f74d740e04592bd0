// The test program rerun as a child process, to read the password settings from a real environment.
#pragma once

inline constexpr char childModeVariable[] = "OMBRIX_PASSWORDS_TEST_CHILD";

// Prints "key=<16 hex digits> password=<default password>" on standard output; returns the exit code.
int runChildMode();
