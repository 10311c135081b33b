// The processes of one bake started by an MPI launcher: MPI started and
// ended with the session, the seed of rank 0 for every process, the end of
// the whole job when one process fails, and the sharing of the gathering's
// passes (solver/light_passes.h) with an all-gather of the light each
// process computed. A build without MPI has the same interface, and
// starting a session then says that running under an MPI launcher needs a
// build with MPI.
#pragma once

#include "solver/light_passes.h"

#include <cstdint>
#include <memory>
#include <string>

// Whether this build has MPI.
bool BuiltWithMpi();

class TMpiSession {
public:
    // Starts MPI; raises std::runtime_error where it cannot (no MPI in the
    // build, or the launcher's environment is broken).
    TMpiSession();
    ~TMpiSession();
    TMpiSession(const TMpiSession&) = delete;
    TMpiSession& operator=(const TMpiSession&) = delete;

    int Rank() const { return MyRank; }
    int Size() const { return Processes; }
    // Rank 0's `seed`, on every process.
    uint32_t SeedOfRankZero(uint32_t seed);
    // Ends every process of the job with `status`.
    [[noreturn]] void Abort(int status);
    // The passes shared by the processes of the session, each its
    // contiguous share (ShareOfPass) in rank order. Its Exchange raises
    // std::runtime_error when the all-gather fails.
    std::unique_ptr<TPassShare> PassShare();

private:
    int MyRank = 0;
    int Processes = 1;
};
