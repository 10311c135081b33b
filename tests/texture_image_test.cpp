/*
 * Checks the pixel helpers of TTextureImage, whose texels are four bytes stored row after row. The
 * tests cover AddTexelColor's capped add for each channel and the byte it addresses, SwapRedBlue,
 * and SetAlpha. They also check how the helpers and FreePixels treat a record with no pixels.
 */
#include "image/texture_image.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A picture whose pixels all differ, so a wrong address shows.
TTextureImage MakeImage(int width, int height)
{
    TTextureImage image;
    image.Width = width;
    image.Height = height;
    AllocPixels(image);
    // The bytes run i * 7 + 1 modulo 256. For the 24 bytes of a 3 x 2 picture this gives values
    // from 1 to 162, each one different.
    for (int i = 0; i < width * height * 4; ++i)
        image.Pixels[i] = static_cast<uint8_t>(i * 7 + 1);
    return image;
}

// One channel sum: Old plus Added, with the result capped at 255. For example, 100 + 154 stays
// 254, while 100 + 155 and 200 + 100 both give 255.
struct SaturationCase {
    uint8_t Old;
    uint8_t Added;
    uint8_t Expected;
};

class AddTexelSaturation : public ::testing::TestWithParam<SaturationCase> {};

TEST_P(AddTexelSaturation, EachChannelStopsAt255AndAlphaStays)
{
    const SaturationCase c = GetParam();
    TTextureImage image;
    image.Width = 1;
    image.Height = 1;
    AllocPixels(image);
    image.Pixels[0] = image.Pixels[1] = image.Pixels[2] = c.Old;
    image.Pixels[3] = 77;
    // Red and blue get Added while green gets 0, so green must keep Old. Alpha was set to 77 to
    // show that the add never writes byte 3.
    AddTexelColor(image, 0, 0, c.Added, 0, c.Added);
    EXPECT_EQ(image.Pixels[0], c.Expected);
    EXPECT_EQ(image.Pixels[1], c.Old);
    EXPECT_EQ(image.Pixels[2], c.Expected);
    EXPECT_EQ(image.Pixels[3], 77);
}

INSTANTIATE_TEST_SUITE_P(Sums, AddTexelSaturation,
                         ::testing::Values(SaturationCase{100, 154, 254}, SaturationCase{100, 155, 255},
                                           SaturationCase{200, 100, 255}, SaturationCase{255, 1, 255},
                                           SaturationCase{0, 0, 0}),
                         [](const auto& info) {
                             // Names each instance after its sum, such as 100_plus_155.
                             return std::to_string(info.param.Old) + "_plus_" + std::to_string(info.param.Added);
                         });

TEST(AddTexelColor, AddressesColumnThenRowOfRowMajorPixels)
{
    TTextureImage image;
    image.Width = 4;
    image.Height = 4;
    AllocPixels(image);
    std::memset(image.Pixels.get(), 0, 64);
    // Texel (2, 1) of a 4-wide picture starts at byte (1 * 4 + 2) * 4 = 24. So only bytes 24 to 26
    // may change, and its alpha at byte 27 stays 0.
    AddTexelColor(image, 2, 1, 10, 20, 30);
    for (int i = 0; i < 64; ++i) {
        uint8_t expected = i == 24 ? 10 : i == 25 ? 20 : i == 26 ? 30 : 0;
        EXPECT_EQ(image.Pixels[i], expected) << "byte " << i;
    }
}

TEST(PixelOperations, SwapRedBlueTwiceRestoresAndSetAlphaWritesByte3Only)
{
    TTextureImage image = MakeImage(3, 2);
    std::vector<uint8_t> before(image.Pixels.get(), image.Pixels.get() + 24);
    SwapRedBlue(image);
    EXPECT_EQ(image.Pixels[0], before[2]);
    EXPECT_EQ(image.Pixels[2], before[0]);
    EXPECT_EQ(image.Pixels[1], before[1]);
    // Byte 23 is the last texel's alpha, which the swap leaves as it was.
    EXPECT_EQ(image.Pixels[23], before[23]);
    SwapRedBlue(image);
    EXPECT_EQ(std::vector<uint8_t>(image.Pixels.get(), image.Pixels.get() + 24), before);

    SetAlpha(image, 9);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(image.Pixels[i], i % 4 == 3 ? 9 : before[i]) << "byte " << i;
}

TEST(PixelOperations, EmptyRecordsAreLeftAlone)
{
    // AllocPixels is never called, so Pixels starts null while Width is 0 and Height is 5. The two
    // FreePixels calls in a row must still leave Pixels null and the sizes unchanged.
    TTextureImage image;
    image.Width = 0;
    image.Height = 5;
    SwapRedBlue(image);  // no pixels to touch: must not dereference anything
    SetAlpha(image, 1);
    FreePixels(image);
    FreePixels(image);
    EXPECT_EQ(image.Pixels, nullptr);
    EXPECT_EQ(ImageWidth(image), 0);
    EXPECT_EQ(ImageHeight(image), 5);
}

}  // namespace
