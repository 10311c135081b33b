#include "app/commands/bake_processes.h"

#include "app/commands/bake.h"
#include "app/commands/command_errors.h"
#include "cluster/launch.h"
#include "cluster/mpi_processes.h"
#include "platform/held_signals.h"

#include <unistd.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

// A failed process's own report, each line naming its rank and host.
void ReportOfRank(const std::string& rankName, const std::string& text, std::ostream& err)
{
    std::istringstream lines(text);
    const std::string prefix = MessagePrefix;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) == 0)
            line = line.substr(prefix.size());
        PrintMessage(err, rankName + ": " + line);
    }
}

// The bake's side of the processes of one job.
class TMpiTeam : public TBakeTeam {
public:
    TMpiTeam(TMpiSession& session, TWatch& watch) : Session(session), Watch(watch), Passes(session.PassShare()) {}

    bool WritesResults() const override { return Session.Rank() == 0; }

    void AgreeOnStart(uint32_t& seed, TProbePath& path) override
    {
        struct TStart {
            uint32_t Seed;
            int32_t Path;
        } start{seed, static_cast<int32_t>(path)};
        Session.ShareFromRankZero(&start, sizeof start);
        seed = start.Seed;
        path = static_cast<TProbePath>(start.Path);
    }

    void CheckSameInputs(uint64_t digest) override
    {
        const std::vector<int> differing = Session.RanksDiffering(digest);
        if (differing.empty())
            return;
        if (Session.Rank() != 0)
            AwaitTheEnd();
        std::string others;
        if (differing.size() > 1)
            others = " (and " + std::to_string(differing.size() - 1) + " other process" +
                     (differing.size() > 2 ? "es" : "") + ")";
        throw std::runtime_error(Session.RankName(differing.front()) + others + " holds other inputs than " +
                                 Session.RankName(0) +
                                 ": another room file, other pictures or lightmap size, other --lamp or --lamp-at, "
                                 "another seed or probe path; every process of one bake must be given the same "
                                 "files and options, and the bake ends without light files");
    }

    TPassShare& Share() override { return *Passes; }
    void Writing() override { Watch.Writing(); }
    void WritingEnded(bool written) override { Watch.WritingEnded(written); }

private:
    // Rank 0 names the processes that differ and ends the job; the others
    // wait for that rather than say it again, a while at most.
    [[noreturn]] void AwaitTheEnd()
    {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        Session.Abort(1);
    }

    TMpiSession& Session;
    TWatch& Watch;
    std::unique_ptr<TPassShare> Passes;
};

int BakeOfRank(const TLaunch& launch, const BakeOptions& options, std::ostream& err, TWatch& watch)
{
    std::unique_ptr<TMpiSession> session;
    try {
        session = std::make_unique<TMpiSession>(options.RankTimeout);
    } catch (const std::exception& error) {
        PrintMessage(err, RankName(launch) + ": " + error.what());
        return 1;
    }
    const bool first = session->Rank() == 0;
    std::ostringstream quiet;
    int status = 1;
    try {
        TMpiTeam team(*session, watch);
        status = RunBake(options, first ? err : quiet, SystemWriter(), &team);
        // MPI ends with every process: one that fell silent would hold the
        // others there for ever.
        if (status == 0)
            session->MeetAtTheEnd();
    } catch (...) {
        status = ReportFailure(first ? err : quiet, std::current_exception());
    }
    if (status != 0) {
        if (!first)
            ReportOfRank(session->RankName(session->Rank()), quiet.str(), err);
        err.flush();
        // Stopped by a signal, which a launcher ending the job sends every
        // process: rank 0 may be writing its files, and ending the job now
        // would kill it in the middle of them. The launcher's own end
        // comes within a second or two; a signal to this process alone
        // ends the job a little later.
        if (!first && HeldSignal() != 0)
            std::this_thread::sleep_for(std::chrono::seconds(3));
        // The others may be waiting for this one's light: end them all.
        session->Abort(status);
    }
    return 0;
}

}  // namespace

int RunBakeCommand(const BakeOptions& options, std::ostream& err)
{
    const TLaunch launch = LaunchOfThisProcess();
    if (!launch.ByMpiLauncher)
        return RunBake(options, err);
    return RunWatched(launch, [&](TWatch& watch) { return BakeOfRank(launch, options, err, watch); }, err);
}
