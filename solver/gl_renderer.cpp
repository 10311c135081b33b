// The Gl path: many probe views per draw call (solver/fast_probe.h). Each
// view at the origin of its own layer of an array target, as the one-by-one
// probe draws it, with the lightmaps sampled through nearest copies made
// with the GL's own filter arithmetic; where the context cannot choose a
// layer in the vertex shader, tiles of one large target with the GL's own
// filter. It keeps textures of the room of its own, and gives the caller's
// framebuffer and view back after every step.
#include "platform/clock.h"
#include "solver/fast_probe.h"
#include "solver/probe_renderer.h"

namespace {

// Views a batch: a progress report every few milliseconds, few views left
// to wait for at the end of a pass.
constexpr int GlBatch = 256;

class TGlRenderer : public TProbeRenderer {
public:
    TGlRenderer(const TRoom& room, TProbe& probe, std::unique_ptr<TRoomTextures> textures, TFastProbePtr fast)
        : Room(room), Probe(probe), Textures(std::move(textures)), Fast(std::move(fast))
    {
    }
    ~TGlRenderer() override
    {
        GlViewKeeper keeper;
        Fast.reset();
        Textures.reset();
    }

    TProbePath Path() const override { return TProbePath::Gl; }
    int BatchSize() const override { return FastProbeBatchSize(*Fast); }
    void TakeLightmaps(const TRoom& room) override
    {
        GlViewKeeper keeper;
        const double start = SecondsNow();
        UploadLightmapTextures(room, *Textures);
        Probe.Times.Uploading += SecondsNow() - start;
        TakeFastProbeLightmaps(*Fast, room);
    }

    void Start(TProbeBatch& batch) override
    {
        GlViewKeeper keeper;
        batch.Slot = PrepareFastProbes(*Fast, Probe, batch.Probes.data(), batch.Count);
        DrawFastProbes(*Fast, Probe, Room, batch.Slot, batch.Count);
    }
    void Finish(TProbeBatch& batch) override
    {
        GlViewKeeper keeper;
        ReadFastProbes(*Fast, Probe, batch.Slot, batch.Count);
        AverageFastProbes(*Fast, Probe, batch.Slot, batch.Count, batch.Colours.data());
    }

private:
    const TRoom& Room;
    TProbe& Probe;
    std::unique_ptr<TRoomTextures> Textures;  // the fast path keeps a pointer to them
    TFastProbePtr Fast;
};

}  // namespace

std::unique_ptr<TProbeRenderer> MakeGlRenderer(const TRoom& room, TProbe& probe, std::string& why)
{
    GlViewKeeper keeper;
    auto textures = std::make_unique<TRoomTextures>();
    UploadRoomTextures(room, *textures);
    TFastProbeSettings settings;
    settings.Placement = TViewPlacement::Layers;
    settings.Sampling = TLightmapSampling::NearestCopies;
    settings.BatchSize = GlBatch;
    TFastProbePtr fast = CreateFastProbe(room, *textures, probe, settings, why);
    if (!fast) {
        std::string layersWhy;
        std::swap(why, layersWhy);
        fast = CreateFastProbe(room, *textures, probe, TFastProbeSettings(), why);
        if (!fast)
            why = layersWhy + "; " + why;
    }
    if (!fast)
        return nullptr;
    return std::make_unique<TGlRenderer>(room, probe, std::move(textures), std::move(fast));
}
