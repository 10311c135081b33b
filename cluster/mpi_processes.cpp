#include "cluster/mpi_processes.h"

#include "platform/clock.h"
#include "platform/held_signals.h"

#include <mpi.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// The tag of the small messages that say a process has reached a meeting.
constexpr int ArrivalTag = 7001;
constexpr int HostBytes = 256;

std::string MpiErrorText(int code)
{
    char text[MPI_MAX_ERROR_STRING] = {};
    int length = 0;
    MPI_Error_string(code, text, &length);
    return std::string(text, static_cast<size_t>(length));
}

void Check(int code, const std::string& what)
{
    if (code != MPI_SUCCESS)
        throw std::runtime_error(what + " failed: " + MpiErrorText(code));
}

std::string SecondsText(double seconds)
{
    return std::to_string(static_cast<long long>(seconds + 0.5)) + " s";
}

}  // namespace

double SilenceBound(double limit, double slowestPass)
{
    return std::max(limit, 10 * slowestPass);
}

// How the processes meet: each meeting a collective operation started
// without blocking, with a word to rank 0 (and from rank 0 to each) that
// says the sender has reached it, so that a silent process can be named.
struct TMpiSession::TState {
    int Rank = 0;
    int Size = 1;
    double SilenceLimit = 300;
    double SlowestPass = 0;
    double LastExchange = 0;  // when the last exchange ended (SecondsNow)
    int Step = 0;
    std::function<std::string(int)> Name;
    // The words of the meeting under way: they outlive a meeting that
    // ends in an error, until the job is ended.
    int StepWord = 0;
    std::vector<int> Arrived;

    // Runs the collective `started` (its request) to its end, watching the
    // others' arrival words; raises naming the silent process.
    void Meet(const std::string& what, MPI_Request started);
};

void TMpiSession::TState::Meet(const std::string& what, MPI_Request collective)
{
    // The arrival words, sent as the meeting begins.
    StepWord = ++Step;
    const int& step = StepWord;
    std::vector<int>& arrived = Arrived;
    arrived.assign(static_cast<size_t>(Size), 0);
    std::vector<MPI_Request> words;
    std::vector<int> wordRank;  // rank whose word each receive awaits
    std::vector<MPI_Request> sends;
    if (Rank == 0) {
        for (int rank = 1; rank < Size; ++rank) {
            words.emplace_back();
            wordRank.push_back(rank);
            MPI_Irecv(&arrived[static_cast<size_t>(rank)], 1, MPI_INT, rank, ArrivalTag, MPI_COMM_WORLD, &words.back());
            sends.emplace_back();
            MPI_Isend(&step, 1, MPI_INT, rank, ArrivalTag, MPI_COMM_WORLD, &sends.back());
        }
    } else {
        words.emplace_back();
        wordRank.push_back(0);
        MPI_Irecv(&arrived[0], 1, MPI_INT, 0, ArrivalTag, MPI_COMM_WORLD, &words.back());
        sends.emplace_back();
        MPI_Isend(&step, 1, MPI_INT, 0, ArrivalTag, MPI_COMM_WORLD, &sends.back());
    }

    const double bound = SilenceBound(SilenceLimit, SlowestPass);
    const double start = SecondsNow();
    double deadline = start + bound;
    bool extended = false;
    double pause = 50e-6;
    for (;;) {
        int done = 0;
        Check(MPI_Test(&collective, &done, MPI_STATUS_IGNORE), what);
        if (done)
            break;
        // A stop asked of this process ends its wait too.
        StopIfSignalled();
        if (SecondsNow() > deadline) {
            // Who has not said it arrived.
            std::vector<int> silent;
            for (size_t k = 0; k < words.size(); ++k) {
                int came = 0;
                MPI_Test(&words[k], &came, MPI_STATUS_IGNORE);
                if (!came)
                    silent.push_back(wordRank[k]);
            }
            if (!silent.empty()) {
                std::string names = Name(silent.front());
                if (silent.size() > 1)
                    names += " and " + std::to_string(silent.size() - 1) + " other process" +
                             (silent.size() > 2 ? "es" : "");
                throw std::runtime_error(names + " did not reach " + what + " in " + SecondsText(SecondsNow() - start) +
                                         " (stopped, hung or cut off; --rank-timeout sets how long to wait): the "
                                         "bake ends without light files");
            }
            // Rank 0 has arrived and names the silent one; wait for its word
            // once more, then give up.
            if (Rank != 0 && !extended) {
                extended = true;
                deadline = SecondsNow() + bound;
                continue;
            }
            throw std::runtime_error(what + " did not end in " + SecondsText(SecondsNow() - start) +
                                     " although every process reached it: the bake ends without light files");
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(pause));
        pause = std::min(pause * 2, 10e-3);
    }
    // Everyone reached the meeting, so every word is on its way.
    MPI_Waitall(static_cast<int>(words.size()), words.data(), MPI_STATUSES_IGNORE);
    MPI_Waitall(static_cast<int>(sends.size()), sends.data(), MPI_STATUSES_IGNORE);
}

namespace {

class TMpiPassShare : public TPassShare {
public:
    explicit TMpiPassShare(TMpiSession::TState& state) : State(state) {}

