// The build without MPI (CMake found none): the same interface, and a
// session that cannot start.
#include "cluster/mpi_processes.h"

#include <cstdlib>
#include <stdexcept>

bool BuiltWithMpi()
{
    return false;
}

TMpiSession::TMpiSession()
{
    throw std::runtime_error(
        "this radiosity was built without MPI: a bake started by mpirun, mpiexec or srun needs a build with MPI "
        "(Open MPI: libopenmpi-dev, then build again)");
}

TMpiSession::~TMpiSession() = default;

uint32_t TMpiSession::SeedOfRankZero(uint32_t seed)
{
    return seed;
}

void TMpiSession::Abort(int status)
{
    std::_Exit(status);
}

std::unique_ptr<TPassShare> TMpiSession::PassShare()
{
    return nullptr;
}
