// The nearest-sampled lightmap copies: the factor each size gets, the
// resampling arithmetic (the GL's bilinear filter at copy texel centres,
// exact, rounded half to even), and the copies made from the GL's textures.
#include "solver/lightmap_copies.h"

#include "tests/support/gl_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

struct FactorCase {
    const char* Name;
    int Width, Height;
    int Factor;
};

class LightmapCopyFactor : public ::testing::TestWithParam<FactorCase> {};

TEST_P(LightmapCopyFactor, BringsSmallLightmapsToAbout256TexelsAtMostSixteenTimes)
{
    EXPECT_EQ(CopyFactor(GetParam().Width, GetParam().Height), GetParam().Factor);
}

// Factor 0: the lightmap keeps the GL's filter.
INSTANTIATE_TEST_SUITE_P(Sizes, LightmapCopyFactor,
                         ::testing::Values(FactorCase{"OneTexel", 1, 1, 16}, FactorCase{"Of8", 8, 8, 16},
                                           FactorCase{"Of16", 16, 16, 16}, FactorCase{"Default32", 32, 32, 8},
                                           FactorCase{"Of64", 64, 64, 0}, FactorCase{"Of128", 128, 128, 0},
                                           FactorCase{"WideByItsLongerSide", 64, 8, 0},
                                           FactorCase{"TallByItsLongerSide", 16, 32, 8}),
                         [](const auto& info) { return std::string(info.param.Name); });

// One row of texels of one channel (the others zero, alpha 255), resampled
// `factor` times.
std::vector<int> ResampleRow(const std::vector<int>& row, int factor)
{
    const int width = static_cast<int>(row.size());
    std::vector<uint8_t> texels(static_cast<size_t>(width) * 4, 0);
    for (int x = 0; x < width; ++x) {
        texels[4 * x] = static_cast<uint8_t>(row[static_cast<size_t>(x)]);
        texels[4 * x + 3] = 255;
    }
    std::vector<uint8_t> copy(static_cast<size_t>(width) * factor * factor * 4);
    ResampleLevel(texels.data(), width, 1, factor, copy.data());
    std::vector<int> firstRow;
    for (int x = 0; x < width * factor; ++x)
        firstRow.push_back(copy[4 * x]);
    return firstRow;
}

struct RowCase {
    const char* Name;
    std::vector<int> Row;
    int Factor;
    std::vector<int> Expected;
};

class LightmapResampling : public ::testing::TestWithParam<RowCase> {};

TEST_P(LightmapResampling, IsTheGlFilterNextToCopyTexelCentres)
{
    EXPECT_EQ(ResampleRow(GetParam().Row, GetParam().Factor), GetParam().Expected);
}

