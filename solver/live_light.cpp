/*
 * Computes a room's light on a worker thread of its own, one request at a time, while the caller
 * keeps drawing. Start hands a request over under the mutex and raises Latest. The worker takes it
 * and runs GatherLight, first on a shrunk copy of the room if asked and then on the full room,
 * leaving the lightmaps in Ready after each pass for TakeLightmaps. Each stage, progress call and
 * pass result checks that its number still equals Latest, so a newer Start, a Cancel or the
 * destructor stops the work after the current batch and drops its results.
 */
#include "solver/live_light.h"

#include "platform/clock.h"
#include "platform/threads.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace {

// An image without pixels gives only its size with an empty Rgba; otherwise all Width * Height * 4
// bytes are copied.
TLightmapPixels PixelsOf(const TTextureImage& image)
{
    TLightmapPixels pixels;
    pixels.Width = image.Width;
    pixels.Height = image.Height;
    if (image.Pixels)
        pixels.Rgba.assign(image.Pixels.get(), image.Pixels.get() + static_cast<size_t>(image.Width) * image.Height * 4);
    return pixels;
}

// The start light of a first-light lightmap: each texel that of the full
// lightmap's texel under its centre.
void ShrinkLightmap(const TTextureImage& full, TTextureImage& small)
{
    small.Width = FirstLightSize(full.Width);
    small.Height = FirstLightSize(full.Height);
    // The shrunk lightmap then keeps only its size, since FirstLightRoom has freed its pixels.
    if (!full.Pixels)
        return;
    AllocPixels(small);
    for (int32_t row = 0; row < small.Height; ++row) {
        // Takes the full row under the small row's centre: with 8 full rows and 2 small ones, row
        // 0 takes 1 * 8 / 4 = 2 and row 1 takes 3 * 8 / 4 = 6. Since 2 * row + 1 stays below 2 *
        // small.Height, the row never leaves the full lightmap.
        const int64_t fullRow = (2 * int64_t{row} + 1) * full.Height / (2 * int64_t{small.Height});
        for (int32_t column = 0; column < small.Width; ++column) {
            const int64_t fullColumn = (2 * int64_t{column} + 1) * full.Width / (2 * int64_t{small.Width});
            const uint8_t* from = full.Pixels.get() + (fullRow * full.Width + fullColumn) * 4;
            std::copy(from, from + 4, small.Pixels.get() + (static_cast<size_t>(row) * small.Width + column) * 4);
        }
    }
}

}  // namespace

int32_t FirstLightSize(int32_t size)
{
    // A side of 0 or 1 stays as it is; any larger side never drops below 2, so a side of 3 becomes
    // 2 whenever the divisor is above 1.
    return size < 2 ? size : std::max(2, size / FirstLightDivisor);
}

TRoom FirstLightRoom(const TRoom& room)
{
    TRoom small = CopyRoomData(room);
    // An atlas keeps its faces' places on pages a quarter the size; which
    // texels gather there is worked out again.
    small.Layout = ShrunkLayout(room.Layout, room.Faces, FirstLightDivisor);
    for (size_t i = 0; i < room.Lightmaps.size(); ++i) {
        TTextureImage& lightmap = small.Lightmaps[i];
        FreePixels(lightmap);
        ShrinkLightmap(room.Lightmaps[i], lightmap);
    }
    return small;
}

TLiveLight::TLiveLight() : Worker(StartThread([this] { Run(); })) {}

TLiveLight::~TLiveLight()
{
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Stopping = true;
        // Raising Latest as well makes a running computation's progress callback return false, so
        // join waits for one batch rather than the whole computation.
        ++Latest;
    }
    Changed.notify_all();
    Worker.join();
}

uint64_t TLiveLight::Start(TLiveRequest request)
{
    std::lock_guard<std::mutex> lock(Mutex);
    Pending = std::move(request);
    // Light of an earlier request, not yet taken, is for lamps that have
    // moved since.
    Ready.reset();
    // Current starts afresh, with ProbesDrawn and PassesDone at 0, under the number returned here.
    Current = TLiveState();
    Current.Request = ++Latest;
    Current.Stage = TLiveStage::Idle;
    Changed.notify_all();
    return Latest;
}

void TLiveLight::Cancel()
{
    std::lock_guard<std::mutex> lock(Mutex);
    Pending.reset();
    if (Current.Stage != TLiveStage::Done && Current.Stage != TLiveStage::Failed && Current.Request != 0)
        Current.Stage = TLiveStage::Cancelled;
    // The computation of the latest request is no longer wanted either.
    const uint64_t request = Current.Request;
    // Current keeps the cancelled request's number, so State still names it, while the running
    // computation no longer matches Latest.
    ++Latest;
    Current.Request = request;
    Changed.notify_all();
}

