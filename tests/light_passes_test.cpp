// The passes on CPU data: without the GL they give the bytes the GL shell
// gives (the golden bakes, and the reference path's light for pictures
// whose sides are not powers of two), and a pass split between processes
// gives the same bytes for any number of them.
#include "solver/light_passes.h"

#include "image/image_file.h"
#include "platform/clock.h"
#include "tests/support/gather_support.h"
#include "solver/probe.h"
#include "solver/probe_renderer.h"
#include "tests/support/image_builder.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstring>
#include <memory>
#include <ostream>
#include <thread>

namespace {

const std::string GoldenFolder = std::string(RADIOSITY_SOURCE_DIR) + "/tests/golden";
constexpr uint32_t GoldenSeed = 20261217;

// The room read from a scene folder into pixels alone, as another thread
// may take it.
TRoom LoadedRoom(const std::string& sceneFolder, int32_t lampSide)
{
    TRoom room = BuiltInRoom();
    room.LampSide = lampSide;
    LoadRoom(room, sceneFolder);
    return room;
}

// Runs the passes on a thread of their own, where no GL context is current.
TGatherResult GatherOnOtherThread(TRoom& room, const TPassOptions& options)
{
    TGatherResult result;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            result = GatherLight(room, options);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

struct GoldenCase {
    const char* Lamp;
    int32_t LampSide;
};

class GatherLightGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GatherLightGolden, GivesTheGoldenBakesBytesWithoutTheGl)
{
    TRoom room = LoadedRoom(GoldenFolder + "/scene", GetParam().LampSide);
    TPassOptions options;
    options.Seed = GoldenSeed;
    options.Threads = 2;
    int passesSeen = 0;
    options.PassCompleted = [&](int pass, const TRoom&) { passesSeen = pass; };
    TGatherResult result = GatherOnOtherThread(room, options);
    EXPECT_TRUE(result.Completed);
    EXPECT_EQ(result.PassesDone, 8);
    EXPECT_EQ(passesSeen, 8);
    EXPECT_EQ(result.Probes, 8 * 16 * 64);

