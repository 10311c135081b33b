// Worker processes that render the fast path's probe views, so that every
// core of the machine rasterises.
//
// The GL here (Mesa's llvmpipe) rasterises all the views of a batch drawn
// into layers on one thread; two processes, each with its own headless
// context and one raster thread (LP_NUM_THREADS=0: it rasterises on the
// thread that draws), keep two cores busy (two contexts in one process did
// less well). A worker is this same program started again with a
// hidden command line (solver/probe_worker.h), talking to the gathering over
// a socket (solver/worker_protocol.h):
//
//   parent (the gathering)                    worker
//   StartProbeWorkers: spawns them     ->     makes its headless context
//   ShareRoom: the room, its textures  ->     builds the room's textures and
//                                              the fast path (layered views,
//                                              nearest lightmap copies)
//                                       <-     Ready (or Failure: why)
//   each pass: ShareLightmaps          ->     takes the new lightmaps
//   SendProbes: a batch               ->     renders and averages it
//   ReceiveColours                     <-     the batch's colours
//   StopProbeWorkers: closes sockets   ->     sees the end and exits
//
// The parent walks the texels and draws every roll itself, exactly as with
// no workers, so the results do not depend on how many workers there are or
// which renders what. A worker ends with its parent: the kernel kills it when
// the thread that started it ends (PR_SET_PDEATHSIG; the gathering runs on
// the program's main thread), and it exits when its socket closes.
// Every wait of the parent has a time limit; a worker that dies, fails or
// stops answering makes the next call throw TWorkerError naming it.
#pragma once

#include "scene/room.h"
#include "solver/probe.h"
#include "solver/probe_worker.h"
#include "solver/worker_protocol.h"

#include <sys/types.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Batches waiting with each worker at most: the next one is there when it
// finishes one.
constexpr int WorkerBatchesAhead = 2;

struct TProbeWorkerSettings {
    int Count = 2;        // worker processes, one a core here; 0: none
    std::string Program;  // the program to start; "" = this program
    int BatchSize = 256;  // probe views a batch (fewer in a room of many quads)
    bool CountFragments = false;
};

struct TWorkerError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TWorkerProcess {
    pid_t Pid = -1;
    int Socket = -1;
    std::vector<uint32_t> Pending;  // batches sent, not yet answered
    std::vector<int> PendingCounts;
    TWorkerFigures Figures;
};

// The running workers of one computation. Stops them when it goes.
struct TProbeWorkers {
    TProbeWorkers() = default;
    TProbeWorkers(const TProbeWorkers&) = delete;
    TProbeWorkers& operator=(const TProbeWorkers&) = delete;
    ~TProbeWorkers();

    TProbeWorkerSettings Settings;
    std::vector<TWorkerProcess> Processes;
    // Why the last StartProbeWorkers started none; "" when it did.
    std::string StartFailure;
    // Of the processes that have ended: their figures, summed, and their
    // peak resident memory (the kernel's count), summed.
    TWorkerFigures Ended;
    int64_t PeakKilobytes = 0;
};

// Spawns the processes (nothing of the GL is touched here). False, with
// workers.StartFailure set, when one cannot be started; those started are
// stopped again.
bool StartProbeWorkers(TProbeWorkers& workers, const TProbeWorkerSettings& settings);
// Sends the room as BuildRoom left it, its textures read back from the
// current context, and waits until every worker can render it. False, with
// `why` set, when one cannot (too old a GL, no EGL, a worker that ended).
bool ShareRoom(TProbeWorkers& workers, const TRoom& room, std::string& why);
// Sends every lightmap texture as now uploaded. Leaves the 2D texture
// binding of the active unit as it found it.
void ShareLightmaps(TProbeWorkers& workers, const TRoom& room);
// A worker that can take another batch now (fewer than WorkerBatchesAhead
// waiting with it), or -1.
int IdleWorker(const TProbeWorkers& workers);
void SendProbes(TProbeWorkers& workers, int worker, uint32_t batch, const TTexelProbe* probes, int count);
// Batches sent and not yet answered, over all workers.
int BatchesInFlight(const TProbeWorkers& workers);
// Waits for the next batch any worker finishes: returns its number and puts
// its colours (as many as it had probes) into `colours`.
uint32_t ReceiveColours(TProbeWorkers& workers, std::vector<TVector3>& colours);
// The figures of all workers, those running and those ended, summed.
TWorkerFigures WorkerFigures(const TProbeWorkers& workers);
// Closes the sockets (a worker exits when it sees that), waits for the
// processes, and kills any that has not ended within a second.
void StopProbeWorkers(TProbeWorkers& workers);