    void Mine(int64_t probes, int64_t& first, int64_t& count) override
    {
        ShareOfPass(probes, State.Rank, State.Size, first, count);
    }

    void Exchange(const std::vector<uint8_t>& mine, int64_t probes, std::vector<uint8_t>& all) override
    {
        // One all-gather of every share's bytes, each at its place in the
        // pass; its counts and places are ints.
        if (probes * 3 > INT_MAX)
            throw std::runtime_error("a pass of " + std::to_string(probes) +
                                     " probes is more than one exchange between processes can hold");
        Counts.resize(static_cast<size_t>(State.Size));
        Places.resize(static_cast<size_t>(State.Size));
        for (int rank = 0; rank < State.Size; ++rank) {
            int64_t first = 0, count = 0;
            ShareOfPass(probes, rank, State.Size, first, count);
            Counts[static_cast<size_t>(rank)] = static_cast<int>(count * 3);
            Places[static_cast<size_t>(rank)] = static_cast<int>(first * 3);
        }
        all.resize(static_cast<size_t>(probes) * 3);
        ++Pass;
        MPI_Request request;
        Check(MPI_Iallgatherv(mine.data(), static_cast<int>(mine.size()), MPI_BYTE, all.data(), Counts.data(),
                              Places.data(), MPI_BYTE, MPI_COMM_WORLD, &request),
              "the exchange of a pass's light between processes");
        State.Meet("the exchange of pass " + std::to_string(Pass), request);
        // The time from one exchange's end to the next's: the slowest pass
        // sets how long a process may be silent.
        const double now = SecondsNow();
        State.SlowestPass = std::max(State.SlowestPass, now - State.LastExchange);
        State.LastExchange = now;
    }

private:
    TMpiSession::TState& State;
    int Pass = 0;
    std::vector<int> Counts;
    std::vector<int> Places;
};

}  // namespace

bool BuiltWithMpi()
{
    return true;
}

TMpiSession::TMpiSession(double silenceLimit) : State(std::make_unique<TState>())
{
    const int code = MPI_Init(nullptr, nullptr);
    if (code != MPI_SUCCESS)
        throw std::runtime_error("MPI cannot start: " + MpiErrorText(code));
    // Failures come back as codes, which the bake reports with the rank.
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
    MPI_Comm_rank(MPI_COMM_WORLD, &MyRank);
    MPI_Comm_size(MPI_COMM_WORLD, &Processes);
    State->Rank = MyRank;
    State->Size = Processes;
    State->SilenceLimit = silenceLimit;
    State->Name = [this](int rank) { return RankName(rank); };
    // Every process's host, for the messages that name one.
    char mine[HostBytes] = {};
    if (gethostname(mine, HostBytes - 1) != 0)
        std::strcpy(mine, "?");
    std::vector<char> all(static_cast<size_t>(HostBytes) * static_cast<size_t>(Processes));
    MPI_Request request;
    Check(MPI_Iallgather(mine, HostBytes, MPI_CHAR, all.data(), HostBytes, MPI_CHAR, MPI_COMM_WORLD, &request),
          "the start of the processes");
    State->Meet("the start of the bake", request);
    for (int rank = 0; rank < Processes; ++rank)
        Hosts.emplace_back(all.data() + static_cast<size_t>(rank) * HostBytes);
    State->LastExchange = SecondsNow();
}

TMpiSession::~TMpiSession()
{
    MPI_Finalize();
}

std::string TMpiSession::RankName(int rank) const
{
    const std::string host = rank >= 0 && rank < static_cast<int>(Hosts.size()) ? Hosts[static_cast<size_t>(rank)] : "?";
    return "rank " + std::to_string(rank) + " on host " + host;
}

void TMpiSession::ShareFromRankZero(void* data, int count)
{
    // Every process sends its own, so that the meeting ends only once all
    // have reached it; rank 0's is kept.
    std::vector<char> all(static_cast<size_t>(count) * static_cast<size_t>(Processes));
    MPI_Request request;
    Check(MPI_Iallgather(data, count, MPI_BYTE, all.data(), count, MPI_BYTE, MPI_COMM_WORLD, &request),
          "sharing rank 0's seed");
    State->Meet("the sharing of rank 0's seed", request);
    std::memcpy(data, all.data(), static_cast<size_t>(count));
}

std::vector<int> TMpiSession::RanksDiffering(uint64_t value)
{
    std::vector<uint64_t> all(static_cast<size_t>(Processes));
    MPI_Request request;
    Check(MPI_Iallgather(&value, 1, MPI_UINT64_T, all.data(), 1, MPI_UINT64_T, MPI_COMM_WORLD, &request),
          "the comparison of the processes' inputs");
    State->Meet("the comparison of the processes' inputs", request);
    std::vector<int> differing;
    for (int rank = 1; rank < Processes; ++rank)
        if (all[static_cast<size_t>(rank)] != all[0])
            differing.push_back(rank);
    return differing;
}

void TMpiSession::Abort(int status)
{
    MPI_Abort(MPI_COMM_WORLD, status);
    std::_Exit(status);
}

std::unique_ptr<TPassShare> TMpiSession::PassShare()
{
    return std::make_unique<TMpiPassShare>(*State);
}