// At factor 4, copy texel m looks (2m + 1) * 32 - 128 of 256ths of a texel
// past the centre of texel 0, one 256th after that for even m and before it
// for odd m: -95, -33 (before texel 0: clamped to it), 33, 95, 161, 223
// (between texels 0 and 1, the weight of texel 1 in 256ths), 289, 351 (past
// the last texel: clamped). A step from 0 to 255 at weight 33 gives
// (255 * 33 + 128) / 256 = 33.37, rounded down: 33.
INSTANTIATE_TEST_SUITE_P(
    Rows, LightmapResampling,
    ::testing::Values(RowCase{"RampClampedAtBothEnds", {0, 255}, 4, {0, 0, 33, 95, 160, 222, 255, 255}},
                      // 128 * 33 / 256 = 16.5: the GL rounds halves up.
                      RowCase{"HalvesRoundUpAsTheGlRoundsThem", {0, 128}, 4, {0, 0, 17, 48, 81, 112, 128, 128}},
                      RowCase{"DownwardStep", {255, 0}, 4, {255, 255, 222, 160, 95, 33, 0, 0}},
                      // At factor 2: -63, 63, 193, 319 (texel 1 + 63), 449, 575.
                      RowCase{"FactorTwoQuarters", {0, 100, 200}, 2, {0, 25, 75, 125, 175, 200}},
                      RowCase{"FactorOneKeepsEveryTexel", {7, 200, 13}, 1, {7, 200, 13}},
                      RowCase{"OneTexelStaysFlat", {90}, 4, {90, 90, 90, 90}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(LightmapResamplingInTwoDimensions, StepsAcrossFirstThenUpAndKeepsChannelsApart)
{
    // Texel (x, y): red 0, 64, 128, 255 at (0,0), (1,0), (0,1), (1,1); green
    // the same turned; blue constant; alpha 255.
    const uint8_t texels[16] = {0, 0, 9, 255, 64, 128, 9, 255, 128, 64, 9, 255, 255, 255, 9, 255};
    uint8_t copy[8 * 8 * 4];
    ResampleLevel(texels, 2, 2, 4, copy);
    // Copy texel (3, 2): weight 95 across, 33 up. Red: across, row 0 gives
    // (64 * 95 + 128) / 256 = 24.25 -> 24 and row 1 (128 * 161 + 255 * 95 +
    // 128) / 256 = 175.6 -> 175; up, (24 * 223 + 175 * 33 + 128) / 256 =
    // 43.96 -> 43 (exact arithmetic would give 44). Green likewise: 48, 135,
    // then 59.
    const uint8_t* at = copy + 4 * (2 * 8 + 3);
    EXPECT_EQ(at[0], 43);
    EXPECT_EQ(at[1], 59);
    EXPECT_EQ(at[2], 9);
    EXPECT_EQ(at[3], 255);
}

class LightmapCopiesOfTextures : public GlTest {};

TEST_F(LightmapCopiesOfTextures, AreMadeFromTheTexturesAsTheGlHoldsThem)
{
    // A 12 x 12 lightmap: gluBuild2DMipmaps scales it to 16 x 16, which the
    // copy must start from (256 x 256 at factor 16), not from the 12 x 12
    // pixels.
    TRoom room;
    room.Lightmaps.resize(3);
    std::mt19937 generator(5);
    for (int i : {0, 2}) {
        TTextureImage& image = room.Lightmaps[static_cast<size_t>(i)];
        image.Width = image.Height = 12;
        AllocPixels(image);
        for (int k = 0; k < 12 * 12 * 4; ++k)
            image.Pixels[k] = static_cast<uint8_t>(generator());
    }
    TRoomTextures textures;
    UploadLightmapTextures(room, textures);
    TLightmapCopies copies;
    UpdateLightmapCopies(copies, room, textures);

    constexpr int Side = 16 * 16;
    ASSERT_EQ(CopyFactor(16, 16), 16);
    std::vector<uint8_t> level(16 * 16 * 4), expected(Side * Side * 4), got(Side * Side * 4);
    glBindTexture(GL_TEXTURE_2D, textures.Lightmaps[2].Name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
    ResampleLevel(level.data(), 16, 16, 16, expected.data());
    const GLuint copy = LightmapCopy(copies, textures.Lightmaps[2].Name);
    ASSERT_NE(copy, textures.Lightmaps[2].Name);
    glBindTexture(GL_TEXTURE_2D, copy);
    GLint width = 0, height = 0, filter = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    ASSERT_EQ(width, Side);
    ASSERT_EQ(height, Side);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
    EXPECT_EQ(filter, GL_NEAREST);
    EXPECT_EQ(got, expected);
    // A texture that is no lightmap of the room is its own copy; so is none.
    EXPECT_EQ(LightmapCopy(copies, 0), 0u);
    EXPECT_EQ(LightmapCopy(copies, copy), copy);
}

TEST_F(LightmapCopiesOfTextures, LargeLightmapsKeepTheGlsFilter)
{
    TRoom room;
    room.Lightmaps.resize(1);
    TTextureImage& image = room.Lightmaps[0];
    image.Width = image.Height = 64;
    AllocPixels(image);
    std::fill(image.Pixels.get(), image.Pixels.get() + 64 * 64 * 4, uint8_t{90});
    TRoomTextures textures;
    UploadLightmapTextures(room, textures);
    TLightmapCopies copies;
    UpdateLightmapCopies(copies, room, textures);
    EXPECT_EQ(LightmapCopy(copies, textures.Lightmaps[0].Name), textures.Lightmaps[0].Name);
}

// What the GL's filter returns at given texture coordinates (one per
// pixel of a width x 1 target), read back as RGBA bytes.
std::vector<uint8_t> FilteredByTheGl(GLuint texture, const std::vector<float>& st)
{
    const char* const vertex = R"(#version 330 core
void main() { gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1), 0.0, 1.0); }
)";
    const char* const fragment = R"(#version 330 core
uniform sampler2D Lightmap;
uniform sampler2D Where;
out vec4 Colour;
void main() { Colour = texture(Lightmap, texelFetch(Where, ivec2(gl_FragCoord.xy), 0).rg); }
)";
    const int count = static_cast<int>(st.size() / 2);
    std::string why;
    GlName program = LinkProgram(vertex, fragment, why);
    EXPECT_TRUE(program.Name) << why;
    GlName where = MakeTexture(), vertexArray = MakeVertexArray();
    glBindTexture(GL_TEXTURE_2D, where.Name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG32F, count, 1, 0, GL_RG, GL_FLOAT, st.data());
    GlFramebuffer target(count, 1);
    target.Bind();
    glViewport(0, 0, count, 1);
    glUseProgram(program.Name);
    glUniform1i(glGetUniformLocation(program.Name, "Lightmap"), 0);
    glUniform1i(glGetUniformLocation(program.Name, "Where"), 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, where.Name);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(vertexArray.Name);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    std::vector<uint8_t> pixels = ReadTargetRgba(count, 1);
    glBindVertexArray(0);
    glUseProgram(0);
    TestContext().Target().Bind();
    return pixels;
}

