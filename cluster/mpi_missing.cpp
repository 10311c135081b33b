// The build without MPI (CMake found none): the same interface, and a
// session that cannot start.
#include "cluster/mpi_processes.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

struct TMpiSession::TState {};

bool BuiltWithMpi()
{
    return false;
}

// Same rule as the MPI build: with limit 300 and slowest pass 40, it gives max(300, 400) = 400
// seconds.
double SilenceBound(double limit, double slowestPass)
{
    return std::max(limit, 10 * slowestPass);
}

TMpiSession::TMpiSession(double)
{
    // The only constructor always throws, so no session object exists in this build and the
    // members below cannot be reached through one.
    throw std::runtime_error(
        "this radiosity was built without MPI: a bake started by mpirun, mpiexec or srun needs a build with MPI "
        "(Open MPI: libopenmpi-dev, then build again)");
}

TMpiSession::~TMpiSession() = default;

std::string TMpiSession::RankName(int rank) const
{
    return "rank " + std::to_string(rank);
}

void TMpiSession::ShareFromRankZero(void*, int) {}

std::vector<int> TMpiSession::RanksDiffering(uint64_t)
{
    return {};
}

void TMpiSession::MeetAtTheEnd() {}

void TMpiSession::Abort(int status)
{
    // Ends this process at once with `status`, without running exit handlers or flushing stdio.
    std::_Exit(status);
}

std::unique_ptr<TPassShare> TMpiSession::PassShare()
{
    return nullptr;
}
