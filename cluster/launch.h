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

// Runs `work` in a child process and returns its exit status. A child that
// dies of a signal (killed, out of memory, a crash) is reported to `err` as
// "radiosity: rank R on host H died (signal N ...); ..." and gives status 1,
// so that the launcher ends the whole job with that status. The child dies
// with this process (a launcher that ends the job ends both).
int RunWatched(const TLaunch& launch, const std::function<int()>& work, std::ostream& err);
