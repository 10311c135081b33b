#include "cluster/launch.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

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

int RunWatched(const TLaunch& launch, const std::function<int()>& work, std::ostream& err)
{
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        err << "radiosity: " << RankName(launch) << ": cannot start the bake (" << std::strerror(errno) << ")\n";
        return 1;
    }
    if (child == 0) {
        // Ends with this process's parent, whoever ends that.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        int status = 1;
        try {
            status = work();
        } catch (const std::exception& error) {
            err << "radiosity: " << RankName(launch) << ": " << error.what() << "\n";
        }
        err.flush();
        std::fflush(nullptr);
        _exit(status);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            err << "radiosity: " << RankName(launch) << ": lost the bake (" << std::strerror(errno) << ")\n";
            return 1;
        }
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    const int signal = WTERMSIG(status);
    err << "radiosity: " << RankName(launch) << " died (signal " << signal << ", " << strsignal(signal)
        << "); the bake ends without light files\n";
    return 1;
}
