#pragma once
// Thread priority: a worker thread below normal priority, so the windows stay
// responsive while it works.

namespace platform {

// Lowers the calling thread below normal priority (nice 10 on Linux, or what
// SetLoweredNiceness chose), so a long computation on it leaves the rest of
// the machine, and the program's own window, responsive. Does nothing where
// the system has no such call, and nothing for a niceness of 0.
void LowerThisThreadsPriority();

// The nice value LowerThisThreadsPriority gives threads from now on, 0 (as
// the thread was) to 19; the command-line tool's --nice.
void SetLoweredNiceness(int niceness);
int LoweredNiceness();

}  // namespace platform
