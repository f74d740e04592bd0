// Internal to the Win32 forms: what named events and semaphores share, the handle taken from a create
// or open call, the wait on it, and its close.
#pragma once
#include "waitresult.h"

namespace platform {

// Takes `made`, the result of a CreateXxxA or OpenXxxA call made just before (GetLastError still its
// own), into `handle`. True on failure: `made` is null, or `exclusive` is set and the name belonged to
// an object that existed already (someone else's object is never shared; that handle is closed again).
[[nodiscard]] bool takeWin32Handle(void *made, bool exclusive, void *&handle);
WaitResult waitOnWin32Handle(void *handle, int32_t timeoutMs);   // kWaitForever: INFINITE
void closeWin32Handle(void *&handle);                             // nothing when null; clears it

} // namespace platform
