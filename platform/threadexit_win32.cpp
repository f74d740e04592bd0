#include "threadexit.h"

namespace platform {

// Windows ends a thread wholly before a wait on it returns: nothing to wait for.
int64_t currentThreadTask() { return 0; }

void waitForThreadGone(int64_t, int) {}

} // namespace platform
