#include "solver/gather.h"

#include "platform/clock.h"
#include "platform/gl.h"
#include "solver/fast_probe.h"
#include "solver/texel_walk.h"

#include <cstring>

namespace {

// Probes between two progress calls of the reference path (about 50 ms here).
constexpr int ReferenceBatch = 256;

void UploadLightmaps(TRoom& room, TProbeTimes& times)
{
    double start = SecondsNow();
    for (TTextureImage& lightmap : room.Lightmaps)
        UploadTexture(lightmap);
    times.Uploading += SecondsNow() - start;
}

// The lightmaps' pixels at the start of a pass, to go back to on a cancel.
struct TPassSnapshot {
    std::vector<std::vector<uint8_t>> Pixels;
};

void TakeSnapshot(const TRoom& room, TPassSnapshot& snapshot)
{
    snapshot.Pixels.resize(room.Lightmaps.size());
    for (size_t i = 0; i < room.Lightmaps.size(); ++i) {
        const TTextureImage& image = room.Lightmaps[i];
        snapshot.Pixels[i].clear();
        if (LightmapGathered(room, static_cast<int>(i))) {
            const uint8_t* pixels = image.Pixels.get();
            snapshot.Pixels[i].assign(pixels, pixels + static_cast<size_t>(image.Width) * image.Height * 4);
        }
    }
}

void RestoreSnapshot(TRoom& room, const TPassSnapshot& snapshot)
{
    for (size_t i = 0; i < snapshot.Pixels.size(); ++i)
        if (LightmapGathered(room, static_cast<int>(i)) && !snapshot.Pixels[i].empty())
            std::memcpy(room.Lightmaps[i].Pixels.get(), snapshot.Pixels[i].data(), snapshot.Pixels[i].size());
}

// A batch of probes with their colours, and the fast path's slot it was
// drawn into.
struct TProbeBatch {
    std::vector<TTexelProbe> Probes;
    std::vector<TVector3> Colours;
    int Count = 0;
    int Slot = -1;
};

// One computation: the room it lights, what the caller asked for, the probe
// and the fast path it draws with, and where it stands.
struct TComputation {
    TComputation(TRoom& room, const TGatherOptions& options) : Room(room), Options(options) {}
    // The caller's framebuffer is bound again whatever happens.
    ~TComputation() { ReleaseProbeView(Probe); }

    TRoom& Room;
    const TGatherOptions& Options;
    double Start = SecondsNow();
    TViewSize InitialView;
    TProbe Probe;
    TFastProbePtr Fast;
    TGatherResult Result;
    TGatherProgress Progress;
    TProbeBatch Batches[2];
    TPassSnapshot Snapshot;
    bool Cancelled = false;
};

TViewSize MainViewSize(const TComputation& c)
{
    return c.Options.MainViewSize ? c.Options.MainViewSize() : c.InitialView;
}

bool Cancellable(const TComputation& c)
{
    return static_cast<bool>(c.Options.Progress);
}

void BuildTheRoom(TComputation& c)
{
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    c.InitialView = {viewport[2], viewport[3]};
    BuildRoom(c.Room, c.Options.SceneFolder);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_CULL_FACE);
    c.Result.SkippedLightmaps = LightmapsWithoutPixels(c.Room);
}

// The fast path where the context can do it; otherwise the reference path,
// said once per run of the program, not at every computation.
void ChooseProbePath(TComputation& c)
{
    c.Result.MethodUsed = GatherMethod::Reference;
    if (c.Options.Method != GatherMethod::Fast)
        return;
    std::string why;
    c.Fast = CreateFastProbe(c.Room, c.Probe, why);
    if (c.Fast) {
        c.Result.MethodUsed = GatherMethod::Fast;
        return;
    }
    static bool told = false;
    if (!told && c.Options.Notice)
        c.Options.Notice("fast probe rendering " + why + "; using the one-by-one probe");
    told = true;
    ApplyProbeView(c.Probe);
}

void SetUpProbe(TComputation& c)
{
    SetProbeView(c.Probe, ProbeViewSize, ProbeViewSize, c.Room.Scale, c.Options.Seed);
    AllocProbePixels(c.Probe);
    BuildProbeWeights(c.Probe);
    c.Result.Seed = c.Probe.Seed;
    ChooseProbePath(c);
    const int batchSize = c.Fast ? FastProbeBatchSize() : ReferenceBatch;
    for (TProbeBatch& batch : c.Batches) {
        batch.Probes.resize(static_cast<size_t>(batchSize));
        batch.Colours.resize(static_cast<size_t>(batchSize));
    }
    c.Progress.ProbesTotal = GatherPasses * TexelsPerPass(c.Room);
}

