#include "app/commands/bake_processes.h"

#include "app/commands/bake.h"
#include "cluster/launch.h"
#include "cluster/mpi_processes.h"
#include "platform/clock.h"

#include <memory>
#include <sstream>
#include <string>

namespace {

// A failed process's own report, each line naming its rank and host.
void ReportOfRank(const TLaunch& launch, const std::string& text, std::ostream& err)
{
    std::istringstream lines(text);
    const std::string prefix = "radiosity: ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) == 0)
            line = line.substr(prefix.size());
        err << prefix << RankName(launch) << ": " << line << "\n";
    }
}

int BakeOfRank(const TLaunch& launch, const BakeOptions& options, std::ostream& err)
{
    std::unique_ptr<TMpiSession> session;
    try {
        session = std::make_unique<TMpiSession>();
    } catch (const std::exception& error) {
        err << "radiosity: " << RankName(launch) << ": " << error.what() << "\n";
        return 1;
    }
    const std::unique_ptr<TPassShare> share = session->PassShare();
    const bool first = session->Rank() == 0;
    BakeOptions mine = options;
    mine.Share = share.get();
    mine.WritesResults = first;
    std::ostringstream quiet;
    int status = 1;
    try {
        mine.Seed = session->SeedOfRankZero(options.Seed ? *options.Seed : TimeOfDayMs());
        status = RunBake(mine, first ? err : quiet);
    } catch (const std::exception& error) {
        quiet << "radiosity: " << error.what() << "\n";
    }
    if (status != 0) {
        if (!first)
            ReportOfRank(launch, quiet.str(), err);
        err.flush();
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
    return RunWatched(launch, [&] { return BakeOfRank(launch, options, err); }, err);
}
