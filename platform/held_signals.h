// The signals a user sends to stop a program (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) held off while something must not be cut short: a set of files
// taking their names (platform/atomic_file.h), a bake that cleans up before
// it ends.
//
// The hold is a handler of the whole process, not a thread's signal mask: the
// system hands a signal sent to the process to any thread that does not block
// it, and threads the program does not start itself (the GL driver's, FLTK's,
// MPI's) keep whatever mask they were born with. A mask set on one thread
// would leave those open, and the signal would end the process there; a
// handler catches it whichever thread takes it.
//
// While at least one THeldSignals lives, such a signal is only noted. When the
// last one ends, the dispositions in force before come back and the first
// signal noted is sent again to the process, to take the effect it would have
// had (the default ends the process; a program's own handler runs). A file
// size limit met meanwhile (SIGXFSZ) does not end the process either: the
// write that meets it fails with "File too large", as on a full disk.
#pragma once

#include <signal.h>

#include <stdexcept>

class THeldSignals {
public:
    THeldSignals();
    ~THeldSignals();
    THeldSignals(const THeldSignals&) = delete;
    THeldSignals& operator=(const THeldSignals&) = delete;
};

// The first stopping signal noted since the outermost hold began; 0 if none
// (or no hold is in force).
int HeldSignal();

// What a long piece of work under a hold raises where it notices that a
// stopping signal came, to end early and tidy up (the signal then takes its
// effect when the hold ends).
struct EStopSignal : std::runtime_error {
    explicit EStopSignal(int signal);
    int Signal;
};

// Raises EStopSignal when HeldSignal() is not 0.
void StopIfSignalled();

// The signals held: SIGINT, SIGTERM, SIGHUP, SIGQUIT.
inline constexpr int HeldSignalNumbers[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
