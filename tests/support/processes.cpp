/*
 * Supports tests that run child processes: it lists a process's children from /proc, waits with a
 * deadline, runs a program with its stderr captured, and checks whether any process has ended. It
 * also keeps a FIFO that a background thread opens for writing to release a blocked reader. Every
 * wait polls every 10 ms against a steady clock.
 */
#include "tests/support/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

void Pause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

std::vector<pid_t> ChildProcesses(pid_t parent)
{
    // A parent of 0 or below means this process.
    const std::string self = std::to_string(parent > 0 ? parent : getpid());
    std::vector<pid_t> children;
    std::error_code failed;
    // Each thread keeps its own children list under /proc/<pid>/task/<tid>/children, so every task
    // is read. The error_code overload turns a missing folder into an empty list instead of an
    // exception.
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
        // WNOHANG lets the loop poll until the deadline instead of blocking.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return true;
        Pause();
    }
    // After the deadline the child is killed and reaped so it leaves no zombie; status then
    // describes the kill.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

TProgramEnd RunProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment, int seconds)
{
    // mkstemp needs a writable buffer. It fills in the XXXXXX and opens the file that will receive
    // the child's stderr.
    char errName[] = "/tmp/radiosity-test-err-XXXXXX";
    const int errFd = ::mkstemp(errName);
    if (errFd < 0)
        throw std::runtime_error("cannot make a file for the program's stderr");
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into words, so words must outlive execve; the same holds for settings and envp.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> settings;
    for (char** at = environ; *at; ++at)
        settings.emplace_back(*at);
    // The extra settings are appended after the inherited ones.
    settings.insert(settings.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& setting : settings)
        envp.push_back(setting.data());
    envp.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(errFd, 2);
        // stdout goes to /dev/null; if execve returns, the child exits with 127.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    TProgramEnd end;
    int status = 0;
    // A failed fork or a timeout leaves the defaults: Status -1 and Signal 0.
    if (child > 0 && WaitForChild(child, seconds, status)) {
        if (WIFEXITED(status))
            end.Status = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            end.Signal = WTERMSIG(status);
    }
    // The captured stderr is read by name after the child has ended, then the descriptor is closed
    // and the file unlinked.
    std::ifstream err(errName);
    end.Err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    ::close(errFd);
    ::unlink(errName);
    return end;
}

bool ProcessEnds(pid_t pid, int seconds)
{
    const auto deadline = TClock::now() + std::chrono::seconds(seconds);
    while (TClock::now() < deadline) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string number, name, state;
        // /proc/<pid>/stat begins with the pid, the name and a one-letter state. A missing file or
        // the state Z counts as ended.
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
    // The thread first waits out the grace period while checking Stop, so destroying the object
    // does not wait for the whole period.
    Watch = std::thread([this, seconds] {
        const auto deadline = TClock::now() + std::chrono::seconds(seconds);
        while (!Stop && TClock::now() < deadline)
            Pause();
        // Opening for writing without blocking succeeds only while a reader
        // has it open: then that reader is let go.
        while (!Stop) {
            // Without O_NONBLOCK this open would block until a reader came; with it, the open
            // fails while no reader has the FIFO open.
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
    // Stop ends both loops, so join returns within about one 10 ms pause.
    Stop = true;
    Watch.join();
}
