#include "cluster/mpi_processes.h"

#include <mpi.h>

#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

std::string MpiErrorText(int code)
{
    char text[MPI_MAX_ERROR_STRING] = {};
    int length = 0;
    MPI_Error_string(code, text, &length);
    return std::string(text, static_cast<size_t>(length));
}

class TMpiPassShare : public TPassShare {
public:
    TMpiPassShare(int rank, int processes) : Rank(rank), Processes(processes) {}

    void Mine(int64_t probes, int64_t& first, int64_t& count) override
    {
        ShareOfPass(probes, Rank, Processes, first, count);
    }

    void Exchange(const std::vector<uint8_t>& mine, int64_t probes, std::vector<uint8_t>& all) override
    {
        // One all-gather of every share's bytes, each at its place in the
        // pass; its counts and places are ints.
        if (probes * 3 > INT_MAX)
            throw std::runtime_error("a pass of " + std::to_string(probes) +
                                     " probes is more than one exchange between processes can hold");
        if (Counts.empty()) {
            Counts.resize(static_cast<size_t>(Processes));
            Places.resize(static_cast<size_t>(Processes));
        }
        for (int rank = 0; rank < Processes; ++rank) {
            int64_t first = 0, count = 0;
            ShareOfPass(probes, rank, Processes, first, count);
            Counts[static_cast<size_t>(rank)] = static_cast<int>(count * 3);
            Places[static_cast<size_t>(rank)] = static_cast<int>(first * 3);
        }
        all.resize(static_cast<size_t>(probes) * 3);
        const int code = MPI_Allgatherv(mine.data(), static_cast<int>(mine.size()), MPI_BYTE, all.data(),
                                        Counts.data(), Places.data(), MPI_BYTE, MPI_COMM_WORLD);
        if (code != MPI_SUCCESS)
            throw std::runtime_error("the exchange of a pass's light between processes failed: " + MpiErrorText(code));
    }

private:
    int Rank;
    int Processes;
    std::vector<int> Counts;
    std::vector<int> Places;
};

}  // namespace

bool BuiltWithMpi()
{
    return true;
}

TMpiSession::TMpiSession()
{
    const int code = MPI_Init(nullptr, nullptr);
    if (code != MPI_SUCCESS)
        throw std::runtime_error("MPI cannot start: " + MpiErrorText(code));
    // Failures come back as codes, which the bake reports with the rank.
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
    MPI_Comm_rank(MPI_COMM_WORLD, &MyRank);
    MPI_Comm_size(MPI_COMM_WORLD, &Processes);
}

TMpiSession::~TMpiSession()
{
    MPI_Finalize();
}

uint32_t TMpiSession::SeedOfRankZero(uint32_t seed)
{
    const int code = MPI_Bcast(&seed, 1, MPI_UINT32_T, 0, MPI_COMM_WORLD);
    if (code != MPI_SUCCESS)
        throw std::runtime_error("the seed did not reach every process: " + MpiErrorText(code));
    return seed;
}

void TMpiSession::Abort(int status)
{
    MPI_Abort(MPI_COMM_WORLD, status);
    std::_Exit(status);
}

std::unique_ptr<TPassShare> TMpiSession::PassShare()
{
    return std::make_unique<TMpiPassShare>(MyRank, Processes);
}
