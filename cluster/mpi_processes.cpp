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
// says the sender has reached it, so that a process that never came can be
// named. A process can also fall silent inside a meeting it reached (it
// stopped while the exchange was under way): at the deadline the waiting
// ones ask those that came whether they are still there, and each waiting
// process answers such a question while it waits.
struct TMpiSession::TState {
    int Rank = 0;
    int Size = 1;
    double SilenceLimit = 300;
    double SlowestPass = 0;
    double LastExchange = 0;  // when the last exchange ended (SecondsNow)
    int Step = 0;
    std::function<std::string(int)> Name;
    // What a meeting that fails leaves, for its message.
    std::string Ending = "the bake ends without light files";
    // The words of the meeting under way and the questions and answers:
    // they outlive a meeting that ends in an error, until the job is ended.
    int StepWord = 0;
    std::vector<int> Arrived;
    int Question = 0;
    int Answer = 0;
    std::vector<int> Answers;

    // Runs the collective `started` (its request) to its end, watching the
    // others' arrival words; raises naming the silent process.
    void Meet(const std::string& what, MPI_Request started);
    // Answers every question that has come meanwhile.
    void AnswerQuestions();
    // Of `asked`, those that do not answer within a few seconds; empty too
    // where the collective ends meanwhile (`ended` then true).
    std::vector<int> SilentOf(const std::vector<int>& asked, MPI_Request& collective, bool& ended);
};

namespace {

constexpr int QuestionTag = 7002;
constexpr int AnswerTag = 7003;
// How long a process that reached a meeting has at least to answer: it
// looks for questions every 10 ms while it waits (one that has left the
// meeting answers at its next, within a pass).
constexpr double AnswerSeconds = 5;

std::string Names(const std::vector<int>& ranks, const std::function<std::string(int)>& name)
{
    std::string names = name(ranks.front());
    if (ranks.size() > 1)
        names += " and " + std::to_string(ranks.size() - 1) + " other process" + (ranks.size() > 2 ? "es" : "");
    return names;
}

}  // namespace

void TMpiSession::TState::AnswerQuestions()
{
    for (;;) {
        int asked = 0;
        MPI_Status status;
        MPI_Iprobe(MPI_ANY_SOURCE, QuestionTag, MPI_COMM_WORLD, &asked, &status);
        if (!asked)
            return;
        MPI_Recv(&Question, 1, MPI_INT, status.MPI_SOURCE, QuestionTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        MPI_Request answer;
        MPI_Isend(&Answer, 1, MPI_INT, status.MPI_SOURCE, AnswerTag, MPI_COMM_WORLD, &answer);
        MPI_Request_free(&answer);
    }
}

std::vector<int> TMpiSession::TState::SilentOf(const std::vector<int>& asked, MPI_Request& collective, bool& ended)
{
    for (int rank : asked) {
        MPI_Request question;
        MPI_Isend(&Question, 1, MPI_INT, rank, QuestionTag, MPI_COMM_WORLD, &question);
        MPI_Request_free(&question);
    }
    std::vector<int> silent = asked;
    const double deadline = SecondsNow() + std::max(AnswerSeconds, 2 * SlowestPass);
    while (!silent.empty() && SecondsNow() < deadline) {
        int done = 0;
        MPI_Test(&collective, &done, MPI_STATUS_IGNORE);
        if (done) {
            ended = true;
            return {};
        }
        AnswerQuestions();
        for (auto at = silent.begin(); at != silent.end();) {
            int answered = 0;
            MPI_Iprobe(*at, AnswerTag, MPI_COMM_WORLD, &answered, MPI_STATUS_IGNORE);
            if (answered) {
                MPI_Recv(&Answers.emplace_back(), 1, MPI_INT, *at, AnswerTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
                at = silent.erase(at);
            } else {
                ++at;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return silent;
}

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
    const auto silentError = [&](const std::vector<int>& silent, const char* how) {
        return std::runtime_error(Names(silent, Name) + how + what + " in " + SecondsText(SecondsNow() - start) +
                                  " (stopped, hung or cut off; --rank-timeout sets how long to wait): " + Ending);
    };
    for (;;) {
        int done = 0;
        Check(MPI_Test(&collective, &done, MPI_STATUS_IGNORE), what);
        if (done)
            break;
        // A stop asked of this process ends its wait too.
        StopIfSignalled();
        AnswerQuestions();
        if (SecondsNow() > deadline) {
            // Who has not said it arrived, and of those that have, who no
            // longer answers.
            std::vector<int> absent, came;
            for (size_t k = 0; k < words.size(); ++k) {
                int word = 0;
                MPI_Test(&words[k], &word, MPI_STATUS_IGNORE);
                (word ? came : absent).push_back(wordRank[k]);
            }
            // One that has not come may still wait in the meeting before,
            // for another that fell silent there (this process got what it
            // needed of that meeting first): one that answers is there, and
            // names the silent one itself.
            bool ended = false;
            const std::vector<int> unanswered = SilentOf(absent, collective, ended);
            if (ended)
                break;
            if (!unanswered.empty())
                throw silentError(unanswered, " did not reach ");
            const std::vector<int> silent = SilentOf(came, collective, ended);
            if (ended)
                break;
            if (!silent.empty())
                throw silentError(silent, " fell silent in ");
            // Every one this process watches answers: the one waiting for
            // the silent process names it; wait for that once more, then
            // give up.
            if ((Rank != 0 || !absent.empty()) && !extended) {
                extended = true;
                deadline = SecondsNow() + bound;
                continue;
            }
            if (!absent.empty())
                throw silentError(absent, " did not reach ");
            throw std::runtime_error(what + " did not end in " + SecondsText(SecondsNow() - start) +
                                     " although every process reached it and answers: " + Ending);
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

void TMpiSession::MeetAtTheEnd()
{
    MPI_Request request;
    Check(MPI_Ibarrier(MPI_COMM_WORLD, &request), "the end of the bake");
    State->Ending = "the light files are written, and the job is ended";
    State->Meet("the end of the bake", request);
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
