#pragma once

namespace nuvel {

enum class ThreadPriority { Low = 0, Normal = 1, High = 2 };

// Sets the calling thread to SCHED_OTHER at the default priority -1 / 0 / +1. A
// refusal of the system is ignored; always true.
bool ChangeThreadPriority(ThreadPriority priority);

}  // namespace nuvel
