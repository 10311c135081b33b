// Level 0 computed on the CPU must be the GL's own: each picture is uploaded
// with UploadPicture and its level 0 read back, for every size of a table
// and several kinds of picture content.
#include "image/texture_level.h"

#include "image/texture_image.h"
#include "platform/gl_objects.h"
#include "scene/room_textures.h"
#include "tests/support/gl_fixture.h"

#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using TContent = std::function<uint8_t(int x, int y, int channel, std::mt19937& random)>;

struct LevelCase {
    const char* Name;
    std::vector<TLevelSize> Sizes;
    TContent Content;
};

// A failure names the case, not its bytes.
void PrintTo(const LevelCase& levelCase, std::ostream* out)
{
    *out << levelCase.Name;
}

std::vector<TLevelSize> AllSidesUpTo(int most)
{
    std::vector<TLevelSize> sizes;
    for (int w = 1; w <= most; ++w)
        for (int h = 1; h <= most; ++h)
            sizes.push_back({w, h});
    return sizes;
}

std::vector<TLevelSize> PowersOfTwo()
{
    std::vector<TLevelSize> sizes;
    for (int w = 1; w <= 512; w *= 2)
        for (int h = 1; h <= 512; h *= 2)
            sizes.push_back({w, h});
    return sizes;
}

uint8_t Noise(int, int, int, std::mt19937& random)
{
    return static_cast<uint8_t>(random() & 255);
}

// Smooth ramps, different in every channel: the filter's weights show in
// every byte.
uint8_t Ramps(int x, int y, int channel, std::mt19937&)
{
    return static_cast<uint8_t>((x * (channel + 3) + y * (7 - channel) * 5) & 255);
}

// An "F", red on blue: a flipped or shifted picture cannot pass.
uint8_t LetterF(int x, int y, int channel, std::mt19937&)
{
    const bool ink = x % 8 == 1 || (y % 8 == 6 && x % 8 < 6) || (y % 8 == 3 && x % 8 < 4);
    const uint8_t red[4] = {230, 20, 10, 255}, blue[4] = {15, 40, 220, 128};
    return ink ? red[channel] : blue[channel];
}

// All 255: the mean of full texels must stay 255, not wrap.
uint8_t Full(int, int, int, std::mt19937&)
{
    return 255;
}

class TextureLevel : public GlTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(TextureLevel, EqualsTheLevelTheGlHolds)
{
    std::mt19937 random(17);
    int checked = 0;
    for (const TLevelSize& size : GetParam().Sizes) {
        TTextureImage image;
        image.Width = size.Width;
        image.Height = size.Height;
        AllocPixels(image);
        uint8_t* pixel = image.Pixels.get();
        for (int y = 0; y < size.Height; ++y)
            for (int x = 0; x < size.Width; ++x)
                for (int c = 0; c < 4; ++c)
                    *pixel++ = GetParam().Content(x, y, c, random);
        GlName texture;
        UploadPicture(texture, image, TTextureWrap::ClampToEdge);
        TLevelSize glSize;
        TextureLevelSize(texture.Name, glSize.Width, glSize.Height);
        std::vector<uint8_t> glLevel;
        ReadTextureLevel(texture.Name, glSize.Width, glSize.Height, glLevel);

        std::vector<uint8_t> level;
        TLevelSize levelSize;
        UploadedLevel(size.Width, size.Height, image.Pixels.get(), level, levelSize);
        const std::string what = std::to_string(size.Width) + " x " + std::to_string(size.Height);
        ASSERT_EQ(levelSize.Width, glSize.Width) << what;
        ASSERT_EQ(levelSize.Height, glSize.Height) << what;
        EXPECT_EQ(UploadKeepsPicture(size.Width, size.Height),
                  glSize.Width == size.Width && glSize.Height == size.Height)
            << what;
        for (size_t i = 0; i < level.size(); ++i)
            ASSERT_EQ(level[i], glLevel[i]) << what << ": byte " << i << " (texel " << i / 4 << ", channel "
                                            << i % 4 << ")";
        ++checked;
    }
    EXPECT_EQ(checked, static_cast<int>(GetParam().Sizes.size()));
}

// Past the GL's largest side (16384 here) GLU halves both sides together
// until they fit: a picture twice the largest each way is halved by its own
// rounded mean of four, any other goes through the box filter (which reads
// more than two rows or columns for one texel only here).
const std::vector<TLevelSize> PastTheLimit = {{16385, 1}, {32768, 2}, {40000, 3}, {70000, 1},
                                               {3, 20000}, {24577, 5}, {70000, 20}, {12, 50000}};

INSTANTIATE_TEST_SUITE_P(
    Pictures, TextureLevel,
    ::testing::Values(LevelCase{"AllSidesTo70Noise", AllSidesUpTo(70), Noise},
                      LevelCase{"AllSidesTo70Ramps", AllSidesUpTo(70), Ramps},
                      LevelCase{"AllSidesTo40LetterF", AllSidesUpTo(40), LetterF},
                      LevelCase{"AllSidesTo40Full", AllSidesUpTo(40), Full},
                      LevelCase{"LargerSides", {{96, 96}, {100, 37}, {129, 200}, {300, 5}, {511, 513}}, Noise},
                      LevelCase{"PowersOfTwoKept", PowersOfTwo(), Noise},
                      LevelCase{"PastTheLimit", PastTheLimit, Noise}),
    [](const auto& info) { return std::string(info.param.Name); });

// The size rule against the GL's own answer for the sizes GLU asks about:
// GLU asks whether a power-of-two size fits by a proxy of its level 1.
using UploadedSize = GlTest;

TEST_F(UploadedSize, LargestSideIsTheGlsLimit)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    EXPECT_EQ(largest, GlMaxTextureSize);
    for (int a = 0; a <= 16; ++a)
        for (int b = 0; b <= 16; ++b) {
            const int w = 1 << a, h = 1 << b;
            glTexImage2D(GL_PROXY_TEXTURE_2D, 1, GL_RGBA, w > 1 ? w / 2 : 1, h > 1 ? h / 2 : 1, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
            GLint proxyWidth = 0;
            glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &proxyWidth);
            const TLevelSize size = UploadedLevelSize(w, h);
            EXPECT_EQ(proxyWidth != 0, size.Width == w && size.Height == h) << w << " x " << h;
        }
}

}  // namespace
