#include "solver/light_passes.h"

#include "platform/clock.h"
#include "solver/texel_walk.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// One computation's passes: what they work on, and where they stand.
struct TPassRun {
    TPassRun(TRoom& room, TProbe& probe, TProbeRenderer& renderer, const TPassOptions& options,
             TGatherResult& result)
        : Room(room), Probe(probe), Renderer(renderer), Options(options), Result(result)
    {
    }

    TRoom& Room;
    TProbe& Probe;
    TProbeRenderer& Renderer;
    const TPassOptions& Options;
    TGatherResult& Result;
    double Start = 0;
    double LastReport = 0;
    TGatherProgress Progress;
    TProbeBatch Batches[2];
    int BatchProbes = 0;  // the probes the next batch takes (BatchProbesFor)
    std::vector<TTexelProbe> Skipped;  // probes of other processes' shares, walked past
    // The pass's probes, this process's share of them, and where the walk
    // stands in the pass (probes walked so far).
    int64_t PerPass = 0;
    int64_t First = 0;
    int64_t Count = 0;
    int64_t Walked = 0;
    // The light of this process's probes of the pass, three bytes each, and
    // of every process's once exchanged.
    std::vector<uint8_t> Mine;
    std::vector<uint8_t> All;
};

bool Cancellable(const TPassRun& r)
{
    return static_cast<bool>(r.Options.Progress);
}

bool Report(TPassRun& r)
{
    r.Progress.Seconds = SecondsNow() - r.Start;
    r.LastReport = SecondsNow();
    return r.Options.Progress(r.Progress);
}

// Fills a batch with this process's next probes. The walk goes past the
// probes before the share too, drawing their rolls.
int FillBatch(TPassRun& r, TPassWalk& walk, TProbeBatch& batch)
{
    const int64_t end = r.First + r.Count;
    const int capacity = std::min(r.BatchProbes, static_cast<int>(batch.Probes.size()));
    int kept = 0;
    while (kept < capacity && r.Walked < end) {
        int filled = 0;
        if (r.Walked < r.First) {
            const int64_t skip = std::min<int64_t>(static_cast<int64_t>(r.Skipped.size()), r.First - r.Walked);
            filled = NextTexelProbes(r.Room, walk, r.Probe.Random, r.Skipped.data(), static_cast<int>(skip));
        } else {
            const int64_t take = std::min<int64_t>(capacity - kept, end - r.Walked);
            filled = NextTexelProbes(r.Room, walk, r.Probe.Random, batch.Probes.data() + kept, static_cast<int>(take));
            kept += filled;
        }
        if (filled == 0)
            break;
        r.Walked += filled;
    }
    return kept;
}

// The rest of the pass after this process's share: its rolls drawn, so the
// generator stands where every other process's stands for the next pass.
void WalkRest(TPassRun& r, TPassWalk& walk)
{
    while (NextTexelProbes(r.Room, walk, r.Probe.Random, r.Skipped.data(), static_cast<int>(r.Skipped.size())) > 0) {
    }
}

// Keeps a rendered batch's light, `done` probes into the share.
void KeepLight(TPassRun& r, const TProbeBatch& batch, int64_t done)
{
    for (int k = 0; k < batch.Count; ++k)
        ProbeLight(batch.Colours[static_cast<size_t>(k)], r.Mine.data() + (done + k) * 3);
    r.Result.Probes += batch.Count;
    r.Progress.Face = batch.Probes[static_cast<size_t>(batch.Count - 1)].Face;
}

// How long a batch should take: short enough that a Cancel, which waits for
// the batch under way, takes effect at once.
constexpr double BatchSeconds = 0.05;

// The probes a batch takes after one of `count` probes took `seconds`: as
// many as render in BatchSeconds at that rate, within what the renderer
// allows, in whole smallest batches (which share out evenly among the
// renderer's threads). Which probes go in which batch changes no colour.
int BatchProbesFor(const TProbeRenderer& renderer, int count, double seconds)
{
    const int smallest = renderer.SmallestBatch();
    const int largest = renderer.BatchSize();
    if (seconds <= 0 || smallest >= largest)
        return largest;
    const double wanted = count * BatchSeconds / seconds;
    if (wanted >= largest)
        return largest;
    return std::max(smallest, static_cast<int>(wanted) / smallest * smallest);
}

// The batches a pass has started and not finished. A renderer may draw
// into a started batch at any time until it is finished, so where the pass
// stops early (a Cancel, a failure) they are finished before it returns.
class TBatchesUnderWay {
public:
    explicit TBatchesUnderWay(TProbeRenderer& renderer) : Renderer(renderer) {}
    TBatchesUnderWay(const TBatchesUnderWay&) = delete;
    TBatchesUnderWay& operator=(const TBatchesUnderWay&) = delete;
    ~TBatchesUnderWay()
    {
        for (TProbeBatch* batch : Batches) {
            try {
                Renderer.Finish(*batch);
            } catch (...) {
                // Already on the way out: the first failure is the one told.
            }
        }
    }

    void Start(TProbeBatch& batch)
    {
        Renderer.Start(batch);
        Batches.push_back(&batch);
    }

