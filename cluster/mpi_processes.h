// The processes of one bake started by an MPI launcher: MPI started and
// ended with the session, rank 0's start (its seed and probe path) for every
// process, a comparison of what each holds, the end of the whole job when
// one process fails, and the sharing of the gathering's passes
// (solver/light_passes.h) with an all-gather of the light each process
// computed.
//
// No process waits for ever on another: every meeting of the processes is
// started without blocking and then watched, with a pause between looks (a
// waiting process takes no core), until it completes or the silence has
// lasted too long. The first process then names the processes that never
// reached it; the others name the first process where it is the one that
// is silent. A build without MPI has the same interface, and starting a
// session then says that running under an MPI launcher needs a build with
// MPI.
#pragma once

#include "solver/light_passes.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Whether this build has MPI.
bool BuiltWithMpi();

// The longest a process may be silent at a meeting: `limit` seconds, but
// never less than ten times the slowest pass so far (seconds between two
// exchanges), so that a room whose passes are slow is not cut short.
double SilenceBound(double limit, double slowestPass);

class TMpiSession {
public:
    // Starts MPI and learns every process's host; raises std::runtime_error
    // where it cannot (no MPI in the build, the launcher's environment is
    // broken, a process silent for longer than `silenceLimit` seconds).
    explicit TMpiSession(double silenceLimit);
    ~TMpiSession();
    TMpiSession(const TMpiSession&) = delete;
    TMpiSession& operator=(const TMpiSession&) = delete;

    int Rank() const { return MyRank; }
    int Size() const { return Processes; }
    // "rank 2 on host node3".
    std::string RankName(int rank) const;

    // Rank 0's `count` bytes at `data`, on every process.
    void ShareFromRankZero(void* data, int count);
    // The processes whose `value` differs from rank 0's.
    std::vector<int> RanksDiffering(uint64_t value);
    // Waits until every process has reached the end of its work, so that
    // ending MPI waits on no process that fell silent; raises naming one
    // that does not come.
    void MeetAtTheEnd();
    // Ends every process of the job with `status`.
    [[noreturn]] void Abort(int status);
    // The passes shared by the processes of the session, each its
    // contiguous share (ShareOfPass) in rank order. Its Exchange raises
    // std::runtime_error when the all-gather fails or a process is silent
    // for too long.
    std::unique_ptr<TPassShare> PassShare();

    struct TState;

private:
    int MyRank = 0;
    int Processes = 1;
    std::vector<std::string> Hosts;
    std::unique_ptr<TState> State;
};
