// Live light in the background: its full light is what `radiosity bake`
// writes for the same room, lamp places and seed; a first light comes
// before it; a new request or a cancel stops what runs.
#include "solver/live_light.h"

#include "app/commands/bake.h"
#include "image/image_file.h"
#include "scene/lamp_place.h"
#include "scene/room_file.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

const std::string SourceFolder = RADIOSITY_SOURCE_DIR;
const std::string SmallScene = SourceFolder + "/tests/golden/scene";  // 8 x 8 lightmaps

// The room as the window holds it after building it, with lamps placed.
TRoom RoomWithLamps(const std::string& roomFile, const std::string& scene, const std::vector<TLampPlace>& places)
{
    TRoom room = MakeRoom(roomFile.empty() ? BuiltInRoomPlan() : ReadRoomFile(roomFile));
    PlaceLamps(room, places);
    LoadRoom(room, scene);
    return room;
}

TLiveRequest RequestFor(const TRoom& room, uint32_t seed)
{
    TLiveRequest request;
    request.Room = CopyRoomData(room);
    request.Seed = seed;
    request.Threads = 2;
    return request;
}

// Takes lightmaps as they come until nothing runs any more (or the
// deadline); a pass whose lightmaps a later pass replaced before they were
// taken is missing.
std::vector<TLiveLightmaps> LightUntilEnded(TLiveLight& live, double seconds = 300)
{
    std::vector<TLiveLightmaps> taken;
    for (double waited = 0; waited < seconds; waited += 0.0005) {
        const bool ended = live.WaitUntilEnded(0.0005);
        while (std::optional<TLiveLightmaps> light = live.TakeLightmaps())
            taken.push_back(std::move(*light));
        if (ended)
            break;
    }
    return taken;
}

struct BakeCase {
    const char* Name;
    const char* RoomFile;  // "" = built-in
    std::vector<TLampPlace> Places;
};

void PrintTo(const BakeCase& bake, std::ostream* out)
{
    *out << bake.Name;
}

class LiveLightBake : public ::testing::TestWithParam<BakeCase> {};

