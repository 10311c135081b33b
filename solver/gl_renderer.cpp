// The Gl path: many probe views per draw call (solver/fast_probe.h). Each
// view at the origin of its own layer of an array target, as the one-by-one
// probe draws it, with the lightmaps sampled through nearest copies made
// with the GL's own filter arithmetic; where the context cannot choose a
// layer in the vertex shader, tiles of one large target with the GL's own
// filter.
#include "solver/fast_probe.h"
#include "solver/probe_renderer.h"

namespace {

// Views a batch: a progress report every few milliseconds, few views left
// to wait for at the end of a pass.
constexpr int GlBatch = 256;

class TGlRenderer : public TProbeRenderer {
public:
    TGlRenderer(const TRoom& room, TProbe& probe, TFastProbePtr fast) : Room(room), Probe(probe), Fast(std::move(fast))
    {
    }

    TProbePath Path() const override { return TProbePath::Gl; }
    int BatchSize() const override { return FastProbeBatchSize(*Fast); }
    void TakeLightmaps(const TRoom& room) override { TakeFastProbeLightmaps(*Fast, Probe, room); }

    void Start(TProbeBatch& batch) override
    {
        batch.Slot = PrepareFastProbes(*Fast, Probe, Room, batch.Probes.data(), batch.Count);
        DrawFastProbes(*Fast, Probe, Room, batch.Slot, batch.Count);
    }
    void Finish(TProbeBatch& batch) override
    {
        ReadFastProbes(*Fast, Probe, batch.Slot, batch.Count);
        AverageFastProbes(*Fast, Probe, batch.Slot, batch.Count, batch.Colours.data());
    }

private:
    const TRoom& Room;
    TProbe& Probe;
    TFastProbePtr Fast;
};

}  // namespace

std::unique_ptr<TProbeRenderer> MakeGlRenderer(const TRoom& room, TProbe& probe, std::string& why)
{
    TFastProbeSettings settings;
    settings.Placement = TViewPlacement::Layers;
    settings.Sampling = TLightmapSampling::NearestCopies;
    settings.BatchSize = GlBatch;
    TFastProbePtr fast = CreateFastProbe(room, probe, settings, why);
    if (!fast) {
        std::string layersWhy;
        std::swap(why, layersWhy);
        fast = CreateFastProbe(room, probe, TFastProbeSettings(), why);
        if (!fast)
            why = layersWhy + "; " + why;
    }
    if (!fast)
        return nullptr;
    return std::make_unique<TGlRenderer>(room, probe, std::move(fast));
}
