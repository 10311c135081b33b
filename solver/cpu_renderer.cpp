// The Cpu path: probe views drawn by the program's own rasteriser
// (raster/probe_view.h) on several threads. The helper threads start on a
// batch as soon as it is started, so they draw while the gathering adds the
// light of the batch before and fills the next; the calling thread joins in
// when it finishes a batch. Each thread draws eight views at a time into
// buffers of its own and averages them together; which thread draws which
// probe makes no difference to any colour.
#include "platform/clock.h"
#include "platform/cores.h"
#include "platform/threads.h"
#include "solver/probe_renderer.h"
#include "solver/probe_scene.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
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

// A started batch and how far its drawing has got.
struct TStartedBatch {
    TProbeBatch* Batch = nullptr;
    int Chunks = 0;
    int NextChunk = 0;  // the first chunk nobody has taken
    int ChunksDone = 0;
    std::exception_ptr Failure;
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

    void Start(TProbeBatch& batch) override
    {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            TStartedBatch started;
            started.Batch = &batch;
            started.Chunks = (batch.Count + ChunkProbes - 1) / ChunkProbes;
            Started.push_back(started);
        }
        WorkArrived.notify_all();
    }

    // Batches are finished in the order they were started: this one is the
    // oldest. The calling thread draws its chunks nobody has taken, then
    // waits for the helpers' last ones.
    void Finish(TProbeBatch& batch) override
    {
        const double start = SecondsNow();
        std::unique_lock<std::mutex> lock(Mutex);
        if (Started.empty() || Started.front().Batch != &batch)
            throw std::logic_error("the cpu renderer finishes batches in the order they were started");
        TStartedBatch& mine = Started.front();
        while (mine.NextChunk < mine.Chunks) {
            const int chunk = mine.NextChunk++;
            lock.unlock();
            DrawChunkOf(mine, Drawers[0], chunk);
            lock.lock();
            ++mine.ChunksDone;
        }
        AllDone.wait(lock, [&] { return mine.ChunksDone == mine.Chunks; });
        const std::exception_ptr failure = mine.Failure;
        Started.pop_front();
        lock.unlock();
        Probe.Times.Drawing += SecondsNow() - start;
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    // The oldest started batch with a chunk nobody has taken (under Mutex).
    TStartedBatch* BatchWithWork()
    {
        for (TStartedBatch& started : Started)
            if (started.NextChunk < started.Chunks)
                return &started;
        return nullptr;
    }

    void HelperLoop(TDrawer& drawer)
    {
        std::unique_lock<std::mutex> lock(Mutex);
        for (;;) {
            WorkArrived.wait(lock, [&] { return Stopping || BatchWithWork() != nullptr; });
            if (Stopping)
                return;
            // A started batch stays where it is in the deque until it is
            // finished, and it is not finished before this chunk is done.
            TStartedBatch& started = *BatchWithWork();
            const int chunk = started.NextChunk++;
            lock.unlock();
            DrawChunkOf(started, drawer, chunk);
            lock.lock();
            if (++started.ChunksDone == started.Chunks)
                AllDone.notify_all();
        }
    }

    // Draws one chunk; a failure is kept for the batch's Finish.
    void DrawChunkOf(TStartedBatch& started, TDrawer& drawer, int chunk)
    {
        try {
            DrawChunk(*started.Batch, drawer, chunk);
        } catch (...) {
            std::lock_guard<std::mutex> lock(Mutex);
            if (!started.Failure)
                started.Failure = std::current_exception();
        }
    }

    void DrawChunk(TProbeBatch& batch, TDrawer& drawer, int chunk)
    {
        const int first = chunk * ChunkProbes;
        const int count = std::min(ChunkProbes, batch.Count - first);
        const uint8_t* views[ChunkProbes];
        for (int k = 0; k < count; ++k) {
            const TTexelProbe& probe = batch.Probes[static_cast<size_t>(first + k)];
            double eye[3], centre[3];
            ProbeEye(probe.Centre, probe.Normal, Probe.Scale, eye, centre);
            const TMatrix4 clipFromWorld = MultiplyMatrices(Scene.Projection, LookAtMatrix(eye, centre, probe.Up));
            uint32_t* pixels = drawer.Pixels.data() + ViewStride(Scene.Pixels) * static_cast<size_t>(k);
            DrawProbeView(Scene, clipFromWorld, eye, drawer.Scratch, pixels);
            views[k] = reinterpret_cast<const uint8_t*>(pixels);
        }
        AverageProbeViews(Probe, views, count, 4, static_cast<size_t>(Scene.Pixels) * 4,
                          batch.Colours.data() + first);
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
    // Batches started and not yet finished, oldest first (a deque: its
    // elements stay where they are while others are added or removed at
    // the ends).
    std::deque<TStartedBatch> Started;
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
