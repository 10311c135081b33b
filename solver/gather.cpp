#include "solver/gather.h"

#include "image/texture_image.h"
#include "platform/clock.h"
#include "platform/gl.h"
#include "platform/random.h"
#include "scene/room.h"
#include "solver/fast_probe.h"
#include "solver/probe.h"

#include <cmath>
#include <cstring>

namespace {

using Ext = long double;

// Probes between two progress calls of the reference path (about 50 ms here).
constexpr int ReferenceBatch = 256;

void SetUpQuad(TPassWalk& walk)
{
    const TRoomQuad& quad = RoomQuads[walk.Quad];
    const TTextureImage& lightmap = Lightmaps[walk.Quad];
    TVector3 edgeU = VectorSub(quad.Corners[1], quad.Corners[0]);
    TVector3 edgeV = VectorSub(quad.Corners[3], quad.Corners[0]);
    walk.StepU = static_cast<float>(Ext(VectorLength(edgeU)) / ImageWidth(lightmap));
    walk.StepV = static_cast<float>(Ext(VectorLength(edgeV)) / ImageHeight(lightmap));
    walk.DirectionU = VectorNormalize(edgeU);
    walk.DirectionV = VectorNormalize(edgeV);
    walk.FirstCentre = VectorAdd(quad.Corners[0], VectorAdd(VectorScale(walk.DirectionU, walk.StepU / 2),
                                                             VectorScale(walk.DirectionV, walk.StepV / 2)));
    walk.QuadReady = true;
}

bool IsZero(const TVector3& v)
{
    return v.x == 0 && v.y == 0 && v.z == 0;
}

// A roll reference perpendicular to the normal in a random direction. A zero
// result (the random vector zero or parallel to the normal) gives the view no
// roll at all, so a fresh triple is drawn until it is not zero.
TVector3 RandomUp(const TVector3& normal)
{
    for (;;) {
        int r1 = RandomInt(255);
        int r2 = RandomInt(255);
        int r3 = RandomInt(255);
        TVector3 m = VectorNormalize(MakeVector(static_cast<float>(127 - r1), static_cast<float>(127 - r2),
                                                static_cast<float>(127 - r3)));
        TVector3 up = VectorCross(normal, m);
        if (!IsZero(up))
            return up;
    }
}

void UploadLightmaps(TGatherTimes& times)
{
    double start = SecondsNow();
    for (int k = 0; k < RoomQuadCount; ++k)
        UploadTexture(Lightmaps[k]);
    times.Uploading += SecondsNow() - start;
}

// The lightmaps' pixels at the start of a pass, to go back to on a cancel.
struct TPassSnapshot {
    std::vector<uint8_t> Pixels[RoomQuadCount];
};

void TakeSnapshot(TPassSnapshot& snapshot)
{
    for (int i = 0; i < RoomQuadCount; ++i) {
        const TTextureImage& image = Lightmaps[i];
        snapshot.Pixels[i].clear();
        if (LightmapGathered(i)) {
            const uint8_t* pixels = image.Pixels.get();
            snapshot.Pixels[i].assign(pixels, pixels + static_cast<size_t>(image.Width) * image.Height * 4);
        }
    }
}

void RestoreSnapshot(const TPassSnapshot& snapshot)
{
    for (int i = 0; i < RoomQuadCount; ++i)
        if (LightmapGathered(i) && !snapshot.Pixels[i].empty())
            std::memcpy(Lightmaps[i].Pixels.get(), snapshot.Pixels[i].data(), snapshot.Pixels[i].size());
}

// A batch of probes with their colours, and the target it was drawn into.
struct TProbeBatch {
    std::vector<TTexelProbe> Probes;
    std::vector<TVector3> Colours;
    int Count = 0;
    int Slot = -1;
};

void RenderReferenceBatch(TProbeBatch& batch)
{
    for (int k = 0; k < batch.Count; ++k) {
        const TTexelProbe& probe = batch.Probes[k];
        batch.Colours[k] = RenderProbe(probe.Centre, RoomQuads[probe.Quad].Normal, probe.Up);
    }
}

TViewSize MainViewSize(const TGatherOptions& options, const TViewSize& initial)
{
    return options.MainViewSize ? options.MainViewSize() : initial;
}

}  // namespace

