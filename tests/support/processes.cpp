#include "tests/support/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

void Pause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

std::vector<pid_t> ChildProcesses(pid_t parent)
{
    const std::string self = std::to_string(parent > 0 ? parent : getpid());
    std::vector<pid_t> children;
    std::error_code failed;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + self + "/task", failed)) {
        std::ifstream list(task.path() / "children");
        pid_t pid = 0;
        while (list >> pid)
            children.push_back(pid);
    }
    return children;
}

bool WaitForChild(pid_t pid, int seconds, int& status)
{
    const auto deadline = TClock::now() + std::chrono::seconds(seconds);
    while (TClock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return true;
        Pause();
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

bool ProcessEnds(pid_t pid, int seconds)
{
    const auto deadline = TClock::now() + std::chrono::seconds(seconds);
    while (TClock::now() < deadline) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string number, name, state;
        if (!(stat >> number >> name >> state) || state == "Z")
            return true;
        Pause();
    }
    return false;
}

TUnwrittenFifo::TUnwrittenFifo(std::string path, int seconds) : Path(std::move(path))
{
    if (::mkfifo(Path.c_str(), 0644) != 0)
        throw std::runtime_error("cannot make the FIFO " + Path);
    Watch = std::thread([this, seconds] {
        const auto deadline = TClock::now() + std::chrono::seconds(seconds);
        while (!Stop && TClock::now() < deadline)
            Pause();
        // Opening for writing without blocking succeeds only while a reader
        // has it open: then that reader is let go.
        while (!Stop) {
            int fd = ::open(Path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                Released = true;
                ::close(fd);
            }
            Pause();
        }
    });
}

TUnwrittenFifo::~TUnwrittenFifo()
{
    Stop = true;
    Watch.join();
}
