// Whether a named kernel object (section, event, semaphore) still exists, asked the same way on both
// systems: POSIX looks for its entry under /dev/shm (posixObjectName, "sem." before a semaphore's),
// Windows tries to open the name (an object of another type still counts).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

bool kernelObjectExists(const std::string &name);

// The kernel names of window W's five objects (the section and its counters' events and lock
// semaphores), in that order.
std::vector<std::string> windowObjectNames(const std::string &window);
// Those of window W's five objects that still exist.
std::vector<std::string> windowObjectsLeft(const std::string &window);

// A random identifier no other test process uses at the same time.
uint64_t uniqueRandomId();

} // namespace testsupport
