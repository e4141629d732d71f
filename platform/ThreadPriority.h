#pragma once
// Thread priority: a worker thread below normal priority, so the windows stay
// responsive while it works.

namespace platform {

// Lowers the calling thread below normal priority (nice 10 on Linux), so a
// long computation on it leaves the rest of the machine, and the program's
// own window, responsive. Does nothing where the system has no such call.
void LowerThisThreadsPriority();

}  // namespace platform
