// Child processes as the tests see them: programs a test runs itself, the
// processes they start, and proof that a computation starts none.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// The processes whose parent is `parent` (by default this test program),
// from /proc: any thread's children.
std::vector<pid_t> ChildProcesses(pid_t parent = 0);

// Waits for a child of this process to end, up to `seconds`; false (and the
// child killed and reaped) when it has not ended by then.
bool WaitForChild(pid_t pid, int seconds, int& status);

// How a program a test ran ended: its exit status (-1 where a signal ended
// it, or it was killed for taking longer than allowed), the signal, and what
// it wrote on stderr.
struct TProgramEnd {
    int Status = -1;
    int Signal = 0;
    std::string Err;
};

// Runs `program` with `args`, the test's environment with `environment`
// ("NAME=VALUE" each) added, for at most `seconds`; stdout is dropped.
TProgramEnd RunProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment = {}, int seconds = 300);

// Whether a process of any parent has ended: it no longer exists, or only
// as a zombie its new parent has not reaped yet. Waits up to `seconds`.
bool ProcessEnds(pid_t pid, int seconds);

// A FIFO with no writer, left where a file is expected. A reader that waits
// on it is let go after `seconds`: a writer opens it and closes it again, so
// that the reader sees an empty file. A test of a reader that should refuse
// the FIFO at once then fails instead of hanging.
class TUnwrittenFifo {
public:
    explicit TUnwrittenFifo(std::string path, int seconds = 10);
    ~TUnwrittenFifo();
    TUnwrittenFifo(const TUnwrittenFifo&) = delete;
    TUnwrittenFifo& operator=(const TUnwrittenFifo&) = delete;

    // Whether a reader was found waiting on the FIFO and let go.
    bool ReleasedAReader() const { return Released; }

private:
    std::string Path;
    std::atomic<bool> Stop{false};
    std::atomic<bool> Released{false};
    std::thread Watch;
};
