// The digest the processes of one bake compare: equal for equal inputs,
// different for each input that changes the light.
#include "app/commands/inputs_digest.h"

#include "app/commands/room_choice.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A named change to one input, made in place on the room, the seed or the path.
struct ChangeCase {
    const char* Name;
    std::function<void(TRoom& room, uint32_t& seed, TProbePath& path)> Change;
};

void PrintTo(const ChangeCase& test, std::ostream* out) { *out << test.Name; }

class InputsDigestTest : public testing::TestWithParam<ChangeCase> {};

TEST_P(InputsDigestTest, ChangesWithEveryInput)
{
    TempFolder scene;
    WriteScene(scene, 4);
    // Builds the room afresh each time, so equal digests are compared across two separate loads,
    // not one object.
    auto built = [&] {
        TRoom room = ChosenRoom(TRoomOptions{});
        LoadRoom(room, scene.Path());
        return room;
    };
    TRoom room = built();
    // The digest before any change, with seed 5 on the cpu path.
    const uint64_t same = InputsDigest(room, 5, TProbePath::Cpu);
    EXPECT_EQ(InputsDigest(built(), 5, TProbePath::Cpu), same);
    uint32_t seed = 5;
    TProbePath path = TProbePath::Cpu;
    // The change starts from the very inputs just digested, so any difference comes from it alone.
    GetParam().Change(room, seed, path);
    EXPECT_NE(InputsDigest(room, seed, path), same);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, InputsDigestTest,
    testing::Values(ChangeCase{"Seed", [](TRoom&, uint32_t& seed, TProbePath&) { seed = 6; }},
                    ChangeCase{"Path", [](TRoom&, uint32_t&, TProbePath& path) { path = TProbePath::Gl; }},
                    ChangeCase{"LampPlace", [](TRoom& room, uint32_t&, TProbePath&) { PlaceLamp(room, {0, {1, 19, 0}}); }},
                    ChangeCase{"LampSide", [](TRoom& room, uint32_t&, TProbePath&) { room.LampSide = -1; }},
                    ChangeCase{"OnePixelOfAPicture",
                               [](TRoom& room, uint32_t&, TProbePath&) { room.SurfaceTextures[3].Pixels[5] ^= 1; }},
                    ChangeCase{"TheLightmapSize",
                               [](TRoom& room, uint32_t&, TProbePath&) {
                                   // Only the first lightmap's width and height change, and that
                                   // alone must change the digest.
                                   room.Lightmaps[0].Width = 2;
                                   room.Lightmaps[0].Height = 8;
                               }}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
