// The lit picture of a quad on the CPU: linear lookups with clamp to edge,
// the 8-bit product, and the size and orientation of the result. The
// comparison with what the renderer draws is in gltf_export_test.cpp.
#include "app/commands/lit_picture.h"

#include "tests/support/image_builder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace {

using Texel = std::array<uint8_t, 4>;

Texel TexelOf(const std::vector<uint8_t>& rgba, int width, int column, int row)
{
    const size_t at = (static_cast<size_t>(row) * width + column) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

// A row of two texels of grey levels 0 and 200: along s a linear lookup
// moves from one to the other between the two texel centres, s = 1/4 and
// s = 3/4, and stays at the edge texel outside them.
TTextureImage TwoGreys()
{
    return ImageWithPixels(2, 1, {0, 0, 0, 255, 200, 200, 200, 255});
}

struct SampleCase {
    const char* Name;
    double S;
    uint8_t Grey;  // what the GL's linear filter gives there
};

class LinearLookup : public ::testing::TestWithParam<SampleCase> {};

TEST_P(LinearLookup, BlendsTheTwoNearestTexelsClampedToTheEdge)
{
    const TTextureImage picture = TwoGreys();
    for (double t : {0.0, 0.5, 1.0}) {  // one row: t changes nothing
        const Texel texel = SampleLinear(picture, GetParam().S, t);
        EXPECT_EQ(texel[0], GetParam().Grey) << "t = " << t;
        EXPECT_EQ(texel[2], GetParam().Grey);
        EXPECT_EQ(texel[3], 255);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LinearLookup,
                         ::testing::Values(SampleCase{"LeftEdgeClamps", 0.0, 0},
                                           SampleCase{"FirstCentre", 0.25, 0},
                                           SampleCase{"QuarterWay", 0.375, 50},  // 200 / 4
                                           SampleCase{"Middle", 0.5, 100},
                                           SampleCase{"ThreeQuartersWay", 0.625, 150},
                                           SampleCase{"SecondCentre", 0.75, 200},
                                           SampleCase{"RightEdgeClamps", 1.0, 200}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(LinearLookup, AtEachTexelCentreGivesThatTexelWithRowZeroAtTZero)
{
    // An asymmetric picture: a row or column swap, or s and t exchanged,
    // would give another texel.
    constexpr int W = 5, H = 3;
    const std::vector<uint8_t> rgba = TestPicture(W, H, true);
    const TTextureImage picture = ImageWithPixels(W, H, rgba);
    for (int row = 0; row < H; ++row)
        for (int column = 0; column < W; ++column)
            EXPECT_EQ(SampleLinear(picture, (column + 0.5) / W, (row + 0.5) / H), TexelOf(rgba, W, column, row))
                << column << "," << row;
}

struct ProductCase {
    const char* Name;
    uint8_t A, B;
    uint8_t Product;
};

class ChannelProduct : public ::testing::TestWithParam<ProductCase> {};

TEST_P(ChannelProduct, IsRoundedAsAnEightBitBlend)
{
    EXPECT_EQ(MultiplyChannels(GetParam().A, GetParam().B), GetParam().Product);
    EXPECT_EQ(MultiplyChannels(GetParam().B, GetParam().A), GetParam().Product);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelProduct,
                         ::testing::Values(ProductCase{"WhiteKeepsTheOther", 255, 77, 77},
                                           ProductCase{"BlackGivesBlack", 0, 200, 0},
                                           ProductCase{"FullTimesFull", 255, 255, 255},
                                           ProductCase{"HalfTimesHalfRoundsDown", 128, 128, 64},  // 64.25
                                           ProductCase{"RoundsUpFromAHalfAndMore", 1, 128, 1},    // 0.502
                                           ProductCase{"RoundsDownBelowAHalf", 1, 127, 0}),       // 0.498
                         [](const auto& info) { return std::string(info.param.Name); });

struct SizeCase {
    const char* Name;
    int SurfaceWidth, SurfaceHeight;
    int LightmapWidth, LightmapHeight;
    int Width, Height;  // of the lit picture: the finer along each axis
};

class LitPictureSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(LitPictureSize, IsTheFinerOfTheTwoAlongEachAxis)
{
    const SizeCase& c = GetParam();
    const TTextureImage surface = ImageWithPixels(c.SurfaceWidth, c.SurfaceHeight,
                                                  TestPicture(c.SurfaceWidth, c.SurfaceHeight, false));
    const TTextureImage lightmap = ImageWithPixels(c.LightmapWidth, c.LightmapHeight,
                                                   TestPicture(c.LightmapWidth, c.LightmapHeight, false));
    const TTextureImage lit = LitPicture(surface, lightmap);
    EXPECT_EQ(lit.Width, c.Width);
    EXPECT_EQ(lit.Height, c.Height);
    ASSERT_TRUE(lit.Pixels);
}

INSTANTIATE_TEST_SUITE_P(Cases, LitPictureSize,
                         ::testing::Values(SizeCase{"SameSize", 4, 4, 4, 4, 4, 4},
                                           SizeCase{"SurfaceFiner", 8, 8, 4, 4, 8, 8},
                                           SizeCase{"LightmapFiner", 1, 1, 4, 2, 4, 2},
                                           SizeCase{"FinerAlongDifferentAxes", 8, 2, 3, 6, 8, 6}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(LitPicture, AtOneSizeIsTheProductTexelByTexel)
{
    constexpr int W = 4, H = 3;
    const std::vector<uint8_t> colours = TestPicture(W, H, true);
    const std::vector<uint8_t> light = TestPicture(W, H, false);
    const TTextureImage lit = LitPicture(ImageWithPixels(W, H, colours), ImageWithPixels(W, H, light));
    const std::vector<uint8_t> product = PixelBytesOf(lit);
    for (int row = 0; row < H; ++row)
        for (int column = 0; column < W; ++column) {
            const Texel a = TexelOf(colours, W, column, row), b = TexelOf(light, W, column, row);
            const Texel got = TexelOf(product, W, column, row);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(got[c], std::lround(a[c] * b[c] / 255.0)) << column << "," << row << " channel " << c;
            EXPECT_EQ(got[3], 255) << "the lit picture is opaque whatever the surface's alpha";
        }
}

TEST(LitPicture, ACoarserFactorIsBlendedBetweenItsTexelCentres)
{
    // A white lightmap of 4 texels over the two greys: the lit picture's
    // texel centres s = 1/8, 3/8, 5/8, 7/8 see 0, 50, 150 and 200.
    const TTextureImage lightmap = ImageWithPixels(4, 1, std::vector<uint8_t>(16, 255));
    const std::vector<uint8_t> lit = PixelBytesOf(LitPicture(TwoGreys(), lightmap));
    ASSERT_EQ(lit.size(), 16u);
    EXPECT_EQ(lit[0], 0);
    EXPECT_EQ(lit[4], 50);
    EXPECT_EQ(lit[8], 150);
    EXPECT_EQ(lit[12], 200);
}

}  // namespace