// Hands the context to the caller's callback with its own view, and takes
// it back afterwards; false when the caller asks to stop.
bool Report(TComputation& c)
{
    c.Progress.Seconds = SecondsNow() - c.Start;
    TViewSize view = MainViewSize(c);
    SetMainView(c.Probe, view.Width, view.Height);
    bool goOn = c.Options.Progress(c.Progress);
    ApplyProbeView(c.Probe);
    return goOn;
}

// Starts rendering the batch: the fast path draws it and returns at once;
// the reference path renders and averages it probe by probe.
void RenderBatch(TComputation& c, TProbeBatch& batch)
{
    if (c.Fast) {
        batch.Slot = PrepareFastProbes(*c.Fast, c.Probe, c.Room, batch.Probes.data(), batch.Count);
        DrawFastProbes(*c.Fast, c.Probe, c.Room, batch.Slot, batch.Count);
        return;
    }
    for (int k = 0; k < batch.Count; ++k) {
        const TTexelProbe& probe = batch.Probes[static_cast<size_t>(k)];
        batch.Colours[static_cast<size_t>(k)] = RenderProbe(
            c.Probe, c.Room, probe.Centre, c.Room.Quads[static_cast<size_t>(probe.Quad)].Normal, probe.Up);
    }
}

// Adds a rendered batch's light to its texels.
void FinishBatch(TComputation& c, TProbeBatch& batch)
{
    if (c.Fast) {
        ReadFastProbes(*c.Fast, c.Probe, batch.Slot, batch.Count);
        AverageFastProbes(*c.Fast, c.Probe, batch.Slot, batch.Count, batch.Colours.data());
    }
    for (int k = 0; k < batch.Count; ++k)
        AddProbeColour(c.Room, batch.Probes[static_cast<size_t>(k)], batch.Colours[static_cast<size_t>(k)]);
    c.Result.Probes += batch.Count;
    c.Progress.ProbesDone = c.Result.Probes;
    c.Progress.Quad = batch.Probes[static_cast<size_t>(batch.Count - 1)].Quad;
}

// One pass over every texel. Batch n + 1 is drawn before batch n is read
// back and averaged, so the GL renders one while the CPU works on the other.
void RunPass(TComputation& c, int pass)
{
    c.Progress.Pass = pass;
    if (Cancellable(c))
        TakeSnapshot(c.Room, c.Snapshot);
    const int64_t perPass = TexelsPerPass(c.Room);
    TPassWalk walk;
    int64_t passDone = 0;
    TProbeBatch* pending = nullptr;
    for (int current = 0;; current ^= 1) {
        TProbeBatch& next = c.Batches[current];
        next.Count = NextTexelProbes(c.Room, walk, c.Probe.Random, next.Probes.data(),
                                     static_cast<int>(next.Probes.size()));
        if (next.Count > 0)
            RenderBatch(c, next);
        if (pending) {
            FinishBatch(c, *pending);
            passDone += pending->Count;
            // The last batch of a pass is reported after the upload instead.
            if (Cancellable(c) && passDone < perPass && !Report(c)) {
                c.Cancelled = true;
                break;
            }
        }
        if (next.Count == 0)
            break;
        pending = &next;
    }
    if (c.Cancelled)
        RestoreSnapshot(c.Room, c.Snapshot);
    else
        c.Result.PassesDone = pass;
    UploadLightmaps(c.Room, c.Probe.Times);
    if (!c.Cancelled && Cancellable(c) && !Report(c) && pass < GatherPasses)
        c.Cancelled = true;
}

}  // namespace

TGatherResult CreateLightmaps(TRoom& room, const TGatherOptions& options)
{
    TComputation c(room, options);
    // The room afresh from the scene folder: black lightmaps.
    BuildTheRoom(c);
    // The probe's view, weights and generator; the fast path if it can run.
    SetUpProbe(c);
    // The passes, until all have run or the caller cancels.
    for (int pass = 1; pass <= GatherPasses && !c.Cancelled; ++pass)
        RunPass(c, pass);
    // The caller's view again.
    TViewSize view = MainViewSize(c);
    SetMainView(c.Probe, view.Width, view.Height);
    c.Result.Times = c.Probe.Times;
    c.Result.Completed = !c.Cancelled;
    c.Result.Seconds = SecondsNow() - c.Start;
    return c.Result;
}

void GatherPass(TRoom& room, TProbe& probe)
{
    TPassWalk walk;
    TTexelProbe texel;
    while (NextTexelProbes(room, walk, probe.Random, &texel, 1) == 1)
        AddProbeColour(room, texel,
                       RenderProbe(probe, room, texel.Centre, room.Quads[static_cast<size_t>(texel.Quad)].Normal,
                                   texel.Up));
    for (TTextureImage& lightmap : room.Lightmaps)
        UploadTexture(lightmap);
}
