// The lit picture of a quad on the CPU: the size and orientation of the
// result, the product of the two pictures. The filter and the blend it is
// made with are held against the GL in gl_arithmetic_test.cpp, the whole
// picture against what the renderer draws in gltf_export_test.cpp.
#include "app/commands/lit_picture.h"

#include "raster/gl_arithmetic.h"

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

// A row of two texels of grey levels 0 and 200.
TTextureImage TwoGreys()
{
    return ImageWithPixels(2, 1, {0, 0, 0, 255, 200, 200, 200, 255});
}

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
                EXPECT_EQ(got[c], MultiplyBytes(a[c], b[c])) << column << "," << row << " channel " << c;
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
