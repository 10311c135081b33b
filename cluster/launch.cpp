#include "cluster/launch.h"

#include "platform/held_signals.h"
#include "platform/message_line.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>

namespace {

std::optional<int> NumberFromEnvironment(const char* name)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return std::nullopt;
    int value = 0;
    const char* end = text + std::strlen(text);
    auto [at, error] = std::from_chars(text, end, value);
    if (error != std::errc() || at != end || value < 0)
        return std::nullopt;
    return value;
}

enum class TStage : int { Working, Writing, Written };

// The stage, in a page the child and its watcher share. While it writes
// its files the child outlives its watcher: a launcher that ends the job
// kills the watcher a second after asking it to stop, and a set of
// thousands of files takes longer to put in place, or to take away; cut
// short, the folder would hold some new files and some old, or
// temporaries. The child ends as soon as it is done with them.
class TSharedStage : public TWatch {
public:
    explicit TSharedStage(pid_t watcher) : Watcher(watcher)
    {
        void* page = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        Stage = page == MAP_FAILED ? nullptr : new (page) std::atomic<int>(0);
    }
    ~TSharedStage() override
    {
        if (Stage)
            ::munmap(Stage, sizeof(std::atomic<int>));
    }
    void Writing() override
    {
        Set(TStage::Writing);
        prctl(PR_SET_PDEATHSIG, 0);
    }
    void WritingEnded(bool written) override
    {
        Set(written ? TStage::Written : TStage::Working);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != Watcher)
            _exit(1);  // the job has ended meanwhile
    }
    TStage Now() const { return Stage ? static_cast<TStage>(Stage->load()) : TStage::Working; }

private:
    void Set(TStage stage)
    {
        if (Stage)
            Stage->store(static_cast<int>(stage));
    }
    pid_t Watcher;
    std::atomic<int>* Stage = nullptr;
};

std::string WhatIsOnDisk(TStage stage)
{
    switch (stage) {
    case TStage::Working:
        return "the bake ends without light files";
    case TStage::Writing:
        return "it died while it wrote the light files: some may be new, the others old, and temporaries left";
    case TStage::Written:
        return "the light files had been written";
    }
    return "";
}

bool IsStoppingSignal(int signal)
{
    for (int held : HeldSignalNumbers)
        if (held == signal)
            return true;
    return false;
}

}  // namespace

TLaunch LaunchOfThisProcess()
{
    TLaunch launch;
    // Open MPI's launcher, then PMIx (srun --mpi=pmix, other launchers
    // built on it), then MPICH's Hydra and the PMI-2 of srun.
    for (const char* name : {"OMPI_COMM_WORLD_RANK", "PMIX_RANK", "PMI_RANK"}) {
        if (std::optional<int> rank = NumberFromEnvironment(name)) {
            launch.ByMpiLauncher = true;
            launch.Rank = *rank;
            break;
        }
    }
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        std::strcpy(host, "?");
    launch.Host = host;
    return launch;
}

std::string RankName(const TLaunch& launch)
{
    return "rank " + std::to_string(launch.Rank) + " on host " + launch.Host;
}

int RunWatched(const TLaunch& launch, const std::function<int(TWatch&)>& work, std::ostream& err)
{
    // From before the child exists: a stopping signal is passed on to it,
    // never ends this process while the child writes.
    THeldSignals held;
    const pid_t parent = getpid();
    TSharedStage stage(parent);
    const pid_t child = fork();
    if (child < 0) {
        PrintMessage(err, RankName(launch) + ": cannot start the bake (" + std::strerror(errno) + ")");
        return 1;
    }
    if (child == 0) {
        // The child keeps the hold it was born under: a stopping signal is
        // noted there too, and the bake ends at its next batch, saying what
        // it leaves. It ends with this process's parent, whoever ends that.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        // A group of its own: a launcher ending the job signals the
        // watcher's group, and the watcher passes the signal on.
        setpgid(0, 0);
        int status = 1;
        try {
            status = work(stage);
        } catch (const std::exception& error) {
            PrintMessage(err, RankName(launch) + ": " + error.what());
        }
        err.flush();
        std::fflush(nullptr);
        _exit(status);
    }
    int status = 0;
    int passedOn = 0;
    for (;;) {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
            break;
        if (ended < 0 && errno != EINTR) {
            PrintMessage(err, RankName(launch) + ": lost the bake (" + std::strerror(errno) + ")");
            return 1;
        }
        if (const int signal = HeldSignal(); signal != 0 && passedOn == 0) {
            passedOn = signal;
            kill(child, signal);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    const int signal = WTERMSIG(status);
    // A stop asked of the job: the child said what it leaves.
    if (IsStoppingSignal(signal) && HeldSignal() != 0)
        return 1;
    PrintMessage(err, RankName(launch) + " died (signal " + std::to_string(signal) + ", " + strsignal(signal) + "); " +
                       WhatIsOnDisk(stage.Now()));
    return 1;
}
