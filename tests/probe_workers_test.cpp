// The fast path's worker processes: the light does not depend on how many
// render it; a worker that dies ends the computation with its name and the
// light of the passes completed; a cancel, the end of a computation, a
// closed socket and a parent that dies all end them; where they cannot start
// the probes render in this process.
#include "solver/probe_workers.h"

#include "solver/gather.h"
#include "tests/support/processes.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// No GL before the fork: the child only starts workers, hands their sockets
// to a holder process (so that no worker sees its socket close), waits for
// them to settle and exits; the kernel must end them with it.
TEST(ProbeWorkerLife, AWorkerEndsWithItsParent)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        close(pipeEnds[0]);
        auto* workers = new TProbeWorkers;
        if (!StartProbeWorkers(*workers, TProbeWorkerSettings()))
            _exit(1);
        const pid_t holder = fork();
        if (holder == 0) {
            // Keeps every socket open (a fork keeps them all) until killed.
            close(pipeEnds[1]);
            pause();
            _exit(0);
        }
        (void)!write(pipeEnds[1], &holder, sizeof holder);
        for (const TWorkerProcess& process : workers->Processes)
            (void)!write(pipeEnds[1], &process.Pid, sizeof process.Pid);
        sleep(1);
        _exit(0);
    }
    close(pipeEnds[1]);
    std::vector<pid_t> pids;
    pid_t pid = 0;
    while (read(pipeEnds[0], &pid, sizeof pid) == static_cast<ssize_t>(sizeof pid))
        pids.push_back(pid);
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_TRUE(WaitForChild(parent, 30, status));
    ASSERT_EQ(pids.size(), 3u);
    for (size_t k = 1; k < pids.size(); ++k)
        EXPECT_TRUE(ProcessEnds(pids[k], 30)) << "worker " << pids[k] << " outlived its parent";
    for (pid_t left : pids)
        kill(left, SIGKILL);  // whatever happened, nothing is left behind
}

TEST(ProbeWorkerLife, AWorkerEndsWhenItsSocketCloses)
{
    TProbeWorkers workers;
    TProbeWorkerSettings settings;
    settings.Count = 1;
    ASSERT_TRUE(StartProbeWorkers(workers, settings)) << workers.StartFailure;
    TWorkerProcess process = workers.Processes[0];
    workers.Processes.clear();
    close(process.Socket);
    int status = -1;
    ASSERT_TRUE(WaitForChild(process.Pid, 30, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(ProbeWorkerLife, AWorkerRefusesABrokenRoomAndSaysWhy)
{
    TProbeWorkers workers;
    TProbeWorkerSettings settings;
    settings.Count = 1;
    ASSERT_TRUE(StartProbeWorkers(workers, settings)) << workers.StartFailure;
    const int socket = workers.Processes[0].Socket;
    SendMessage(socket, TMessageKind::Room, {1, 2, 3}, 30000);
    TMessage answer;
    ASSERT_TRUE(ReceiveMessage(socket, answer, 30000));
    EXPECT_EQ(answer.Kind, TMessageKind::Failure);
    EXPECT_NE(DecodeText(answer.Payload).find("message"), std::string::npos) << DecodeText(answer.Payload);
    StopProbeWorkers(workers);
    EXPECT_TRUE(ChildProcesses().empty());
}

class ProbeWorkers : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // 12 x 12 lightmaps: 2,304 probes a pass, several batches of 256.
        WriteScene(Scene, 12);
    }
    void TearDown() override
    {
        ReleaseRoomTextures(Box);
        EXPECT_TRUE(ChildProcesses().empty()) << "worker processes left behind";
    }

    TGatherOptions Options(int workers)
    {
        TGatherOptions options;
        options.SceneFolder = Scene.Path();
        options.Seed = 17;
        options.Workers.Count = workers;
        options.Workers.BatchSize = 256;
        options.Notice = [this](const std::string& text) { Notices.push_back(text); };
        return options;
    }

    TempFolder Scene;
    std::vector<std::string> Notices;
    TRoom Box = BuiltInRoom();
};

TEST_F(ProbeWorkers, TheLightDoesNotDependOnHowManyRenderIt)
{
    Pixels first;
    for (int workers : {1, 2, 3}) {
        TGatherResult result = CreateLightmaps(Box, Options(workers));
        EXPECT_EQ(result.WorkersUsed, workers) << (Notices.empty() ? "" : Notices[0]);
        EXPECT_TRUE(result.Completed);
        if (first.empty())
            first = CopyLightmaps(Box);
        else
            EXPECT_EQ(CopyLightmaps(Box), first) << workers << " workers";
    }
}

TEST_F(ProbeWorkers, AWorkerKilledMidComputationEndsItWithItsNameAndThePassesCompleted)
{
    TGatherOptions options = Options(2);
    const int64_t perPass = 16 * 144;
    Pixels afterPassOne;
    // At the report after pass 1's upload: the lightmaps of one pass, then
    // one worker killed before pass 2 begins.
    options.Progress = [&](const TGatherProgress& p) {
        if (p.Pass == 1 && p.ProbesDone == perPass) {
            afterPassOne = CopyLightmaps(Box);
            const std::vector<pid_t> children = ChildProcesses();
            EXPECT_EQ(children.size(), 2u);
            if (!children.empty())
                kill(children[0], SIGKILL);
        }
        return true;
    };
    try {
        CreateLightmaps(Box, options);
        ADD_FAILURE() << "the computation went on without its worker";
    } catch (const TWorkerError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("probe worker"), std::string::npos) << text;
        EXPECT_NE(text.find("killed by signal 9"), std::string::npos) << text;
    }
    ASSERT_FALSE(afterPassOne.empty());
    EXPECT_EQ(CopyLightmaps(Box), afterPassOne);
}

TEST_F(ProbeWorkers, CancelEndsTheWorkersWithThePassesCompleted)
{
    TGatherOptions options = Options(2);
    const int64_t perPass = 16 * 144;
    options.Progress = [&](const TGatherProgress& p) { return p.ProbesDone < 2 * perPass; };
    TGatherResult result = CreateLightmaps(Box, options);
    EXPECT_FALSE(result.Completed);
    EXPECT_EQ(result.PassesDone, 2);
    EXPECT_EQ(result.WorkersUsed, 2);
}

struct FallbackCase {
    const char* Name;
    const char* Program;
};

class ProbeWorkersThatCannotRun : public ProbeWorkers, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(ProbeWorkersThatCannotRun, LeaveTheProbesToThisProcessWithANotice)
{
    TGatherResult here = CreateLightmaps(Box, Options(0));
    const Pixels expected = CopyLightmaps(Box);
    TGatherOptions options = Options(2);
    options.Workers.Program = GetParam().Program;
    TGatherResult result = CreateLightmaps(Box, options);
    EXPECT_EQ(result.MethodUsed, GatherMethod::Fast);
    EXPECT_EQ(result.WorkersUsed, 0);
    EXPECT_TRUE(result.Completed);
    EXPECT_EQ(CopyLightmaps(Box), expected);
    // Said once in a run of the program: in the first such test of this one.
    EXPECT_LE(Notices.size(), 1u);
    for (const std::string& notice : Notices)
        EXPECT_NE(notice.find("rendering the probes in this process"), std::string::npos) << notice;
    EXPECT_EQ(here.WorkersUsed, 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, ProbeWorkersThatCannotRun,
                         ::testing::Values(FallbackCase{"ThatDoesNotExist", "/nonexistent/radiosity"},
                                           FallbackCase{"ThatIsNoWorker", "/bin/true"}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