    TempFolder out;
    const std::string expected = GoldenFolder + "/reference-" + GetParam().Lamp;
    for (int i = 0; i < 16; ++i) {
        const std::string name = "light" + std::to_string(i) + ".bmp";
        ASSERT_TRUE(SaveImageFile(room.Lightmaps[static_cast<size_t>(i)], out.File(name)));
        EXPECT_EQ(ReadFileBytes(out.File(name)), ReadFileBytes(expected + "/" + name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Lamps, GatherLightGolden,
                         ::testing::Values(GoldenCase{"ceiling", 1}, GoldenCase{"floor", -1}),
                         [](const auto& info) { return std::string(info.param.Lamp); });

// A renderer that hands every call on to another: what the tests below
// watch or change of the cpu renderer is added on top.
class TWrappedRenderer : public TProbeRenderer {
public:
    explicit TWrappedRenderer(std::unique_ptr<TProbeRenderer> inner) : Inner(std::move(inner)) {}
    TProbePath Path() const override { return Inner->Path(); }
    int BatchSize() const override { return Inner->BatchSize(); }
    int SmallestBatch() const override { return Inner->SmallestBatch(); }
    void TakeLightmaps(const TRoom& room) override { Inner->TakeLightmaps(room); }
    void Start(TProbeBatch& batch) override { Inner->Start(batch); }
    void Finish(TProbeBatch& batch) override { Inner->Finish(batch); }

private:
    std::unique_ptr<TProbeRenderer> Inner;
};

// The cpu renderer on two threads for the golden scene, its probe prepared.
std::unique_ptr<TProbeRenderer> GoldenCpuRenderer(TRoom& room, TProbe& probe)
{
    room = LoadedRoom(GoldenFolder + "/scene", 1);
    PrepareProbe(probe, ProbeViewSize, ProbeViewSize, room.Scale, GoldenSeed);
    TRendererSettings settings;
    settings.Threads = 2;
    std::string why;
    return MakeCpuRenderer(room, probe, settings, why);
}

// The cpu renderer made slow, as in a room of thousands of quads: each probe
// takes a quarter of a millisecond more. The batches it is given are noted.
class TSlowRenderer : public TWrappedRenderer {
public:
    using TWrappedRenderer::TWrappedRenderer;
    void Finish(TProbeBatch& batch) override
    {
        TWrappedRenderer::Finish(batch);
        std::this_thread::sleep_for(std::chrono::microseconds(250) * batch.Count);
        Counts.push_back(batch.Count);
    }
    std::vector<int> Counts;
};

TEST(GatherLight, SlowBatchesAreCutShortAndGiveTheSameBytes)
{
    // At 4,000 probes a second a batch of 512 would take 128 ms, and a
    // Cancel as long.
    TRoom room;
    TProbe probe;
    TSlowRenderer renderer(GoldenCpuRenderer(room, probe));
    TGatherResult result;
    RunLightPasses(room, probe, renderer, TPassOptions(), SecondsNow(), result);
    ASSERT_TRUE(result.Completed);

    // The first two batches are filled before the first one is timed; a
    // pass's last batch takes what is left of it.
    ASSERT_GT(renderer.Counts.size(), 2u);
    EXPECT_EQ(renderer.Counts[0], renderer.BatchSize());
    for (size_t k = 2; k < renderer.Counts.size(); ++k)
        EXPECT_LE(renderer.Counts[k], 250) << "batch " << k;
    EXPECT_GE(*std::max_element(renderer.Counts.begin() + 2, renderer.Counts.end()), renderer.SmallestBatch());
    TempFolder out;
    for (int i = 0; i < 16; ++i) {
        const std::string name = "light" + std::to_string(i) + ".bmp";
        ASSERT_TRUE(SaveImageFile(room.Lightmaps[static_cast<size_t>(i)], out.File(name)));
        EXPECT_EQ(ReadFileBytes(out.File(name)), ReadFileBytes(GoldenFolder + "/reference-ceiling/" + name)) << name;
    }
}

// The batches a renderer was given to start and to finish.
class TBatchCountingRenderer : public TWrappedRenderer {
public:
    using TWrappedRenderer::TWrappedRenderer;
    void Start(TProbeBatch& batch) override
    {
        TWrappedRenderer::Start(batch);
        ++Started;
    }
    void Finish(TProbeBatch& batch) override
    {
        TWrappedRenderer::Finish(batch);
        ++Finished;
    }
    int Started = 0;
    int Finished = 0;
};

TEST(GatherLight, ACancelFinishesTheBatchUnderWayBeforeThePassesReturn)
{
    // The cpu renderer's helpers draw a batch from its start on: one left
    // under way would be drawn into after the passes' batches are gone.
    TRoom room;
    TProbe probe;
    TBatchCountingRenderer renderer(GoldenCpuRenderer(room, probe));
    TPassOptions options;
    options.ReportInterval = 0;
    options.Progress = [](const TGatherProgress&) { return false; };
    TGatherResult result;
    RunLightPasses(room, probe, renderer, options, SecondsNow(), result);
    EXPECT_FALSE(result.Completed);
    EXPECT_EQ(renderer.Started, 2) << "the cancel comes after the first batch, with the second started";
    EXPECT_EQ(renderer.Finished, renderer.Started);
}

// Pictures whose sides are not powers of two: the GL holds them scaled, the
// lightmaps' pixels and their texels differ after every pass.
void WriteOddScene(const TempFolder& scene)
{
    auto write = [&](const char* name, int width, int height, int divisor) {
        std::vector<uint8_t> rgba = TestPicture(width, height, false);
        for (size_t i = 0; i < rgba.size(); ++i)
            if (i % 4 != 3)
                rgba[i] = static_cast<uint8_t>(rgba[i] / divisor);
        TTextureImage image = ImageWithPixels(width, height, rgba);
        ASSERT_TRUE(SaveImageFile(image, scene.File(name)));
    };
    write("black.bmp", 6, 5, 12);  // a little start light, 6 x 5 texels
    write("white.bmp", 5, 3, 1);
    write("red.bmp", 7, 9, 1);
    write("green.bmp", 3, 3, 1);
}

using GatherLightOdd = GlTest;

TEST_F(GatherLightOdd, PicturesOfAnySizeGiveTheReferencePathsLight)
{
    TempFolder scene;
    WriteOddScene(scene);
    TRoom reference = BuiltInRoom();
    TPassOptions gl;
    gl.Seed = 4;
    gl.Path = TProbePath::Reference;
    ASSERT_TRUE(LoadAndGather(reference, scene.Path(), gl).Completed);
    const Pixels expected = CopyLightmaps(reference);

    TRoom room = LoadedRoom(scene.Path(), 1);
    TPassOptions options;
    options.Seed = 4;
    GatherOnOtherThread(room, options);
    EXPECT_EQ(CopyLightmaps(room), expected);
}

TEST(GatherLight, ARoomWithoutPicturesIsRefused)
{
    TRoom room = BuiltInRoom();  // not loaded: no pixels anywhere
    TPassOptions options;
    options.Seed = 1;
    EXPECT_THROW(GatherLight(room, options), std::runtime_error);
}

// Processes simulated by threads: each renders its share and the exchange
// goes through memory, so the splitting and the walk are tested apart from
// any transport.
class TThreadShare : public TPassShare {
public:
    struct TCommon {
        explicit TCommon(int processes) : Processes(processes), Meeting(processes) {}
        int Processes;
        std::barrier<> Meeting;
        std::vector<uint8_t> Light;
    };

    TThreadShare(TCommon& common, int rank) : Common(common), Rank(rank) {}

    void Mine(int64_t probes, int64_t& first, int64_t& count) override
    {
        ShareOfPass(probes, Rank, Common.Processes, first, count);
    }

    void Exchange(const std::vector<uint8_t>& mine, int64_t probes, std::vector<uint8_t>& all) override
    {
        int64_t first = 0, count = 0;
        Mine(probes, first, count);
        if (Rank == 0)
            Common.Light.assign(static_cast<size_t>(probes) * 3, 0);
        Common.Meeting.arrive_and_wait();
        if (count > 0)
            std::memcpy(Common.Light.data() + first * 3, mine.data(), static_cast<size_t>(count) * 3);
        Common.Meeting.arrive_and_wait();
        all = Common.Light;
        Common.Meeting.arrive_and_wait();
    }

private:
    TCommon& Common;
    int Rank;
};

struct ShareCase {
    const char* Name;
    int Processes;
    int LightmapSize;
};

void PrintTo(const ShareCase& shareCase, std::ostream* out)
{
    *out << shareCase.Name;
}

class SharedPasses : public ::testing::TestWithParam<ShareCase> {};

TEST_P(SharedPasses, GiveTheBytesOfOneProcess)
{
    TempFolder scene;
    WriteScene(scene, GetParam().LightmapSize);
    TRoom alone = LoadedRoom(scene.Path(), 1);
    TPassOptions options;
    options.Seed = 12;
    options.Threads = 1;
    const TGatherResult one = GatherLight(alone, options);

    const int processes = GetParam().Processes;
    TThreadShare::TCommon common(processes);
    std::vector<TRoom> rooms;
    std::vector<TGatherResult> results(static_cast<size_t>(processes));
    for (int rank = 0; rank < processes; ++rank)
        rooms.push_back(LoadedRoom(scene.Path(), 1));
    std::vector<std::thread> threads;
    for (int rank = 0; rank < processes; ++rank)
        threads.emplace_back([&, rank] {
            TThreadShare share(common, rank);
            TPassOptions shared = options;
            shared.Share = &share;
            results[static_cast<size_t>(rank)] = GatherLight(rooms[static_cast<size_t>(rank)], shared);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int rank = 0; rank < processes; ++rank) {
        EXPECT_EQ(CopyLightmaps(rooms[static_cast<size_t>(rank)]), CopyLightmaps(alone)) << "rank " << rank;
        EXPECT_EQ(results[static_cast<size_t>(rank)].Probes, one.Probes) << "rank " << rank;
        EXPECT_TRUE(results[static_cast<size_t>(rank)].Completed);
    }
}

// 16 quads of 2 x 2 texels are 64 probes a pass: 70 processes leave some
// with none.
INSTANTIATE_TEST_SUITE_P(Processes, SharedPasses,
                         ::testing::Values(ShareCase{"Two", 2, 4}, ShareCase{"Three", 3, 4},
                                           ShareCase{"Five", 5, 3}, ShareCase{"MoreThanProbes", 70, 2}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct SplitCase {
    const char* Name;
    int64_t Probes;
    int Processes;
};

void PrintTo(const SplitCase& splitCase, std::ostream* out)
{
    *out << splitCase.Name;
}

class PassSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PassSplit, SharesFollowEachOtherAndDifferByOneAtMost)
{
    int64_t next = 0, least = GetParam().Probes, most = 0;
    for (int rank = 0; rank < GetParam().Processes; ++rank) {
        int64_t first = -1, count = -1;
        ShareOfPass(GetParam().Probes, rank, GetParam().Processes, first, count);
        EXPECT_EQ(first, next) << "rank " << rank;
        next = first + count;
        least = std::min(least, count);
        most = std::max(most, count);
    }
    EXPECT_EQ(next, GetParam().Probes);
    EXPECT_LE(most - least, 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PassSplit,
                         ::testing::Values(SplitCase{"Even", 1024, 4}, SplitCase{"Uneven", 1000, 7},
                                           SplitCase{"FewerThanProcesses", 3, 8}, SplitCase{"One", 16384, 1},
                                           SplitCase{"Large", int64_t{4096} * 64 * 64, 512}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
