// Unique names for the window tests (tests run in parallel with each other) and the question whether a
// window's named objects still exist, both from the test helpers shared with Windows.
#pragma once
#include "tests/support/childprocess.h"
#include "tests/support/namedobjects.h"

using testsupport::uniqueRandomId;
using testsupport::windowObjectsLeft;
