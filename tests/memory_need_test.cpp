// The memory a room needs, estimated from its plan and its pictures' sizes
// before it is built, and the refusal of a room that cannot fit.
#include "app/commands/memory_need.h"

#include "app/commands/room_choice.h"
#include "scene/split_room.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TRoomPictureSizes Sizes(int lightmap, int surface)
{
    TRoomPictureSizes sizes;
    sizes.Start = {lightmap, lightmap};
    sizes.Surfaces = {{surface, surface}, {surface, surface}};
    return sizes;
}

// The lightmaps' part grows with their number and their texels, the
// pictures' with theirs; the GL adds its textures.
TEST(RoomMemoryNeed, GrowsWithTheLightmapsAndThePictures)
{
    const TRoom builtIn = ChosenRoom(TRoomOptions{});
    const TRoom split = MakeRoom(SplitBuiltInRoomPlan(8, 4));
    const TMemoryNeed small = RoomMemoryNeed(builtIn, Sizes(32, 4), 2, false);
    EXPECT_GE(small.Lightmaps, 16 * 32 * 32 * 24);
    EXPECT_LT(small.Total(), int64_t{80} << 20) << "the built-in room at 32 x 32 needs little";
    const TMemoryNeed finer = RoomMemoryNeed(builtIn, Sizes(64, 4), 2, false);
    EXPECT_NEAR(static_cast<double>(finer.Lightmaps) / small.Lightmaps, 4.0, 0.2);
    const TMemoryNeed more = RoomMemoryNeed(split, Sizes(32, 4), 2, false);
    EXPECT_NEAR(static_cast<double>(more.Lightmaps) / small.Lightmaps,
                static_cast<double>(split.Lightmaps.size()) / builtIn.Lightmaps.size(), 0.01);
    EXPECT_GT(more.Drawing, small.Drawing);
    const TMemoryNeed pictures = RoomMemoryNeed(builtIn, Sizes(32, 2048), 2, false);
    EXPECT_GE(pictures.Pictures, 2 * 2048 * 2048 * 24);
    EXPECT_GT(RoomMemoryNeed(builtIn, Sizes(32, 2048), 2, true).Pictures, pictures.Pictures);
}

// The room the hostile run met: 4,096 x 4,096 lightmaps under thousands of
// quads want terabytes, and the message says so and what to shrink.
TEST(CheckMemoryNeed, RefusesARoomOfTerabytesSayingWhatToShrink)
{
    const TRoom room = MakeRoom(SplitBuiltInRoomPlan(26, 1));
    ASSERT_EQ(room.Lightmaps.size(), 4066u);
    const TRoomPictureSizes sizes = Sizes(4096, 4);
    const TMemoryNeed need = RoomMemoryNeed(room, sizes, 2, false);
    EXPECT_GT(need.Total(), int64_t{1} << 40);
    try {
        CheckMemoryNeed(room, sizes, need, int64_t{16} << 30, "this machine has free");
        FAIL() << "taken";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        EXPECT_EQ(text.rfind("the room needs about ", 0), 0u) << text;
        EXPECT_NE(text.find(" TB of memory to be lit ("), std::string::npos) << text;
        EXPECT_NE(text.find(" lightmaps of 4096 x 4096 texels (the size of black.bmp): "), std::string::npos) << text;
        EXPECT_NE(text.find("more than the 16.0 GB this machine has free: make black.bmp smaller"), std::string::npos)
            << text;
    }
    EXPECT_NO_THROW(CheckMemoryNeed(room, sizes, need, need.Total(), "this machine has free"));
}

// An atlas: its lightmaps' part grows with the square of the density, and
// a room too dense for the machine is told to ask for fewer texels.
TEST(RoomMemoryNeed, OfAnAtlasGrowsWithTheDensitySquared)
{
    const TRoom coarse = MakeRoom(BuiltInRoomPlan(), {.TexelsPerUnit = 8});
    const TRoom fine = MakeRoom(BuiltInRoomPlan(), {.TexelsPerUnit = 16});
    const TMemoryNeed coarseNeed = RoomMemoryNeed(coarse, Sizes(32, 4), 2, false);
    const TMemoryNeed fineNeed = RoomMemoryNeed(fine, Sizes(32, 4), 2, false);
    // The built-in room's faces cover about 11,500 square units (its six
    // walls 9,600, the blocks the rest).
    EXPECT_NEAR(static_cast<double>(coarseNeed.AtlasTexels), 11500.0 * 64, 200.0 * 64);
    EXPECT_NEAR(static_cast<double>(fineNeed.Lightmaps) / coarseNeed.Lightmaps, 4.0, 0.01);
    EXPECT_EQ(RoomMemoryNeed(ChosenRoom(TRoomOptions{}), Sizes(32, 4), 2, false).AtlasTexels, 0);
    try {
        CheckMemoryNeed(fine, Sizes(32, 4), fineNeed, fineNeed.Total() / 2, "this machine has free");
        FAIL() << "taken";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("(an atlas of about "), std::string::npos) << text;
        EXPECT_NE(text.find(": ask for fewer texels per unit (--texels-per-unit)"), std::string::npos) << text;
    }
}

TEST(MemoryAvailable, IsWhatTheMachineHasAtMost)
{
    std::string limitedBy;
    const int64_t available = MemoryAvailable(limitedBy);
    EXPECT_GT(available, 0);
    EXPECT_FALSE(limitedBy.empty());
}

struct ByteCase {
    int64_t Bytes;
    const char* Text;
};

class ByteTextTest : public testing::TestWithParam<ByteCase> {};

TEST_P(ByteTextTest, SaysTheSizeInItsUnit)
{
    EXPECT_EQ(ByteText(GetParam().Bytes), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ByteTextTest,
                         testing::Values(ByteCase{830, "830 bytes"}, ByteCase{1536, "1.5 kB"},
                                         ByteCase{int64_t{512} << 20, "512.0 MB"},
                                         ByteCase{int64_t{3} << 40, "3.0 TB"}));

}  // namespace