    void Finish(TProbeBatch& batch)
    {
        Batches.erase(std::find(Batches.begin(), Batches.end(), &batch));
        Renderer.Finish(batch);
    }

private:
    TProbeRenderer& Renderer;
    std::vector<TProbeBatch*> Batches;  // oldest first
};

// This process's probes of a pass. Batch n + 1 is started before batch n is
// finished, so a renderer can draw one while the other is averaged. Returns
// false when the caller cancels.
bool RenderPass(TPassRun& r)
{
    const int64_t passStart = r.Result.Probes;
    TPassWalk walk;
    r.Walked = 0;
    int64_t done = 0;
    TBatchesUnderWay underWay(r.Renderer);
    TProbeBatch* pending = nullptr;
    for (int current = 0;; current ^= 1) {
        TProbeBatch& next = r.Batches[current];
        next.Count = FillBatch(r, walk, next);
        if (next.Count > 0)
            underWay.Start(next);
        if (pending) {
            const double finishing = SecondsNow();
            underWay.Finish(*pending);
            r.BatchProbes = BatchProbesFor(r.Renderer, pending->Count, SecondsNow() - finishing);
            KeepLight(r, *pending, done);
            done += pending->Count;
            // A share's progress counts for the whole pass.
            r.Progress.ProbesDone = passStart + done * r.PerPass / r.Count;
            // The last batch of a pass is reported after the upload instead.
            const bool due = SecondsNow() - r.LastReport >= r.Options.ReportInterval;
            if (Cancellable(r) && done < r.Count && due && !Report(r))
                return false;
        }
        if (next.Count == 0)
            break;
        pending = &next;
    }
    WalkRest(r, walk);
    return true;
}

// One pass: this process's probes, the exchange, the light added to the
// lightmaps, and the renderer given them. False when the caller cancels.
bool RunPass(TPassRun& r, int pass)
{
    r.Progress.Pass = pass;
    r.Mine.resize(static_cast<size_t>(r.Count) * 3);
    const bool completed = RenderPass(r);
    if (completed) {
        if (r.Options.Share) {
            const double start = SecondsNow();
            r.Options.Share->Exchange(r.Mine, r.PerPass, r.All);
            r.Result.ExchangeSeconds += SecondsNow() - start;
            r.Result.Probes += r.PerPass - r.Count;
            AddPassLight(r.Room, r.All.data());
        } else {
            AddPassLight(r.Room, r.Mine.data());
        }
        r.Result.PassesDone = pass;
    }
    if (!completed)
        return false;
    r.Renderer.TakeLightmaps(r.Room);
    if (r.Options.PassCompleted)
        r.Options.PassCompleted(pass, r.Room);
    r.Progress.ProbesDone = r.Result.Probes;
    return !(Cancellable(r) && !Report(r) && pass < GatherPasses);
}

}  // namespace

void ShareOfPass(int64_t probes, int rank, int processes, int64_t& first, int64_t& count)
{
    const int64_t each = probes / processes;
    const int64_t more = probes % processes;
    count = each + (rank < more ? 1 : 0);
    first = rank * each + std::min<int64_t>(rank, more);
}

void RunLightPasses(TRoom& room, TProbe& probe, TProbeRenderer& renderer, const TPassOptions& options, double start,
                    TGatherResult& result)
{
    TPassRun r(room, probe, renderer, options, result);
    r.Start = start;
    r.PerPass = TexelsPerPass(room);
    r.Count = r.PerPass;
    if (options.Share)
        options.Share->Mine(r.PerPass, r.First, r.Count);
    for (TProbeBatch& batch : r.Batches) {
        batch.Probes.resize(static_cast<size_t>(renderer.BatchSize()));
        batch.Colours.resize(static_cast<size_t>(renderer.BatchSize()));
    }
    r.Skipped.resize(static_cast<size_t>(renderer.BatchSize()));
    r.BatchProbes = renderer.BatchSize();
    r.Progress.ProbesTotal = GatherPasses * r.PerPass;
    bool goOn = true;
    for (int pass = 1; pass <= GatherPasses && goOn; ++pass)
        goOn = RunPass(r, pass);
    result.Completed = result.PassesDone == GatherPasses;
}

TGatherResult GatherLight(TRoom& room, const TPassOptions& options)
{
    const double start = SecondsNow();
    TGatherResult result;
    result.SkippedLightmaps = LightmapsWithoutPixels(room);
    TProbe probe;
    PrepareProbe(probe, ProbeViewSize, ProbeViewSize, room.Scale, ChosenSeed(options.Seed));
    result.Seed = probe.Seed;
    TRendererSettings settings;
    settings.Threads = options.Threads;
    settings.PixelCode = options.PixelCode;
    std::unique_ptr<TProbeRenderer> renderer =
        MakeRendererOrNext(options.Path.value_or(TProbePath::Cpu), room, probe, settings, options.Notice);
    result.PathUsed = renderer->Path();
    RunLightPasses(room, probe, *renderer, options, start, result);
    result.Times = probe.Times;
    result.Seconds = SecondsNow() - start;
    return result;
}
