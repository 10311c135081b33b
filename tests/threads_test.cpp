// Threads started by the program: each with the floating-point mode and the
// signal mask set in one place, whatever its creator had.
#include "platform/threads.h"

#include "platform/fpmode.h"

#include <gtest/gtest.h>

#include <fpu_control.h>
#include <signal.h>
#include <xmmintrin.h>

#include <cfenv>

namespace {

struct TThreadState {
    fpu_control_t ControlWord = 0;
    unsigned Csr = 0;
    sigset_t Mask;
};

TThreadState StateHere()
{
    TThreadState state;
    _FPU_GETCW(state.ControlWord);
    state.Csr = _mm_getcsr();
    pthread_sigmask(SIG_SETMASK, nullptr, &state.Mask);
    return state;
}

TEST(StartThread, SetsTheModeAndMaskWhateverTheCreatorHas)
{
    SetFloatingPointMode();
    const TThreadState program = StateHere();
    // A creator with another rounding and nothing blocked.
    std::fesetround(FE_UPWARD);
    sigset_t none;
    sigemptyset(&none);
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, &none, &before);
    const TThreadState creator = StateHere();

    TThreadState started;
    StartThread([&] { started = StateHere(); }).join();
    const TThreadState creatorAfter = StateHere();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    SetFloatingPointMode();

    EXPECT_EQ(started.ControlWord, program.ControlWord);
    EXPECT_EQ(started.Csr, program.Csr);
    EXPECT_NE(creator.Csr, program.Csr);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        EXPECT_EQ(sigismember(&started.Mask, signal), 1) << signal;
        EXPECT_EQ(sigismember(&creatorAfter.Mask, signal), 0) << signal;
    }
    // Other signals (a crash's) stay open to the thread.
    EXPECT_EQ(sigismember(&started.Mask, SIGSEGV), 0);
}

}  // namespace
