// How this process was started: on its own, or as one process of many by an
// MPI launcher (mpirun or mpiexec of Open MPI or MPICH, srun with PMIx),
// read from the environment the launcher sets before MPI is started; and a
// watch over the work of such a process, so that its death is reported with
// its rank and host. No MPI here.
#pragma once

#include <functional>
#include <ostream>
#include <string>

struct TLaunch {
    bool ByMpiLauncher = false;
    int Rank = 0;  // as the launcher numbers the processes; 0 on its own
    std::string Host;
};

TLaunch LaunchOfThisProcess();

// "rank 2 on host node7".
std::string RankName(const TLaunch& launch);

// What the watched work tells its watcher of the files it writes, so that
// the watcher can say what is on disk if the work dies.
class TWatch {
public:
    virtual ~TWatch() = default;
    // The results are being written (and take their names); then they have
    // all taken their names (`written`), or none has and their temporaries
    // are gone.
    virtual void Writing() = 0;
    virtual void WritingEnded(bool written) = 0;
};

// Runs `work` in a child process and returns its exit status. A child that
// dies of a signal (killed, out of memory, a crash) is reported to `err` as
// "radiosity: rank R on host H died (signal N ...); ..." with what that left
// on disk (no light file, a set half renamed, or the whole new set), and
// gives status 1, so that the launcher ends the whole job with that status.
// The child dies with this process, but while it writes its files
// (TWatch::Writing to WritingEnded), which it finishes first, their names
// changed or their temporaries removed, and then ends. A stopping
// signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) sent to this process is passed
// on to the child, and this process waits for it to end (the child says
// what it leaves) before the signal ends this one too.
int RunWatched(const TLaunch& launch, const std::function<int(TWatch&)>& work, std::ostream& err);