TEST_F(LightmapCopiesOfTextures, HoldWhatTheGlsFilterGivesWhereTheyLook)
{
    // A random 16 x 16 lightmap, copied 16 times: copy texel (m, n) looks
    // at 256ths (m * 16 - 120 +- 1, n * 16 - 120 +- 1) past texel (0, 0)'s
    // centre. The GL is asked there, a quarter of a 256th further on so that
    // its rounding of the position cannot go either way.
    TRoom room;
    room.Lightmaps.resize(1);
    TTextureImage& image = room.Lightmaps[0];
    image.Width = image.Height = 16;
    AllocPixels(image);
    std::mt19937 generator(11);
    for (int k = 0; k < 16 * 16 * 4; ++k)
        image.Pixels[k] = static_cast<uint8_t>(generator());
    TRoomTextures textures;
    UploadLightmapTextures(room, textures);
    TLightmapCopies copies;
    UpdateLightmapCopies(copies, room, textures);
    ASSERT_EQ(CopyFactor(16, 16), 16);
    std::vector<uint8_t> copy(256 * 256 * 4);
    glBindTexture(GL_TEXTURE_2D, LightmapCopy(copies, textures.Lightmaps[0].Name));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, copy.data());

    std::vector<float> st;
    std::vector<int> texels;
    for (int n = 0; n < 256; n += 7)
        for (int m = 0; m < 256; m += 5) {
            const int u = m * 16 - 120 + (m % 2 == 0 ? 1 : -1), v = n * 16 - 120 + (n % 2 == 0 ? 1 : -1);
            st.push_back((u + 128 + 0.25f) / (16 * 256));
            st.push_back((v + 128 + 0.25f) / (16 * 256));
            texels.push_back(n * 256 + m);
        }
    const std::vector<uint8_t> filtered = FilteredByTheGl(textures.Lightmaps[0].Name, st);
    int differing = 0;
    for (size_t k = 0; k < texels.size(); ++k)
        for (int c = 0; c < 4; ++c)
            differing += filtered[4 * k + c] != copy[4 * static_cast<size_t>(texels[k]) + c] ? 1 : 0;
    EXPECT_EQ(differing, 0) << "of " << texels.size() * 4 << " bytes";
}

}  // namespace
