// Internal to the Win32 forms: the one wait on a kernel handle that events and semaphores share.
#pragma once
#include "waitresult.h"

namespace platform {

WaitResult waitOnWin32Handle(void *handle, int32_t timeoutMs);   // kWaitForever: INFINITE

} // namespace platform
