// The Reference path: each probe drawn, read back and averaged on its own.
#include "solver/probe_renderer.h"

namespace {

// Probes between two progress reports (about 50 ms here).
constexpr int ReferenceBatch = 256;

class TReferenceRenderer : public TProbeRenderer {
public:
    TReferenceRenderer(const TRoom& room, TProbe& probe) : Room(room), Probe(probe) {}

    TProbePath Path() const override { return TProbePath::Reference; }
    int BatchSize() const override { return ReferenceBatch; }
    // The probe draws with the room's textures as they are.
    void TakeLightmaps(const TRoom&) override {}

    void Start(TProbeBatch& batch) override
    {
        for (int k = 0; k < batch.Count; ++k) {
            const TTexelProbe& probe = batch.Probes[static_cast<size_t>(k)];
            batch.Colours[static_cast<size_t>(k)] =
                RenderProbe(Probe, Room, probe.Centre, Room.Quads[static_cast<size_t>(probe.Quad)].Normal, probe.Up);
        }
    }
    void Finish(TProbeBatch&) override {}

private:
    const TRoom& Room;
    TProbe& Probe;
};

}  // namespace

std::unique_ptr<TProbeRenderer> MakeReferenceRenderer(const TRoom& room, TProbe& probe)
{
    return std::make_unique<TReferenceRenderer>(room, probe);
}
