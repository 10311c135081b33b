// Live light: the room's light computed in the background while lamps move,
// on CPU data only (solver/light_passes.h), so a window keeps drawing frames
// meanwhile. Each request runs a first light (lightmaps of a quarter of
// their size per side, at least 2 x 2, all eight passes) and then the full
// light, whose last pass is byte for byte what `radiosity bake` writes for
// the same room, lamp places and seed. A new request cancels the running
// one, which stops within the batch it is drawing.
//
// The window only starts, cancels and polls:
//
//     TLiveLight live;                                   // one for the window's life
//     // on a lamp move (PlaceLamp, scene/lamp_place.h):
//     TLiveRequest request;
//     request.Room = CopyRoomData(room);                 // lamps where they now are
//     request.Seed = seed;
//     live.Start(std::move(request));
//     // on every frame:
//     if (std::optional<TLiveLightmaps> light = live.TakeLightmaps())
//         UploadEach(light->Lightmaps);                  // any size: drawn over the quads
//     ShowProgress(live.State());
//
// Nothing here touches the GL or the window; TLiveLight's own thread does
// the work and the calls may come from any one thread.
#pragma once

#include "scene/room.h"
#include "solver/light_passes.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct TLiveRequest {
    // The room as built (CopyRoomData): quads, lamps where they now are,
    // the surfaces' pictures, every lightmap holding its start light.
    TRoom Room;
    uint32_t Seed = 0;
    int Threads = 0;         // 0: the usable cores
    bool FirstLight = true;  // the quarter-size run before the full one
};

enum class TLiveStage { Idle, FirstLight, FullLight, Done, Cancelled, Failed };

// Where the computation of the latest request stands.
struct TLiveState {
    uint64_t Request = 0;  // the latest Start's number (from 1), 0 before any
    TLiveStage Stage = TLiveStage::Idle;
    int PassesDone = 0;    // of the stage running (or of the full light, once Done)
    double StageShare = 0; // of the stage running, 0 .. 1
    // Probes drawn for the request, all stages, counted at the end of each
    // batch (also of a batch that ends after a cancel).
    int64_t ProbesDrawn = 0;
    std::string Failure;   // Failed: why
};

// One lightmap's pixels: RGBA bytes, row 0 first, as TTextureImage holds them.
struct TLightmapPixels {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Rgba;  // empty for a lightmap the gathering leaves out
};

// The lightmaps after a completed pass.
struct TLiveLightmaps {
    uint64_t Request = 0;
    TLiveStage Stage = TLiveStage::FirstLight;  // FirstLight or FullLight
    int Pass = 0;                               // 1 .. GatherPasses
    bool Complete = false;  // the full light's last pass: the bake's bytes
    double Seconds = 0;     // since the request was started
    std::vector<TLightmapPixels> Lightmaps;  // one per quad
};

// The size of a lightmap of `size` texels a side in the first light: a
// quarter, at least 2 (a lightmap of fewer keeps its size). An atlas's pages
// (powers of two of at least 16) are a quarter exactly.
constexpr int32_t FirstLightDivisor = 4;
int32_t FirstLightSize(int32_t size);

// The room of the first light: its lightmaps shrunk to FirstLightSize each
// way, each texel the start light of the texel of the full lightmap under
// its centre.
TRoom FirstLightRoom(const TRoom& room);

class TLiveLight {
public:
    TLiveLight();
    // Cancels what runs and waits for the thread.
    ~TLiveLight();
    TLiveLight(const TLiveLight&) = delete;
    TLiveLight& operator=(const TLiveLight&) = delete;

    // Starts a computation for the request, cancelling the one running (a
    // request not yet begun is dropped). Returns its number.
    uint64_t Start(TLiveRequest request);
    // Stops what runs (within its batch) and drops what waits.
    void Cancel();
    // The lightmaps of the latest pass completed since the last call, if
    // any; lightmaps of earlier passes not taken in time are dropped.
    std::optional<TLiveLightmaps> TakeLightmaps();
    TLiveState State() const;
    // Waits until nothing runs or waits (the latest request Done, Cancelled
    // or Failed, and the thread idle) or `seconds` have passed; true when
    // nothing does.
    bool WaitUntilEnded(double seconds) const;

private:
    void Run();
    void Compute(TLiveRequest& request, uint64_t number);
    bool StillWanted(uint64_t number) const;

    mutable std::mutex Mutex;
    mutable std::condition_variable Changed;
    std::optional<TLiveRequest> Pending;
    uint64_t Latest = 0;  // the latest Start's number; a computation of an older one stops
    bool Stopping = false;
    bool Busy = false;  // the thread is computing
    TLiveState Current;
    std::optional<TLiveLightmaps> Ready;
    std::thread Worker;
};