std::optional<TLiveLightmaps> TLiveLight::TakeLightmaps()
{
    std::lock_guard<std::mutex> lock(Mutex);
    // Moving the result out and resetting it hands each result over at most once.
    std::optional<TLiveLightmaps> taken = std::move(Ready);
    Ready.reset();
    return taken;
}

TLiveState TLiveLight::State() const
{
    std::lock_guard<std::mutex> lock(Mutex);
    return Current;
}

bool TLiveLight::WaitUntilEnded(double seconds) const
{
    std::unique_lock<std::mutex> lock(Mutex);
    // True when, within `seconds`, nothing is pending and the worker is between requests; Run
    // notifies after clearing Busy.
    return Changed.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return !Pending && !Busy; });
}

bool TLiveLight::StillWanted(uint64_t number) const
{
    std::lock_guard<std::mutex> lock(Mutex);
    return number == Latest && !Stopping;
}

void TLiveLight::Run()
{
    for (;;) {
        TLiveRequest request;
        uint64_t number = 0;
        {
            std::unique_lock<std::mutex> lock(Mutex);
            Changed.wait(lock, [this] { return Stopping || Pending.has_value(); });
            if (Stopping)
                return;
            request = std::move(*Pending);
            Pending.reset();
            // This is the number Start returned for this request, since Start sets Pending and
            // raises Latest under this lock too.
            number = Latest;
            Busy = true;
        }
        Compute(request, number);
        std::lock_guard<std::mutex> lock(Mutex);
        Busy = false;
        Changed.notify_all();
    }
}

void TLiveLight::Compute(TLiveRequest& request, uint64_t number)
{
    const double start = SecondsNow();
    // Runs one stage; false when a newer request (or a cancel) stopped it.
    auto runStage = [&](TRoom& room, TLiveStage stage) {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            if (number != Latest)
                return false;
            Current.Stage = stage;
            Current.PassesDone = 0;
            Current.StageShare = 0;
        }
        TPassOptions options;
        options.Seed = request.Seed;
        options.Threads = request.Threads;
        // After every batch: a new request stops this one there.
        options.ReportInterval = 0;
        // ProbesDrawn carries over from the first-light stage, so the count keeps growing across
        // both stages.
        const int64_t drawnBefore = [&] {
            std::lock_guard<std::mutex> lock(Mutex);
            return Current.ProbesDrawn;
        }();
        options.Progress = [&, drawnBefore](const TGatherProgress& progress) {
            std::lock_guard<std::mutex> lock(Mutex);
            if (number == Current.Request)
                Current.ProbesDrawn = drawnBefore + progress.ProbesDone;
            if (number != Latest || Stopping)
                return false;
            // For example, 400 of 1600 probes gives 0.25; a pass without probes counts as
            // finished.
            Current.StageShare =
                progress.ProbesTotal > 0 ? static_cast<double>(progress.ProbesDone) / progress.ProbesTotal : 1;
            return true;
        };
        options.PassCompleted = [&](int pass, const TRoom& lit) {
            // The lightmaps are copied before taking the lock; a newer pass replaces light not yet
            // taken.
            TLiveLightmaps light;
            light.Request = number;
            light.Stage = stage;
            light.Pass = pass;
            light.Complete = stage == TLiveStage::FullLight && pass == GatherPasses;
            light.Seconds = SecondsNow() - start;
            for (const TTextureImage& lightmap : lit.Lightmaps)
                light.Lightmaps.push_back(PixelsOf(lightmap));
            std::lock_guard<std::mutex> lock(Mutex);
            if (number != Latest)
                return;
            Ready = std::move(light);
            Current.PassesDone = pass;
            Changed.notify_all();
        };
        // A stage succeeds only when every pass ran and the request is still the latest.
        return GatherLight(room, options).Completed && StillWanted(number);
    };
    try {
        if (request.FirstLight) {
            TRoom small = FirstLightRoom(request.Room);
            if (!runStage(small, TLiveStage::FirstLight))
                return;
        }
        if (!runStage(request.Room, TLiveStage::FullLight))
            return;
        std::lock_guard<std::mutex> lock(Mutex);
        if (number == Latest)
            Current.Stage = TLiveStage::Done;
    } catch (...) {
        std::string why = "unknown error";
        // Rethrowing reads the message of a std::exception; a failure of a superseded request
        // leaves Current alone.
        try {
            throw;
        } catch (const std::exception& error) {
            why = error.what();
        } catch (...) {
        }
        std::lock_guard<std::mutex> lock(Mutex);
        if (number == Latest) {
            Current.Stage = TLiveStage::Failed;
            Current.Failure = why;
        }
    }
}
