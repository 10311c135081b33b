#include "platform/threads.h"

#include "platform/fpmode.h"
#include "platform/held_signals.h"

#include <pthread.h>
#include <signal.h>

namespace {

// The stopping signals blocked on the calling thread while it lives, the
// mask before given back even when the thread cannot be started.
struct TBlockedForCreation {
    TBlockedForCreation()
    {
        sigset_t stopping;
        sigemptyset(&stopping);
        for (int signal : HeldSignalNumbers)
            sigaddset(&stopping, signal);
        pthread_sigmask(SIG_BLOCK, &stopping, &Before);
    }
    ~TBlockedForCreation() { pthread_sigmask(SIG_SETMASK, &Before, nullptr); }
    sigset_t Before;
};

}  // namespace

std::thread StartThread(std::function<void()> work)
{
    // A new thread inherits its creator's mask.
    TBlockedForCreation blocked;
    return std::thread([work = std::move(work)] {
        SetFloatingPointMode();
        work();
    });
}
