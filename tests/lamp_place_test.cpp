// Lamps placed anywhere: `--lamp-at N:X,Y,Z` read, and a lamp's centre moved
// with its shape kept, on either lamp side.
#include "scene/lamp_place.h"

#include "app/commands/bake.h"
#include "app/commands/cli.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <ostream>

namespace {

// One case of the parse table: the text given, whether it must be read, and the lamp and centre it
// must give when read; refused cases leave Expected empty, as it is never looked at.
struct PlaceText {
    const char* Name;
    const char* Text;
    bool Valid;
    TLampPlace Expected;
};

// Lets gtest print a failing case by its Name instead of dumping the struct's bytes.
void PrintTo(const PlaceText& text, std::ostream* out)
{
    *out << text.Name;
}

class LampPlaceParsing : public ::testing::TestWithParam<PlaceText> {};

TEST_P(LampPlaceParsing, ReadsThePlaceOrSaysWhatIsWrong)
{
    // Starts from a place no case yields, lamp 99 at 7,7,7, so a refused text that still wrote
    // into it is caught below.
    TLampPlace place{99, {7, 7, 7}};
    std::string why;
    const bool read = ParseLampPlace(GetParam().Text, place, why);
    // The reason is shown only when the answer differs from what the case expects.
    ASSERT_EQ(read, GetParam().Valid) << why;
    if (read) {
        EXPECT_EQ(why, "");
        EXPECT_EQ(place.Lamp, GetParam().Expected.Lamp);
        EXPECT_EQ(place.Centre.x, GetParam().Expected.Centre.x);
        EXPECT_EQ(place.Centre.y, GetParam().Expected.Centre.y);
        EXPECT_EQ(place.Centre.z, GetParam().Expected.Centre.z);
    } else {
        // A refusal must both state the accepted form and quote the text back.
        EXPECT_NE(why.find("N:X,Y,Z"), std::string::npos) << why;
        EXPECT_NE(why.find(GetParam().Text), std::string::npos) << why;
        EXPECT_EQ(place.Lamp, 99) << "a refused text changes nothing";
    }
}

// 1e39 is beyond the largest float, about 3.4e38, so it is refused like inf; HugeLamp is a lamp
// number too large for the field, refused rather than wrapped.
INSTANTIATE_TEST_SUITE_P(
    Texts, LampPlaceParsing,
    ::testing::Values(PlaceText{"Whole", "0:1,2,3", true, {0, {1, 2, 3}}},
                      PlaceText{"Fractions", "2:-1.5,19,0.25", true, {2, {-1.5f, 19, 0.25f}}},
                      PlaceText{"Exponent", "1:1e-3,-2E1,3", true, {1, {1e-3f, -20, 3}}},
                      PlaceText{"NoLamp", ":1,2,3", false, {}}, PlaceText{"NoColon", "0 1,2,3", false, {}},
                      PlaceText{"NegativeLamp", "-1:1,2,3", false, {}},
                      PlaceText{"TwoNumbers", "0:1,2", false, {}}, PlaceText{"FourNumbers", "0:1,2,3,4", false, {}},
                      PlaceText{"EmptyNumber", "0:1,,3", false, {}}, PlaceText{"Empty", "", false, {}},
                      PlaceText{"NotANumber", "0:nan,2,3", false, {}}, PlaceText{"Infinite", "0:1,inf,3", false, {}},
                      PlaceText{"OutOfFloat", "0:1,2,1e39", false, {}}, PlaceText{"Space", "0: 1,2,3", false, {}},
                      PlaceText{"Trailing", "0:1,2,3x", false, {}}, PlaceText{"HugeLamp", "99999999999:1,2,3", false, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(LampPlace, TextReadsBackToTheSameBits)
{
    // A short decimal, a value next to 19, the largest float and the smallest subnormal: each must
    // come back through LampPlaceText and ParseLampPlace bit for bit, so the text has to carry
    // enough digits for any float.
    for (float value : {0.1f, -19.000002f, 3.4028235e38f, 1e-45f, 12345.678f}) {
        const TLampPlace place{3, {value, -value, value / 3}};
        TLampPlace again;
        std::string why;
        ASSERT_TRUE(ParseLampPlace(LampPlaceText(place), again, why)) << LampPlaceText(place) << ": " << why;
        EXPECT_EQ(again.Lamp, 3);
        EXPECT_EQ(again.Centre.x, place.Centre.x);
        EXPECT_EQ(again.Centre.y, place.Centre.y);
        EXPECT_EQ(again.Centre.z, place.Centre.z);
    }
}

TEST(LampPlace, TheBakeTakesEveryPlaceInOrder)
{
    // Two --lamp-at flags with another option between them: both are kept, in the order given.
    std::vector<const char*> args = {"radiosity", "bake", "--lamp-at", "1:4,5,6", "--lamp", "floor",
                                     "--lamp-at", "0:-1,2.5,3"};
    CommandLine line = ParseCommandLine(static_cast<int>(args.size()), args.data());
    ASSERT_EQ(line.What, CommandLine::Kind::Bake) << line.Error;
    ASSERT_EQ(line.Bake.LampPlaces.size(), 2u);
    EXPECT_EQ(line.Bake.LampPlaces[0].Lamp, 1);
    EXPECT_EQ(line.Bake.LampPlaces[0].Centre.z, 6);
    EXPECT_EQ(line.Bake.LampPlaces[1].Lamp, 0);
    EXPECT_EQ(line.Bake.LampPlaces[1].Centre.y, 2.5f);
    // One malformed place turns the whole command line into an error naming the flag's form.
    args = {"radiosity", "bake", "--lamp-at", "0:1,2"};
    line = ParseCommandLine(static_cast<int>(args.size()), args.data());
    EXPECT_EQ(line.What, CommandLine::Kind::Error);
    EXPECT_NE(line.Error.find("--lamp-at takes N:X,Y,Z"), std::string::npos) << line.Error;
}

// 1 for the ceiling lamp, -1 for the floor one; heights below are multiplied by it, so the floor
// cases mirror the ceiling ones in y.
struct SideCase {
    const char* Name;
    int32_t LampSide;
};

class LampPlacing : public ::testing::TestWithParam<SideCase> {};

// The built-in lamp (10 x 10, one unit under the ceiling) moved towards a
// corner: its drawn centre is the point, its drawn corners keep their
// offsets from it, and it stays flat.
TEST_P(LampPlacing, MovesTheDrawnCentreAndKeepsTheShape)
{
    TRoom room = BuiltInRoom();
    room.LampSide = GetParam().LampSide;
    const std::vector<TVector3> before = LampCorners(room, room.Lamps[0]);
    const TVector3 centreBefore = LampCentre(room, 0);
    // The built-in lamp's centre is at 19 or -19.
    EXPECT_EQ(centreBefore.y, 19.0f * GetParam().LampSide);
    // From 19 to 17 (or -19 to -17) moves the lamp two units towards the room's middle, along with
    // a move in x and z.
    const TVector3 target{12.5f, 17.0f * GetParam().LampSide, -9.25f};
    PlaceLamp(room, {0, target});
    const TVector3 centre = LampCentre(room, 0);
    EXPECT_EQ(centre.x, target.x);
    EXPECT_EQ(centre.y, target.y);
    EXPECT_EQ(centre.z, target.z);
    const std::vector<TVector3> after = LampCorners(room, room.Lamps[0]);
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < after.size(); ++k) {
        // Offsets get a tolerance since the subtractions round; the centre itself was compared
        // exactly above.
        EXPECT_FLOAT_EQ(after[k].x - centre.x, before[k].x - centreBefore.x) << "corner " << k;
        EXPECT_FLOAT_EQ(after[k].y - centre.y, before[k].y - centreBefore.y) << "corner " << k;
        EXPECT_FLOAT_EQ(after[k].z - centre.z, before[k].z - centreBefore.z) << "corner " << k;
    }
    // Placing leaves the colour alone: its first component is still 1.
    EXPECT_EQ(room.Lamps[0].Colour.x, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Sides, LampPlacing,
                         ::testing::Values(SideCase{"Ceiling", 1}, SideCase{"Floor", -1}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(LampPlace, ALampTheRoomDoesNotHaveIsRefused)
{
    TRoom room = BuiltInRoom();
    const std::vector<TVector3> before = room.Lamps[0].Corners;
    try {
        // Lamp 1 in a room of one lamp: PlaceLamps throws invalid_argument giving the valid range.
        PlaceLamps(room, {{1, {0, 0, 0}}});
        FAIL() << "lamp 1 of a room of one lamp was placed";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "lamp 1: the room has 1 lamp (0 to 0)");
    }
    // The refused call leaves the lamp where it was; only the first corner's x is checked.
    EXPECT_EQ(room.Lamps[0].Corners[0].x, before[0].x);
}

TEST(LampPlace, ABakeOfALampTheRoomDoesNotHaveStopsBeforeWriting)
{
    TempFolder scene, out;
    // 2 is the lightmap size, as in the scenes of the shared-pass tests.
    WriteScene(scene, 2);
    BakeOptions options;
    options.SceneFolder = scene.Path();
    options.OutFolder = out.Path();
    options.Seed = 1;
    // The first place is valid and the second is not: the bad one still stops the bake before any
    // light file is written.
    options.LampPlaces = {{0, {1, 2, 3}}, {4, {0, 0, 0}}};
    std::ostringstream err;
    EXPECT_EQ(RunBake(options, err), 1);
    // The bake reports in its own words, quoting the flag as given and the lamps' numbering, not
    // PlaceLamps' exception text.
    EXPECT_EQ(err.str(), "radiosity: --lamp-at 4:0,0,0: the room has 1 lamp, numbered 0\n");
    EXPECT_FALSE(std::filesystem::exists(out.File("light0.bmp")));
}

}  // namespace
