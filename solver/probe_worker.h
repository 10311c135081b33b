// What a probe worker process runs (solver/probe_workers.h starts them):
// this program, started again by the gathering with a hidden command line,
//
//     PROGRAM --probe-worker FD PARENT_PID
//
// makes its own headless context at once, then answers the messages of its
// socket FD (solver/worker_protocol.h): builds the room's textures and the
// fast path for it (views in layers, lightmaps through nearest copies, one
// batch at a time), takes the lightmaps after every pass, renders and
// averages each batch and sends its colours back. It ends when the socket
// closes, and with its parent: the kernel kills it when the parent dies. A
// failure is sent to the parent as text before the worker ends.
//
// Every program that bakes (radiosity, the test programs, the benchmark)
// hands this command line to RunProbeWorker before anything else.
#pragma once

// The hidden command line's first argument.
constexpr const char* ProbeWorkerArgument = "--probe-worker";

// Whether this command line starts a worker, and the worker's whole life:
// returns its exit status.
bool IsProbeWorkerCommand(int argc, const char* const* argv);
int RunProbeWorker(int argc, const char* const* argv);
