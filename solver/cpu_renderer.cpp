// The Cpu path: probe views drawn by the program's own rasteriser
// (raster/probe_view.h) on several threads. The calling thread draws too;
// the others wait between batches. Each thread draws eight views at a time
// into buffers of its own and averages them together; which thread draws
// which probe makes no difference to any colour.
#include "platform/clock.h"
#include "platform/cores.h"
#include "platform/threads.h"
#include "solver/probe_renderer.h"
#include "solver/probe_scene.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// Probes a batch: enough to keep every thread busy for a few milliseconds,
// few enough that the progress report comes often.
constexpr int CpuBatch = 512;
// Probes a thread draws before it averages them, all at once.
constexpr int ChunkProbes = 8;

// What one thread draws with.
struct TDrawer {
    TViewScratch Scratch;
    std::vector<uint32_t> Pixels;  // ChunkProbes views
};

class TCpuRenderer : public TProbeRenderer {
public:
    TCpuRenderer(const TRoom& room, TProbe& probe, TProbeScene scene, int threads)
        : Room(room), Probe(probe), Scene(std::move(scene)), Drawers(static_cast<size_t>(threads))
    {
        for (TDrawer& drawer : Drawers)
            drawer.Pixels.resize(ViewStride(Scene.Pixels) * ChunkProbes);
        for (size_t k = 1; k < Drawers.size(); ++k)
            Threads.push_back(StartThread([this, k] { HelperLoop(Drawers[k]); }));
    }

    ~TCpuRenderer() override
    {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Stopping = true;
        }
        WorkArrived.notify_all();
        for (std::thread& thread : Threads)
            thread.join();
    }

    TProbePath Path() const override { return TProbePath::Cpu; }
    int BatchSize() const override { return CpuBatch; }
    // Two chunks for every thread.
    int SmallestBatch() const override { return 2 * ChunkProbes * static_cast<int>(Drawers.size()); }
    void TakeLightmaps(const TRoom& room) override { TakeSceneLightmaps(room, Scene); }

    // The batch is drawn when it is finished: all threads draw one batch at
    // a time.
    void Start(TProbeBatch&) override {}

    void Finish(TProbeBatch& batch) override
    {
        const double start = SecondsNow();
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Batch = &batch;
            Chunks = (batch.Count + ChunkProbes - 1) / ChunkProbes;
            NextChunk = 0;
            ChunksDone = 0;
            Failure = nullptr;
            ++Generation;
        }
        WorkArrived.notify_all();
        DrawChunks(Drawers[0]);
        // Every helper out of the batch before the next one is set up.
        std::unique_lock<std::mutex> lock(Mutex);
        AllDone.wait(lock, [this] { return ChunksDone == Chunks && Busy == 0; });
        Batch = nullptr;
        Probe.Times.Drawing += SecondsNow() - start;
        if (Failure)
            std::rethrow_exception(Failure);
    }

private:
    void HelperLoop(TDrawer& drawer)
    {
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(Mutex);
                WorkArrived.wait(lock, [&] { return Stopping || Generation != seen; });
                if (Stopping)
                    return;
                seen = Generation;
                ++Busy;
            }
            DrawChunks(drawer);
            std::lock_guard<std::mutex> lock(Mutex);
            if (--Busy == 0)
                AllDone.notify_all();
        }
    }

    // Takes chunks of the batch until none is left.
    void DrawChunks(TDrawer& drawer)
    {
        for (;;) {
            const int chunk = NextChunk.fetch_add(1);
            if (chunk >= Chunks)
                return;
            try {
                DrawChunk(drawer, chunk);
            } catch (...) {
                std::lock_guard<std::mutex> lock(Mutex);
                if (!Failure)
                    Failure = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(Mutex);
            if (++ChunksDone == Chunks)
                AllDone.notify_all();
        }
    }

    void DrawChunk(TDrawer& drawer, int chunk)
    {
        const int first = chunk * ChunkProbes;
        const int count = std::min(ChunkProbes, Batch->Count - first);
        const uint8_t* views[ChunkProbes];
        for (int k = 0; k < count; ++k) {
            const TTexelProbe& probe = Batch->Probes[static_cast<size_t>(first + k)];
            double eye[3], centre[3];
            ProbeEye(probe.Centre, probe.Normal, Probe.Scale, eye, centre);
            const TMatrix4 clipFromWorld = MultiplyMatrices(Scene.Projection, LookAtMatrix(eye, centre, probe.Up));
            uint32_t* pixels = drawer.Pixels.data() + ViewStride(Scene.Pixels) * static_cast<size_t>(k);
            DrawProbeView(Scene, clipFromWorld, eye, drawer.Scratch, pixels);
            views[k] = reinterpret_cast<const uint8_t*>(pixels);
        }
        AverageProbeViews(Probe, views, count, 4, static_cast<size_t>(Scene.Pixels) * 4,
                          Batch->Colours.data() + first);
    }

    const TRoom& Room;
    TProbe& Probe;
    TProbeScene Scene;
    std::vector<TDrawer> Drawers;  // one a thread; [0] is the calling thread's
    std::vector<std::thread> Threads;

    std::mutex Mutex;
    std::condition_variable WorkArrived;
    std::condition_variable AllDone;
    bool Stopping = false;
    uint64_t Generation = 0;
    TProbeBatch* Batch = nullptr;
    int Chunks = 0;
    std::atomic<int> NextChunk{0};
    int ChunksDone = 0;
    int Busy = 0;  // helpers inside the batch
    std::exception_ptr Failure;
};

}  // namespace

std::unique_ptr<TProbeRenderer> MakeCpuRenderer(const TRoom& room, TProbe& probe, const TRendererSettings& settings,
                                                std::string& why)
{
    if (probe.Width != probe.Height) {
        why = "draws square views only";
        return nullptr;
    }
    TProbeScene scene;
    if (!MakeProbeScene(room, probe.Width, scene, why))
        return nullptr;
    scene.Code = settings.PixelCode;
    const int threads = settings.Threads > 0 ? settings.Threads : UsableCores();
    return std::make_unique<TCpuRenderer>(room, probe, std::move(scene), threads);
}
