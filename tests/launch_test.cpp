// The watch over one process of a bake under an MPI launcher: what it says
// when the bake dies, and how a stop asked of it reaches the bake.
#include "cluster/launch.h"

#include "platform/held_signals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

namespace {

const TLaunch Rank4{true, 4, "node7"};

struct DeathCase {
    const char* Name;
    int Stage;  // 0 working, 1 writing its files, 2 written
    std::string Says;
};

void PrintTo(const DeathCase& test, std::ostream* out) { *out << test.Name; }

class WatchedDeath : public testing::TestWithParam<DeathCase> {};

// The bake killed: status 1 (the launcher ends the job with it), and a
// line naming the rank, the host, the signal and what is on disk.
TEST_P(WatchedDeath, IsStatusOneAndSaysWhatIsOnDisk)
{
    std::ostringstream err;
    const int stage = GetParam().Stage;
    const int status = RunWatched(
        Rank4,
        [stage](TWatch& watch) {
            if (stage >= 1)
                watch.Writing();
            if (stage >= 2)
                watch.WritingEnded(true);
            ::raise(SIGKILL);
            return 0;
        },
        err);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err.str(), "radiosity: rank 4 on host node7 died (signal 9, Killed); " + GetParam().Says + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Stages, WatchedDeath,
    testing::Values(DeathCase{"BeforeTheFiles", 0, "the bake ends without light files"},
                    DeathCase{"WhileItWritesTheFiles", 1,
                              "it died while it wrote the light files: some may be new, the others old, and "
                              "temporaries left"},
                    DeathCase{"AfterTheFiles", 2, "the light files had been written"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(RunWatched, GivesTheBakesOwnStatus)
{
    std::ostringstream err;
    EXPECT_EQ(RunWatched(Rank4, [](TWatch&) { return 3; }, err), 3);
    EXPECT_EQ(RunWatched(Rank4, [](TWatch&) { return 0; }, err), 0);
    EXPECT_EQ(err.str(), "");
}

// SIGTERM to the watching process, as a launcher ending the job sends it:
// the bake hears it and ends its own way (here after a last word), and
// only then does the signal end the watcher.
TEST(RunWatched, PassesAStopOnAndWaitsForTheBake)
{
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    const pid_t watcher = ::fork();
    ASSERT_GE(watcher, 0);
    if (watcher == 0) {
        ::close(said[0]);
        std::ostringstream err;
        RunWatched(
            Rank4,
            [&](TWatch&) {
                (void)!::write(said[1], "w", 1);  // working
                while (HeldSignal() == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                (void)!::write(said[1], "e", 1);  // ended its own way
                return 1;
            },
            err);
        (void)!::write(said[1], "r", 1);  // the watcher went on: wrong
        ::_exit(0);
    }
    ::close(said[1]);
    char c = 0;
    ASSERT_EQ(::read(said[0], &c, 1), 1);
    EXPECT_EQ(c, 'w');
    ::kill(watcher, SIGTERM);
    std::string rest;
    while (::read(said[0], &c, 1) == 1)
        rest += c;
    int status = 0;
    ASSERT_EQ(::waitpid(watcher, &status, 0), watcher);
    EXPECT_EQ(rest, "e");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    ::close(said[0]);
}

}  // namespace
