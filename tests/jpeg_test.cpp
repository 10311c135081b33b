// JPEG pictures written by PIL and ImageMagick (tests/pictures, made by
// make_pictures.py): two rows of two cells of one colour each, 16 x 16
// pixels, which JPEG's losses change by a few levels at most.
#include "image/jpeg.h"

#include "image/image_file.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/image_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Bytes = std::vector<uint8_t>;
using TColour = std::array<int, 3>;

std::string Picture(const std::string& name) { return std::string(RADIOSITY_SOURCE_DIR) + "/tests/pictures/" + name; }

constexpr int Width = 32;
constexpr int Height = 32;
// Quality 95 on cells of one colour aligned with JPEG's blocks.
constexpr int LossTolerance = 6;

// make_pictures.py's cells: top row, bottom row.
const TColour Cells[2][2] = {{{{220, 30, 40}}, {{30, 60, 210}}}, {{{40, 190, 60}}, {{240, 240, 230}}}};
const int CellGreys[2][2] = {{30, 200}, {110, 250}};

struct TJpegCase {
    std::string File;
    bool Grey;
    int Bits;  // the file's bits a pixel
    int Tolerance;
};

void PrintTo(const TJpegCase& test, std::ostream* out) { *out << test.File; }

class JpegKinds : public testing::TestWithParam<TJpegCase> {};

// Row 0 of the record is the bottom row: the bottom cells' colours first.
// Within two pixels of a cell's edge the colour blends with the next cell's
// (a JPEG stores colour at half the resolution, and its decoder smooths it
// between neighbours, as every viewer's does): those pixels are not looked at.
TEST_P(JpegKinds, ReadAsTheCellsBottomRowFirst)
{
    const TJpegCase& test = GetParam();
    TTextureImage image;
    ASSERT_TRUE(LoadJPEG(image, Picture(test.File)));
    ASSERT_EQ(image.Width, Width);
    ASSERT_EQ(image.Height, Height);
    EXPECT_EQ(image.BitsPerPixel, test.Bits);
    Bytes rgba = PixelBytesOf(image);
    int worst = 0;
    for (int row = 0; row < Height; ++row)
        for (int x = 0; x < Width; ++x) {
            const int cellRow = row < Height / 2 ? 1 : 0;  // record row 0 is the bottom
            const int cellColumn = x / 16;
            const int grey = CellGreys[cellRow][cellColumn];
            const TColour expected = test.Grey ? TColour{grey, grey, grey} : Cells[cellRow][cellColumn];
            const uint8_t* pixel = &rgba[(size_t(row) * Width + x) * 4];
            ASSERT_EQ(pixel[3], 255);
            const bool nearEdge = std::abs(row % 16 - 7.5) > 5 || std::abs(x % 16 - 7.5) > 5;
            for (int c = 0; c < 3 && !nearEdge; ++c)
                worst = std::max(worst, std::abs(pixel[c] - expected[c]));
        }
    EXPECT_LE(worst, test.Tolerance);
}

// ImageMagick's CMYK file has an Adobe marker and inverted inks; its
// conversion from RGB and ours back lose a little more than the others.
INSTANTIATE_TEST_SUITE_P(Files, JpegKinds,
                         testing::Values(TJpegCase{"baseline.jpg", false, 24, LossTolerance},
                                         TJpegCase{"progressive.jpg", false, 24, LossTolerance},
                                         TJpegCase{"grey.jpg", true, 8, LossTolerance},
                                         TJpegCase{"cmyk_adobe.jpg", false, 32, 2 * LossTolerance}),
                         [](const testing::TestParamInfo<TJpegCase>& info) {
                             return info.param.File.substr(0, info.param.File.find('.'));
                         });

// Damaged files are refused without pixels: cut short (it would show grey
// below its end), not a JPEG at all.
TEST(Jpeg, DamagedFilesAreRefused)
{
    Bytes whole = ReadFileBytes(Picture("baseline.jpg"));
    const std::pair<std::string, Bytes> cases[] = {
        {"cut short", ReadFileBytes(Picture("cut_short.jpg"))},
        {"a PNG file", ReadFileBytes(Picture("rgb8.png"))},
        {"start marker only", Bytes(whole.begin(), whole.begin() + 3)},
        {"empty", {}},
    };
    for (const auto& [what, bytes] : cases) {
        TTextureImage image = ImageWithPixels(1, 1, {1, 2, 3, 4});
        TImageSource source = MemorySource(bytes.data(), bytes.size(), "bad.jpg");
        EXPECT_FALSE(DecodeJPEG(image, source)) << what;
        EXPECT_EQ(image.Pixels, nullptr) << what;
    }
}

TEST(Jpeg, MemoryAndFileAgree)
{
    Bytes bytes = ReadFileBytes(Picture("progressive.jpg"));
    TTextureImage fromMemory, fromFile;
    ASSERT_TRUE(LoadImageBytes(fromMemory, bytes.data(), bytes.size(), "embedded"));
    ASSERT_TRUE(LoadImageFile(fromFile, Picture("progressive.jpg")));
    EXPECT_EQ(PixelBytesOf(fromMemory), PixelBytesOf(fromFile));
}

}  // namespace
