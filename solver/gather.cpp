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
// drawn into (or, with workers, whether a worker has it).
struct TProbeBatch {
    std::vector<TTexelProbe> Probes;
    std::vector<TVector3> Colours;
    int Count = 0;
    int Slot = -1;
    bool Sent = false;
};

// One computation: the room it lights, what the caller asked for, the probe
// and the fast path it draws with (its workers, or its objects in this
// process), and where it stands.
struct TComputation {
    TComputation(TRoom& room, const TGatherOptions& options) : Room(room), Options(options) {}
    // The caller's framebuffer is bound again whatever happens.
    ~TComputation() { ReleaseProbeView(Probe); }

    TRoom& Room;
    const TGatherOptions& Options;
    double Start = SecondsNow();
    double LastReport = 0;
    TViewSize InitialView;
    TProbe Probe;
    TProbeWorkers OwnWorkers;
    // The caller's started workers, or the computation's own.
    TProbeWorkers& Workers = Options.StartedWorkers ? *Options.StartedWorkers : OwnWorkers;
    bool UseWorkers = false;
    TFastProbePtr Fast;
    TGatherResult Result;
    TGatherProgress Progress;
    std::vector<TProbeBatch> Batches;
    std::vector<TVector3> Received;  // colours from a worker, before they join their batch
    TPassSnapshot Snapshot;
    bool InPass = false;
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

// Tells the caller once per run of the program, not at every computation.
void NoticeOnce(const TComputation& c, bool& told, const std::string& text)
{
    if (!told && c.Options.Notice)
        c.Options.Notice(text);
    told = true;
}

// The worker processes start first: they make their contexts while this
// process builds the room. Workers the caller has started, or tried to
// start, are not started again.
void StartWorkers(TComputation& c)
{
    if (c.Options.Method != GatherMethod::Fast || c.Options.Workers.Count < 1 || c.Options.StartedWorkers)
        return;
    StartProbeWorkers(c.Workers, c.Options.Workers);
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

// The workers where they started and can render this room.
bool ChooseWorkers(TComputation& c)
{
    std::string why = c.Workers.StartFailure;
    // A room of many quads takes fewer views a batch.
    c.Workers.Settings.BatchSize = FastProbeViewsPerBatch(c.Room, c.Options.Workers.BatchSize);
    c.Workers.Settings.CountFragments = c.Options.CountFragments;
    if (!c.Workers.Processes.empty() && ShareRoom(c.Workers, c.Room, why)) {
        c.UseWorkers = true;
        c.Result.WorkersUsed = static_cast<int>(c.Workers.Processes.size());
        return true;
    }
    StopProbeWorkers(c.Workers);
    static bool told = false;
    if (!why.empty())
        NoticeOnce(c, told, "probe workers: " + why + "; rendering the probes in this process");
    return false;
}

// The fast path where the context can do it: in worker processes, else in
// this one; otherwise the reference path.
void ChooseProbePath(TComputation& c)
{
    c.Result.MethodUsed = GatherMethod::Reference;
    if (c.Options.Method != GatherMethod::Fast)
        return;
    c.Result.MethodUsed = GatherMethod::Fast;
    if (ChooseWorkers(c))
        return;
    std::string why;
    TFastProbeSettings settings;
    settings.CountFragments = c.Options.CountFragments;
    c.Fast = CreateFastProbe(c.Room, c.Probe, settings, why);
    if (c.Fast)
        return;
    c.Result.MethodUsed = GatherMethod::Reference;
    static bool told = false;
    NoticeOnce(c, told, "fast probe rendering " + why + "; using the one-by-one probe");
    ApplyProbeView(c.Probe);
}

int BatchSize(const TComputation& c)
{
    if (c.UseWorkers)
        return c.Workers.Settings.BatchSize;
    return c.Fast ? FastProbeBatchSize(*c.Fast) : ReferenceBatch;
}

void SetUpProbe(TComputation& c)
{
    SetProbeView(c.Probe, ProbeViewSize, ProbeViewSize, c.Room.Scale, c.Options.Seed);
    AllocProbePixels(c.Probe);
    BuildProbeWeights(c.Probe);
    c.Result.Seed = c.Probe.Seed;
    ChooseProbePath(c);
    // In this process two batches take turns; with workers, each may hold
    // as many as wait with it.
    const size_t batches = c.UseWorkers ? WorkerBatchesAhead * c.Workers.Processes.size() : 2;
    c.Batches.resize(batches);
    for (TProbeBatch& batch : c.Batches) {
        batch.Probes.resize(static_cast<size_t>(BatchSize(c)));
        batch.Colours.resize(static_cast<size_t>(BatchSize(c)));
    }
    c.Progress.ProbesTotal = GatherPasses * TexelsPerPass(c.Room);
}

// Hands the context to the caller's callback with its own view, and takes
// it back afterwards; false when the caller asks to stop.
bool Report(TComputation& c)
{
    c.Progress.Seconds = SecondsNow() - c.Start;
    c.LastReport = SecondsNow();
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

// Adds a batch's light to its texels.
void AddBatchLight(TComputation& c, const TProbeBatch& batch)
{
    for (int k = 0; k < batch.Count; ++k)
        AddProbeColour(c.Room, batch.Probes[static_cast<size_t>(k)], batch.Colours[static_cast<size_t>(k)]);
    c.Result.Probes += batch.Count;
    c.Progress.ProbesDone = c.Result.Probes;
    c.Progress.Quad = batch.Probes[static_cast<size_t>(batch.Count - 1)].Quad;
}

// A batch drawn in this process: read back and averaged on the fast path,
// then its light added to its texels.
void FinishBatch(TComputation& c, TProbeBatch& batch)
{
    if (c.Fast) {
        ReadFastProbes(*c.Fast, c.Probe, batch.Slot, batch.Count);
        AverageFastProbes(*c.Fast, c.Probe, batch.Slot, batch.Count, batch.Colours.data());
    }
    AddBatchLight(c, batch);
}

// The probes of a pass rendered in this process. Batch n + 1 is drawn
// before batch n is read back and averaged, so the GL renders one while the
// CPU works on the other. Returns false when the caller cancels.
bool RenderPassHere(TComputation& c)
{
    const int64_t perPass = TexelsPerPass(c.Room);
    TPassWalk walk;
    int64_t passDone = 0;
    TProbeBatch* pending = nullptr;
    for (int current = 0;; current ^= 1) {
        TProbeBatch& next = c.Batches[static_cast<size_t>(current)];
        next.Count = NextTexelProbes(c.Room, walk, c.Probe.Random, next.Probes.data(),
                                     static_cast<int>(next.Probes.size()));
        if (next.Count > 0)
            RenderBatch(c, next);
        if (pending) {
            FinishBatch(c, *pending);
            passDone += pending->Count;
            // The last batch of a pass is reported after the upload instead.
            if (Cancellable(c) && passDone < perPass && !Report(c))
                return false;
        }
        if (next.Count == 0)
            return true;
        pending = &next;
    }
}

// Walks the next batch of the pass and gives it to `worker`; false when the
// pass has no texels left.
bool SendNextBatch(TComputation& c, TPassWalk& walk, int worker)
{
    for (size_t id = 0; id < c.Batches.size(); ++id) {
        TProbeBatch& batch = c.Batches[id];
        if (batch.Sent)
            continue;
        batch.Count = NextTexelProbes(c.Room, walk, c.Probe.Random, batch.Probes.data(),
                                      static_cast<int>(batch.Probes.size()));
        if (batch.Count == 0)
            return false;
        SendProbes(c.Workers, worker, static_cast<uint32_t>(id), batch.Probes.data(), batch.Count);
        batch.Sent = true;
        return true;
    }
    return false;
}

// The probes of a pass rendered by the workers: each worker that can take a
// batch gets the next one the walk gives, and the colours come back in
// whatever order the workers finish. Returns false when the caller cancels.
bool RenderPassInWorkers(TComputation& c)
{
    const int64_t perPass = TexelsPerPass(c.Room);
    TPassWalk walk;
    bool walked = false;
    int64_t passDone = 0;
    for (;;) {
        for (int worker = IdleWorker(c.Workers); !walked && worker >= 0; worker = IdleWorker(c.Workers))
            walked = !SendNextBatch(c, walk, worker);
        if (BatchesInFlight(c.Workers) == 0)
            return true;
        TProbeBatch& batch = c.Batches[ReceiveColours(c.Workers, c.Received)];
        batch.Colours.swap(c.Received);
        batch.Sent = false;
        AddBatchLight(c, batch);
        passDone += batch.Count;
        // The last batch of a pass is reported after the upload instead.
        const bool due = SecondsNow() - c.LastReport >= c.Options.ReportInterval;
        if (Cancellable(c) && passDone < perPass && due && !Report(c))
            return false;
    }
}

// One pass over every texel, then the upload of the lightmaps (and their
// copies to the workers).
void RunPass(TComputation& c, int pass)
{
    c.Progress.Pass = pass;
    TakeSnapshot(c.Room, c.Snapshot);
    c.InPass = true;
    const bool completed = c.UseWorkers ? RenderPassInWorkers(c) : RenderPassHere(c);
    c.InPass = false;
    if (completed) {
        c.Result.PassesDone = pass;
    } else {
        c.Cancelled = true;
        RestoreSnapshot(c.Room, c.Snapshot);
    }
    UploadLightmaps(c.Room, c.Probe.Times);
    if (c.Fast)
        TakeFastProbeLightmaps(*c.Fast, c.Probe, c.Room);
    if (c.UseWorkers && completed && pass < GatherPasses)
        ShareLightmaps(c.Workers, c.Room);
    if (!c.Cancelled && Cancellable(c) && !Report(c) && pass < GatherPasses)
        c.Cancelled = true;
}

// The figures of the work done, wherever it was done.
void GatherFigures(TComputation& c)
{
    c.Result.Times = c.Probe.Times;
    if (c.Fast)
        c.Result.Fragments = FastProbeFragments(*c.Fast);
    if (!c.UseWorkers)
        return;
    c.Result.WorkerPeakKilobytes = c.Workers.PeakKilobytes;
    const TWorkerFigures figures = WorkerFigures(c.Workers);
    c.Result.Times.Drawing += figures.Times.Drawing;
    c.Result.Times.Reading += figures.Times.Reading;
    c.Result.Times.Averaging += figures.Times.Averaging;
    c.Result.Fragments = figures.Fragments;
}

}  // namespace

TGatherResult CreateLightmaps(TRoom& room, const TGatherOptions& options)
{
    TComputation c(room, options);
    // The worker processes, which make their contexts meanwhile.
    StartWorkers(c);
    // The room afresh from the scene folder: black lightmaps.
    BuildTheRoom(c);
    // The probe's view, weights and generator; the fast path if it can run.
    SetUpProbe(c);
    // The passes, until all have run or the caller cancels.
    try {
        for (int pass = 1; pass <= GatherPasses && !c.Cancelled; ++pass)
            RunPass(c, pass);
    } catch (...) {
        // A pass cut short leaves the light of the passes completed.
        if (c.InPass) {
            RestoreSnapshot(c.Room, c.Snapshot);
            UploadLightmaps(c.Room, c.Probe.Times);
        }
        TViewSize view = MainViewSize(c);
        SetMainView(c.Probe, view.Width, view.Height);
        throw;
    }
    StopProbeWorkers(c.Workers);
    GatherFigures(c);
    // The caller's view again.
    TViewSize view = MainViewSize(c);
    SetMainView(c.Probe, view.Width, view.Height);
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
