#include "platform/held_signals.h"

#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

namespace {

// Signal dispositions belong to the process, so the hold's state does too:
// the handler can reach nothing else. One record, guarded by its mutex (the
// handler only writes the noted signal, which is atomic).
struct THoldState {
    std::mutex Mutex;
    int Holders = 0;
    struct sigaction Before[std::size(HeldSignalNumbers)] = {};
    struct sigaction FileSizeBefore = {};
    volatile sig_atomic_t Noted = 0;
};

THoldState& Hold()
{
    static THoldState state;
    return state;
}

void NoteSignal(int signal)
{
    THoldState& hold = Hold();
    if (hold.Noted == 0)
        hold.Noted = signal;
}

}  // namespace

THeldSignals::THeldSignals()
{
    THoldState& hold = Hold();
    std::lock_guard<std::mutex> lock(hold.Mutex);
    if (hold.Holders++ > 0)
        return;
    hold.Noted = 0;
    struct sigaction note = {};
    note.sa_handler = NoteSignal;
    // Calls under way in other threads go on rather than fail with EINTR.
    note.sa_flags = SA_RESTART;
    sigfillset(&note.sa_mask);
    for (size_t i = 0; i < std::size(HeldSignalNumbers); ++i)
        sigaction(HeldSignalNumbers[i], &note, &hold.Before[i]);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &hold.FileSizeBefore);
}

THeldSignals::~THeldSignals()
{
    THoldState& hold = Hold();
    std::lock_guard<std::mutex> lock(hold.Mutex);
    if (--hold.Holders > 0)
        return;
    for (size_t i = 0; i < std::size(HeldSignalNumbers); ++i)
        sigaction(HeldSignalNumbers[i], &hold.Before[i], nullptr);
    sigaction(SIGXFSZ, &hold.FileSizeBefore, nullptr);
    const int noted = hold.Noted;
    hold.Noted = 0;
    // To the process, not this thread: this thread may block the signal.
    if (noted != 0)
        ::kill(::getpid(), noted);
}

int HeldSignal()
{
    return Hold().Noted;
}

EStopSignal::EStopSignal(int signal)
    : std::runtime_error("stopped by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")"),
      Signal(signal)
{
}

void StopIfSignalled()
{
    if (const int signal = HeldSignal())
        throw EStopSignal(signal);
}
