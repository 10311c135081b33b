// The stopping signals held off while something must not be cut short, in
// child processes that the signal may end as it would end the program.
#include "platform/held_signals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

// Runs `body` in a child process, which writes its progress as characters
// to a pipe; returns what it wrote and how it ended.
struct TChildEnd {
    std::string Said;
    int Status = 0;
};

TChildEnd RunChild(const std::function<void(int out)>& body)
{
    int pipeEnds[2];
    EXPECT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        // SIGQUIT would otherwise leave a core file where the test runs.
        struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        body(pipeEnds[1]);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    TChildEnd end;
    char c;
    while (::read(pipeEnds[0], &c, 1) == 1)
        end.Said += c;
    ::close(pipeEnds[0]);
    EXPECT_EQ(::waitpid(child, &end.Status, 0), child);
    return end;
}

void Say(int out, char c)
{
    if (::write(out, &c, 1) != 1)
        ::_exit(9);
}

// Waits up to 20 s for the hold to note a signal.
bool NotedSoon()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (HeldSignal() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return HeldSignal() != 0;
}

struct SignalCase {
    const char* Name;
    int Signal;
};

class HeldSignalsTest : public testing::TestWithParam<SignalCase> {};

// The signal goes to the process while the thread that holds blocks it, so
// that the system hands it to another thread, one the program did not start
// (as the GL driver's): it still waits for the last hold, then ends the
// process as it would have.
TEST_P(HeldSignalsTest, WaitsForTheLastHoldWhicheverThreadTakesIt)
{
    const int signal = GetParam().Signal;
    const TChildEnd end = RunChild([signal](int out) {
        std::atomic<bool> stop{false};
        std::thread other([&] {
            while (!stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, signal);
        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        {
            THeldSignals outer;
            {
                THeldSignals inner;
                ::kill(::getpid(), signal);
                Say(out, NotedSoon() && HeldSignal() == signal ? 'n' : '-');
            }
            Say(out, 'i');  // alive after the inner hold
        }
        // The signal is this thread's to take only now it is unblocked.
        Say(out, 'o');
        stop = true;
        other.join();
        pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
        Say(out, 'e');  // not ended by the signal: wrong
    });
    EXPECT_EQ(end.Said.substr(0, 2), "ni") << end.Said;
    EXPECT_TRUE(WIFSIGNALED(end.Status) && WTERMSIG(end.Status) == signal) << "status " << end.Status;
    EXPECT_EQ(end.Said.find('e'), std::string::npos) << end.Said;
}

INSTANTIATE_TEST_SUITE_P(Signals, HeldSignalsTest,
                         testing::Values(SignalCase{"Interrupt", SIGINT}, SignalCase{"Terminate", SIGTERM},
                                         SignalCase{"Hangup", SIGHUP}, SignalCase{"Quit", SIGQUIT}),
                         [](const auto& info) { return std::string(info.param.Name); });

volatile sig_atomic_t HandledHangups = 0;

// A program's own handler is set aside while the hold lasts and runs once
// for the signal that waited; SIGXFSZ is ignored meanwhile.
TEST(HeldSignals, TheProgramsOwnHandlerComesBackAndRunsOnce)
{
    const TChildEnd end = RunChild([](int out) {
        struct sigaction own = {};
        own.sa_handler = [](int) { HandledHangups = HandledHangups + 1; };
        sigaction(SIGHUP, &own, nullptr);
        {
            THeldSignals held;
            struct sigaction during = {}, fileSize = {};
            sigaction(SIGHUP, nullptr, &during);
            sigaction(SIGXFSZ, nullptr, &fileSize);
            Say(out, during.sa_handler != own.sa_handler ? 'h' : '-');
            Say(out, fileSize.sa_handler == SIG_IGN ? 'x' : '-');
            ::kill(::getpid(), SIGHUP);
            ::kill(::getpid(), SIGHUP);
            Say(out, NotedSoon() && HandledHangups == 0 ? 'w' : '-');
        }
        struct sigaction after = {}, fileSize = {};
        sigaction(SIGHUP, nullptr, &after);
        sigaction(SIGXFSZ, nullptr, &fileSize);
        Say(out, after.sa_handler == own.sa_handler ? 'b' : '-');
        Say(out, fileSize.sa_handler == SIG_DFL ? 'd' : '-');
        Say(out, HandledHangups == 1 ? '1' : '-');
        Say(out, HeldSignal() == 0 ? '0' : '-');
    });
    EXPECT_EQ(end.Said, "hxwbd10");
    EXPECT_TRUE(WIFEXITED(end.Status) && WEXITSTATUS(end.Status) == 0) << "status " << end.Status;
}

}  // namespace
