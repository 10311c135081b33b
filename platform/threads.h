// Every thread the program starts is started here, so that each runs with
// what the program's arithmetic and its way of stopping rest on, set in one
// place: the floating-point mode (platform/fpmode.h: a thread of another
// rounding would change the light's bytes), and a signal mask that leaves
// the stopping signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) to the thread that
// runs main, so that a drawing thread's calls are never cut short by one.
#pragma once

#include <functional>
#include <thread>

// Starts `work` on a new thread. The mask is in force from the thread's
// first instruction (it is set around its creation); the caller's own mask
// is as it was when this returns.
std::thread StartThread(std::function<void()> work);