bool LightmapGathered(int i)
{
    const TTextureImage& image = Lightmaps[i];
    return image.Pixels && ImageWidth(image) > 0 && ImageHeight(image) > 0;
}

int64_t TexelsPerPass()
{
    int64_t texels = 0;
    for (int i = 0; i < RoomQuadCount; ++i)
        if (LightmapGathered(i))
            texels += static_cast<int64_t>(ImageWidth(Lightmaps[i])) * ImageHeight(Lightmaps[i]);
    return texels;
}

int NextTexelProbes(TPassWalk& walk, TTexelProbe* probes, int count)
{
    int filled = 0;
    while (filled < count && walk.Quad < RoomQuadCount) {
        if (!LightmapGathered(walk.Quad)) {
            ++walk.Quad;
            continue;
        }
        if (!walk.QuadReady)
            SetUpQuad(walk);
        const TTextureImage& lightmap = Lightmaps[walk.Quad];
        const TVector3& normal = RoomQuads[walk.Quad].Normal;

        TTexelProbe& probe = probes[filled++];
        probe.Quad = walk.Quad;
        probe.Column = walk.Column;
        probe.Row = walk.Row;
        probe.Up = RandomUp(normal);
        float u = static_cast<float>(Ext(walk.Column) * walk.StepU);
        float v = static_cast<float>(Ext(walk.Row) * walk.StepV);
        probe.Centre = VectorAdd(walk.FirstCentre,
                                 VectorAdd(VectorScale(walk.DirectionU, u), VectorScale(walk.DirectionV, v)));

        // Columns outer, rows inner.
        if (++walk.Row >= ImageHeight(lightmap)) {
            walk.Row = 0;
            if (++walk.Column >= ImageWidth(lightmap)) {
                walk.Column = 0;
                ++walk.Quad;
                walk.QuadReady = false;
            }
        }
    }
    return filled;
}

void AddProbeColour(const TTexelProbe& probe, const TVector3& colour)
{
    // The probe's averages stay below 0.7, so these fit a byte (0..176).
    auto level = [](float c) { return static_cast<uint8_t>(std::lrint(255.0L * c)); };
    AddTexelColor(Lightmaps[probe.Quad], probe.Column, probe.Row, level(colour.x), level(colour.y),
                  level(colour.z));
}

void GatherPass()
{
    TPassWalk walk;
    TTexelProbe probe;
    while (NextTexelProbes(walk, &probe, 1) == 1)
        AddProbeColour(probe, RenderProbe(probe.Centre, RoomQuads[probe.Quad].Normal, probe.Up));
    for (int k = 0; k < RoomQuadCount; ++k)
        UploadTexture(Lightmaps[k]);
}

