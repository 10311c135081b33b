// The Reference path: each probe drawn, read back and averaged on its own
// by the GL (solver/gl_probe.h), with textures of the room of its own.
#include "platform/clock.h"
#include "solver/gl_probe.h"
#include "solver/probe_renderer.h"

namespace {

// Probes between two progress reports (about 50 ms here).
constexpr int ReferenceBatch = 256;

class TReferenceRenderer : public TProbeRenderer {
public:
    TReferenceRenderer(const TRoom& room, TProbe& probe) : Room(room), Probe(probe)
    {
        GlViewKeeper keeper;
        UploadRoomTextures(Room, Textures);
        AllocProbePixels(Gl, Probe);
    }
    ~TReferenceRenderer() override
    {
        GlViewKeeper keeper;
        ReleaseProbeView(Gl);
    }

    TProbePath Path() const override { return TProbePath::Reference; }
    int BatchSize() const override { return ReferenceBatch; }
    void TakeLightmaps(const TRoom& room) override
    {
        const double start = SecondsNow();
        UploadLightmapTextures(room, Textures);
        Probe.Times.Uploading += SecondsNow() - start;
    }

    void Start(TProbeBatch& batch) override
    {
        GlViewKeeper keeper;
        SetProbeView(Gl, Probe);
        for (int k = 0; k < batch.Count; ++k) {
            const TTexelProbe& probe = batch.Probes[static_cast<size_t>(k)];
            batch.Colours[static_cast<size_t>(k)] = RenderProbe(
                Gl, Probe, Room, Textures, probe.Centre, probe.Normal, probe.Up);
        }
    }
    void Finish(TProbeBatch&) override {}

private:
    const TRoom& Room;
    TProbe& Probe;
    TRoomTextures Textures;
    TGlProbe Gl;
};

}  // namespace

std::unique_ptr<TProbeRenderer> MakeReferenceRenderer(const TRoom& room, TProbe& probe)
{
    return std::make_unique<TReferenceRenderer>(room, probe);
}