TEST_P(LiveLightBake, FullLightIsTheBakesBytes)
{
    const std::string roomFile = *GetParam().RoomFile ? SourceFolder + "/" + GetParam().RoomFile : "";
    TempFolder out;
    BakeOptions bake;
    bake.RoomFile = roomFile;
    bake.SceneFolder = SmallScene;
    bake.OutFolder = out.Path();
    bake.Seed = 77;
    bake.LampPlaces = GetParam().Places;
    std::ostringstream err;
    ASSERT_EQ(RunBake(bake, err), 0) << err.str();

    TLiveLight live;
    live.Start(RequestFor(RoomWithLamps(roomFile, SmallScene, GetParam().Places), 77));
    const std::vector<TLiveLightmaps> taken = LightUntilEnded(live);
    ASSERT_FALSE(taken.empty());
    const TLiveLightmaps& full = taken.back();
    ASSERT_TRUE(full.Complete) << "state " << static_cast<int>(live.State().Stage) << " " << live.State().Failure;
    EXPECT_EQ(live.State().Stage, TLiveStage::Done);
    for (size_t i = 0; i < full.Lightmaps.size(); ++i) {
        const TLightmapPixels& lightmap = full.Lightmaps[i];
        TTextureImage image;
        image.Width = lightmap.Width;
        image.Height = lightmap.Height;
        AllocPixels(image);
        std::copy(lightmap.Rgba.begin(), lightmap.Rgba.end(), image.Pixels.get());
        const std::string name = "light" + std::to_string(i) + ".bmp";
        ASSERT_TRUE(SaveImageFile(image, out.File("live-" + name)));
        EXPECT_EQ(ReadFileBytes(out.File("live-" + name)), ReadFileBytes(out.File(name))) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, LiveLightBake,
    ::testing::Values(BakeCase{"BuiltInRoomLampAsBuilt", "", {}},
                      BakeCase{"BuiltInRoomLampMoved", "", {{0, {-11.5f, 17.25f, 8}}}},
                      BakeCase{"HallTwoLampsMoved", "rooms/hall.obj", {{0, {-3, 3.9f, 1.5f}}, {2, {4.5f, 3.9f, -2}}}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(LiveLight, FirstLightComesFirstAtAQuarterOfTheSize)
{
    // 32 x 32 lightmaps: the first light (8 x 8) ends long before the full
    // light's first pass, so its last lightmaps are taken before that
    // pass's replace them.
    TRoom room = RoomWithLamps("", ProjectSceneFolder(), {});
    TLiveLight live;
    const uint64_t number = live.Start(RequestFor(room, 3));
    const std::vector<TLiveLightmaps> taken = LightUntilEnded(live);
    ASSERT_FALSE(taken.empty());
    EXPECT_TRUE(taken.back().Complete);
    bool firstSeen = false;
    for (const TLiveLightmaps& light : taken) {
        EXPECT_EQ(light.Request, number);
        if (light.Stage == TLiveStage::FirstLight) {
            firstSeen = true;
            EXPECT_EQ(light.Lightmaps[0].Width, 8) << "32 / 4";
            EXPECT_EQ(light.Lightmaps[0].Rgba.size(), 8u * 8 * 4);
        } else {
            EXPECT_EQ(light.Lightmaps[0].Width, 32);
        }
    }
    EXPECT_TRUE(firstSeen);
    EXPECT_EQ(taken.front().Stage, TLiveStage::FirstLight);
}

struct SizeCase {
    int32_t Size;
    int32_t FirstLight;
};

class FirstLightSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FirstLightSizes, AQuarterAtLeastTwo)
{
    EXPECT_EQ(FirstLightSize(GetParam().Size), GetParam().FirstLight);
}

INSTANTIATE_TEST_SUITE_P(Sides, FirstLightSizes,
                         ::testing::Values(SizeCase{32, 8}, SizeCase{64, 16}, SizeCase{33, 8}, SizeCase{8, 2},
                                           SizeCase{7, 2}, SizeCase{2, 2}, SizeCase{1, 1}),
                         [](const auto& info) { return "Side" + std::to_string(info.param.Size); });

TEST(LiveLight, FirstLightRoomStartsFromTheTexelsUnderItsTexels)
{
    TRoom room = BuiltInRoom();
    room.Lightmaps.resize(1);
    TTextureImage& start = room.Lightmaps[0];
    start.Width = 8;
    start.Height = 4;
    AllocPixels(start);
    for (int k = 0; k < 8 * 4 * 4; ++k)
        start.Pixels[k] = static_cast<uint8_t>(k);
    TRoom small = FirstLightRoom(room);
    const TTextureImage& shrunk = small.Lightmaps[0];
    ASSERT_EQ(shrunk.Width, 2);
    ASSERT_EQ(shrunk.Height, 2);
    // Texel (1, 1) of 2 x 2 lies over texel (6, 3) of 8 x 4: its centre at
    // three quarters each way.
    EXPECT_EQ(shrunk.Pixels[(1 * 2 + 1) * 4], (3 * 8 + 6) * 4);
    EXPECT_EQ(shrunk.Pixels[0], (1 * 8 + 2) * 4);
}

TEST(LiveLight, ANewRequestStopsTheRunningOneAndOnlyItsLightCompletes)
{
    // 32 x 32 lightmaps: long enough to be running when the next comes.
    TRoom room = RoomWithLamps("", ProjectSceneFolder(), {});
    TLiveLight live;
    const uint64_t first = live.Start(RequestFor(room, 5));
    while (live.State().Stage != TLiveStage::FullLight && live.State().Stage != TLiveStage::Done)
        live.WaitUntilEnded(0.001);
    TRoom moved = RoomWithLamps("", SmallScene, {{0, {6, 18, 6}}});
    const uint64_t second = live.Start(RequestFor(moved, 5));
    EXPECT_GT(second, first);
    const std::vector<TLiveLightmaps> taken = LightUntilEnded(live);
    ASSERT_FALSE(taken.empty());
    ASSERT_TRUE(taken.back().Complete);
    EXPECT_EQ(taken.back().Request, second);
    for (const TLiveLightmaps& light : taken)
        EXPECT_FALSE(light.Request == first && light.Complete) << "the first request's light completed";

    // The same request alone gives the same bytes.
    TLiveLight alone;
    alone.Start(RequestFor(moved, 5));
    const std::vector<TLiveLightmaps> expected = LightUntilEnded(alone);
    ASSERT_FALSE(expected.empty());
    ASSERT_TRUE(expected.back().Complete);
    for (size_t i = 0; i < expected.back().Lightmaps.size(); ++i)
        EXPECT_EQ(taken.back().Lightmaps[i].Rgba, expected.back().Lightmaps[i].Rgba) << "lightmap " << i;
}

TEST(LiveLight, LightOfAnEarlierRequestIsNotHandedOverAfterANewOne)
{
    TRoom room = RoomWithLamps("", ProjectSceneFolder(), {});
    TLiveLight live;
    const uint64_t first = live.Start(RequestFor(room, 5));
    // A pass of the first request ready and not taken...
    while (live.State().PassesDone < 1)
        ASSERT_FALSE(live.WaitUntilEnded(0.001)) << "ended before its first pass was seen";
    const uint64_t second = live.Start(RequestFor(room, 6));
    // ...is for lamps that have moved since.
    const std::optional<TLiveLightmaps> light = live.TakeLightmaps();
    EXPECT_TRUE(!light || light->Request == second) << "a pass of request " << light->Request << ", not " << second;
    EXPECT_GT(second, first);
    live.Cancel();
}

TEST(LiveLight, CancelStopsTheComputationAndNothingCompletes)
{
    // 128 x 128 lightmaps: 2 million probes, minutes of work after the
    // first light's half million; a cancel ends it within a batch.
    TempFolder scene;
    WriteScene(scene, 128);
    TRoom room = RoomWithLamps("", scene.Path(), {});
    TLiveLight live;
    live.Start(RequestFor(room, 9));
    while (live.State().Stage != TLiveStage::FullLight)
        ASSERT_FALSE(live.WaitUntilEnded(0.001)) << "ended before its full light began";
    const int64_t drawn = live.State().ProbesDrawn;
    live.Cancel();
    EXPECT_EQ(live.State().Stage, TLiveStage::Cancelled);
    ASSERT_TRUE(live.WaitUntilEnded(600)) << "still computing long after the cancel";
    // It stopped within the batch it was drawing: counted in batches, not
    // seconds (a batch of the cpu path holds 512 probes at most; one more
    // may have ended between the count and the cancel).
    EXPECT_LE(live.State().ProbesDrawn - drawn, 2 * 512) << "probes drawn after the cancel";
    live.TakeLightmaps();
    EXPECT_EQ(live.State().Stage, TLiveStage::Cancelled);
    EXPECT_FALSE(live.TakeLightmaps().has_value()) << "light arrived after the computation stopped";
    // It starts again afterwards.
    TRoom small = RoomWithLamps("", SmallScene, {});
    live.Start(RequestFor(small, 9));
    const std::vector<TLiveLightmaps> taken = LightUntilEnded(live);
    ASSERT_FALSE(taken.empty());
    EXPECT_TRUE(taken.back().Complete);
}

TEST(LiveLight, ARoomTheCpuPathCannotDrawFails)
{
    TLiveLight live;
    TLiveRequest request;
    request.Room = BuiltInRoom();  // never loaded: no pictures
    request.Seed = 1;
    live.Start(std::move(request));
    ASSERT_TRUE(live.WaitUntilEnded(60));
    EXPECT_EQ(live.State().Stage, TLiveStage::Failed);
    EXPECT_NE(live.State().Failure.find("without pixels"), std::string::npos) << live.State().Failure;
}

}  // namespace
