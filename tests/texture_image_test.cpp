#include "image/texture_image.h"
#include "tests/support/gl_fixture.h"

#include <cstring>

namespace {

// A 2 x 2 picture whose four pixels all differ, so a wrong address shows.
TTextureImage MakeImage(int width, int height)
{
    TTextureImage image;
    image.Width = width;
    image.Height = height;
    AllocPixels(image);
    for (int i = 0; i < width * height * 4; ++i)
        image.Pixels[i] = static_cast<uint8_t>(i * 7 + 1);
    image.MinFilter = GL_NEAREST;
    image.MagFilter = GL_NEAREST;
    image.WrapS = GL_REPEAT;
    image.WrapT = GL_REPEAT;
    return image;
}

GLint BoundTexture()
{
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return name;
}

GLint TextureParameter(GLuint name, GLenum parameter)
{
    glBindTexture(GL_TEXTURE_2D, name);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
    return value;
}

using TextureUpload = GlTest;

TEST_F(TextureUpload, WithoutPixelsTouchesNothingAndKeepsTheName)
{
    TTextureImage image = MakeImage(2, 2);
    UploadTexture(image);
    const GLuint first = image.TextureID;
    ASSERT_NE(first, 0u);

    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    FreePixels(image);
    UploadTexture(image);

    EXPECT_EQ(image.TextureID, first);
    EXPECT_TRUE(glIsTexture(first));
    EXPECT_EQ(BoundTexture(), static_cast<GLint>(other)) << "an upload without pixels bound something";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureUpload, ReplacesTheEarlierTextureAndLeavesTheNewOneBound)
{
    TTextureImage image = MakeImage(2, 2);
    UploadTexture(image);
    const GLuint first = image.TextureID;
    UploadTexture(image);
    const GLuint second = image.TextureID;
    ASSERT_NE(second, 0u);
    if (second != first) {
        EXPECT_FALSE(glIsTexture(first)) << "the first texture was not deleted";
    }
    EXPECT_EQ(BoundTexture(), static_cast<GLint>(second));

    // Level 0 holds exactly the pixels.
    uint8_t read[16] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read);
    EXPECT_EQ(std::memcmp(read, image.Pixels.get(), 16), 0);
}

TEST_F(TextureUpload, FiltersEndLinearAndWrapTakesEffectAtTheNextUpload)
{
    TTextureImage image = MakeImage(2, 2);  // asks for GL_NEAREST and GL_REPEAT
    UploadTexture(image);
    EXPECT_EQ(TextureParameter(image.TextureID, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(TextureParameter(image.TextureID, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(TextureParameter(image.TextureID, GL_TEXTURE_WRAP_S), GL_REPEAT);

    SetWrap(image, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(TextureParameter(image.TextureID, GL_TEXTURE_WRAP_S), GL_REPEAT) << "SetWrap reached GL";
    UploadTexture(image);
    EXPECT_EQ(TextureParameter(image.TextureID, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(TextureParameter(image.TextureID, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
}

TEST_F(TextureUpload, BindImageWithoutTextureKeepsTheBinding)
{
    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    TTextureImage empty;
    BindImage(empty);
    EXPECT_EQ(BoundTexture(), static_cast<GLint>(other));

    TTextureImage image = MakeImage(1, 1);
    UploadTexture(image);
    glBindTexture(GL_TEXTURE_2D, other);
    BindImage(image);
    EXPECT_EQ(BoundTexture(), static_cast<GLint>(image.TextureID));
}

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
                             return std::to_string(info.param.Old) + "_plus_" + std::to_string(info.param.Added);
                         });

TEST(AddTexelColor, AddressesColumnThenRowOfRowMajorPixels)
{
    TTextureImage image;
    image.Width = 4;
    image.Height = 4;
    AllocPixels(image);
    std::memset(image.Pixels.get(), 0, 64);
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
    EXPECT_EQ(image.Pixels[23], before[23]);
    SwapRedBlue(image);
    EXPECT_EQ(std::vector<uint8_t>(image.Pixels.get(), image.Pixels.get() + 24), before);

    SetAlpha(image, 9);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(image.Pixels[i], i % 4 == 3 ? 9 : before[i]) << "byte " << i;
}

TEST(PixelOperations, EmptyRecordsAreLeftAlone)
{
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