TGatherResult CreateLightmaps(const TGatherOptions& options)
{
    TGatherResult result;
    double start = SecondsNow();
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const TViewSize initialView{viewport[2], viewport[3]};

    BuildRoom(options.SceneFolder);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_CULL_FACE);
    for (int i = 0; i < RoomQuadCount; ++i)
        if (!LightmapGathered(i) && ImageWidth(Lightmaps[i]) > 0 && ImageHeight(Lightmaps[i]) > 0)
            result.SkippedLightmaps.push_back(i);

    // From here on the probe's framebuffer is bound; give the caller's back
    // whatever happens.
    struct ProbeViewGuard {
        ~ProbeViewGuard() { ReleaseProbeView(); }
    } guard;
    SetProbeView(ProbeViewSize, ProbeViewSize, options.Seed);
    AllocProbePixels();
    BuildProbeWeights();
    result.Seed = ProbeSeed;
    result.MethodUsed = GatherMethod::Reference;
    TFastProbePtr fast;
    if (options.Method == GatherMethod::Fast) {
        std::string why;
        fast = CreateFastProbe(why);
        if (fast) {
            result.MethodUsed = GatherMethod::Fast;
        } else {
            // Said once per run of the program, not at every computation.
            static bool told = false;
            if (!told && options.Notice)
                options.Notice("fast probe rendering " + why + "; using the one-by-one probe");
            told = true;
        }
        ApplyProbeView();
    }

    TGatherProgress progress;
    progress.ProbesTotal = GatherPasses * TexelsPerPass();
    const bool cancellable = static_cast<bool>(options.Progress);
    TPassSnapshot snapshot;
    const int batchSize = fast ? FastProbeBatchSize() : ReferenceBatch;
    TProbeBatch batches[2];
    for (TProbeBatch& batch : batches) {
        batch.Probes.resize(batchSize);
        batch.Colours.resize(batchSize);
    }
    bool cancelled = false;

    // Hands the context to the caller's callback with its own view, and takes
    // it back afterwards.
    auto report = [&]() {
        progress.Seconds = SecondsNow() - start;
        TViewSize view = MainViewSize(options, initialView);
        SetMainView(view.Width, view.Height);
        bool goOn = options.Progress(progress);
        ApplyProbeView();
        return goOn;
    };

    const int64_t perPass = TexelsPerPass();
    for (int pass = 1; pass <= GatherPasses && !cancelled; ++pass) {
        progress.Pass = pass;
        if (cancellable)
            TakeSnapshot(snapshot);
        TPassWalk walk;
        int64_t passDone = 0;
        // The fast path draws batch n + 1 before it reads back and averages
        // batch n, so the GL renders one while the CPU works on the other.
        TProbeBatch* pending = nullptr;
        for (int current = 0;; current ^= 1) {
            TProbeBatch& next = batches[current];
            next.Count = NextTexelProbes(walk, next.Probes.data(), batchSize);
            if (fast) {
                if (next.Count > 0) {
                    next.Slot = PrepareFastProbes(*fast, next.Probes.data(), next.Count, result.Times);
                    DrawFastProbes(*fast, next.Slot, next.Count, result.Times);
                }
                if (pending) {
                    ReadFastProbes(*fast, pending->Slot, pending->Count, result.Times);
                    AverageFastProbes(*fast, pending->Slot, pending->Count, pending->Colours.data(), result.Times);
                }
            } else if (next.Count > 0) {
                RenderReferenceBatch(next);
            }
            if (pending) {
                for (int k = 0; k < pending->Count; ++k)
                    AddProbeColour(pending->Probes[k], pending->Colours[k]);
                passDone += pending->Count;
                result.Probes += pending->Count;
                progress.ProbesDone = result.Probes;
                progress.Quad = pending->Probes[pending->Count - 1].Quad;
                // The last batch of a pass is reported after the upload instead.
                if (cancellable && passDone < perPass && !report()) {
                    cancelled = true;
                    break;
                }
            }
            if (next.Count == 0)
                break;
            pending = &next;
        }
        if (cancelled)
            RestoreSnapshot(snapshot);
        else
            result.PassesDone = pass;
        UploadLightmaps(result.Times);
        if (!cancelled && cancellable && !report() && pass < GatherPasses)
            cancelled = true;
    }

    result.Times.Drawing += ProbeTimes.Drawing;
    result.Times.Reading += ProbeTimes.Reading;
    result.Times.Averaging += ProbeTimes.Averaging;
    TViewSize view = MainViewSize(options, initialView);
    SetMainView(view.Width, view.Height);
    result.Completed = !cancelled;
    result.Seconds = SecondsNow() - start;
    return result;
}
