// Child processes as the tests see them: the probe workers a computation
// starts, and programs a test runs itself.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The processes whose parent is `parent` (by default this test program),
// from /proc: any thread's children.
std::vector<pid_t> ChildProcesses(pid_t parent = 0);

// Waits for a child of this process to end, up to `seconds`; false (and the
// child killed and reaped) when it has not ended by then.
bool WaitForChild(pid_t pid, int seconds, int& status);

// Whether a process of any parent has ended: it no longer exists, or only
// as a zombie its new parent has not reaped yet. Waits up to `seconds`.
bool ProcessEnds(pid_t pid, int seconds);
