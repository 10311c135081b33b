// The GL's arithmetic as the program writes it down once, held against the
// GL itself: float conversion, the 8-bit linear filter, the blend, and how
// quads and polygons become triangles. The GL cases draw into a small
// target with identity matrices, so that every value a fragment sees is the
// one the test gave.
#include "raster/gl_arithmetic.h"

#include "platform/gl.h"
#include "raster/texels.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/image_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

constexpr int Side = 32;  // the GL cases' target, Side x Side pixels

// ---- Float to integer ------------------------------------------------------

struct RoundCase {
    const char* Name;
    float Value;
    int32_t Rounded;
};

class Rounding : public ::testing::TestWithParam<RoundCase> {};

TEST_P(Rounding, IsTheProcessorsConversion)
{
    EXPECT_EQ(RoundToInt(GetParam().Value), GetParam().Rounded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rounding,
    ::testing::Values(RoundCase{"HalfToEvenDown", 2.5f, 2}, RoundCase{"HalfToEvenUp", 3.5f, 4},
                      RoundCase{"NegativeHalfToEven", -2.5f, -2}, RoundCase{"JustBelowAHalf", 0.49999997f, 0},
                      RoundCase{"LargestBelowTwoToThe31", 2147483520.0f, 2147483520},
                      RoundCase{"TwoToThe31IsOutOfRange", 2147483648.0f, INT32_MIN},
                      RoundCase{"FarBelowIsOutOfRange", -1e20f, INT32_MIN},
                      RoundCase{"NaNIsOutOfRange", std::numeric_limits<float>::quiet_NaN(), INT32_MIN}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Snapping, PutsThePixelCentreAtAWholeNumberOfSubpixels)
{
    EXPECT_EQ(SnapToSubpixel(0.5f), 0);
    EXPECT_EQ(SnapToSubpixel(1.5f), SubpixelsPerPixel);
    EXPECT_EQ(SnapToSubpixel(0.5f + 1.0f / 512), 0) << "half a subpixel rounds to even";
    EXPECT_EQ(SnapToSubpixel(0.5f + 3.0f / 512), 2);
    EXPECT_EQ(PixelOfSubpixel(-1), -1) << "the floor, below zero too";
}

// ---- The filter, on its own ---------------------------------------------------

// A row of two texels of grey levels 0 and 200: along s a linear lookup
// moves from one to the other between the two texel centres, s = 1/4 and
// s = 3/4, and stays at the edge texel outside them.
TTexels TwoGreys()
{
    const std::vector<uint8_t> rgba = {0, 0, 0, 255, 200, 200, 200, 255};
    return MakeTexels(2, 1, rgba.data());
}

struct SampleCase {
    const char* Name;
    float S;
    uint32_t Grey;  // what the GL's linear filter gives there
};

class LinearLookup : public ::testing::TestWithParam<SampleCase> {};

TEST_P(LinearLookup, BlendsTheTwoNearestTexelsClampedToTheEdge)
{
    const TTexels picture = TwoGreys();
    for (float t : {0.0f, 0.5f, 1.0f}) {  // one row: t changes nothing
        const uint32_t texel = SampleLinear(picture, GetParam().S, t);
        EXPECT_EQ(texel & 0xff, GetParam().Grey) << "t = " << t;
        EXPECT_EQ((texel >> 16) & 0xff, GetParam().Grey);
        EXPECT_EQ(texel >> 24, 255u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LinearLookup,
                         ::testing::Values(SampleCase{"LeftEdgeClamps", 0.0f, 0},
                                           SampleCase{"FirstCentre", 0.25f, 0},
                                           SampleCase{"QuarterWay", 0.375f, 50},  // 200 / 4
                                           SampleCase{"Middle", 0.5f, 100},
                                           SampleCase{"ThreeQuartersWay", 0.625f, 150},
                                           SampleCase{"SecondCentre", 0.75f, 200},
                                           SampleCase{"RightEdgeClamps", 1.0f, 200}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(LinearLookup, AtEachTexelCentreGivesThatTexelWithRowZeroAtTZero)
{
    // An asymmetric picture: a row or column swap, or s and t exchanged,
    // would give another texel.
    constexpr int W = 5, H = 3;
    const std::vector<uint8_t> rgba = TestPicture(W, H, true);
    const TTexels picture = MakeTexels(W, H, rgba.data());
    for (int row = 0; row < H; ++row)
        for (int column = 0; column < W; ++column) {
            uint32_t texel;
            std::memcpy(&texel, &rgba[(static_cast<size_t>(row) * W + column) * 4], 4);
            EXPECT_EQ(SampleLinear(picture, (column + 0.5f) / W, (row + 0.5f) / H), texel) << column << "," << row;
        }
}

struct ProductCase {
    const char* Name;
    uint32_t A, B;
    uint32_t Product;
};

class ChannelProduct : public ::testing::TestWithParam<ProductCase> {};

TEST_P(ChannelProduct, IsRoundedAsAnEightBitBlend)
{
    EXPECT_EQ(MultiplyBytes(GetParam().A, GetParam().B), GetParam().Product);
    EXPECT_EQ(MultiplyBytes(GetParam().B, GetParam().A), GetParam().Product);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelProduct,
                         ::testing::Values(ProductCase{"WhiteKeepsTheOther", 255, 77, 77},
                                           ProductCase{"BlackGivesBlack", 0, 200, 0},
                                           ProductCase{"FullTimesFull", 255, 255, 255},
                                           ProductCase{"HalfTimesHalfRoundsDown", 128, 128, 64},  // 64.25
                                           ProductCase{"RoundsUpFromAHalfAndMore", 1, 128, 1},    // 0.502
                                           ProductCase{"RoundsDownBelowAHalf", 1, 127, 0},        // 0.498
                                           // 136.5016: the shifts' rounding, not round(a b / 255)
                                           ProductCase{"ShiftsRoundAHairAboveAHalfDown", 152, 229, 136}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- Against the GL ----------------------------------------------------------

// A target of Side x Side pixels with identity matrices: clip coordinates
// are window positions over Side / 2.
class GlArithmetic : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        Target = GlFramebuffer(Side, Side);
        Target.Bind();
        glViewport(0, 0, Side, Side);
        glClearColor(0, 0, 0, 0);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glShadeModel(GL_SMOOTH);
    }
    void TearDown() override
    {
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        TestContext().Target().Bind();
    }

    // Pixel (x, y) as an RGBA word.
    std::vector<uint32_t> Read()
    {
        std::vector<uint32_t> pixels(Side * Side);
        glReadPixels(0, 0, Side, Side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // A quad covering pixel (x, y) exactly.
    static void PixelQuad(int x, int y)
    {
        const float x0 = 2.0f * x / Side - 1, y0 = 2.0f * y / Side - 1, step = 2.0f / Side;
        glVertex2f(x0, y0);
        glVertex2f(x0 + step, y0);
        glVertex2f(x0 + step, y0 + step);
        glVertex2f(x0, y0 + step);
    }

    GlFramebuffer Target;
};

// A picture of noise, a power of two a side, with the wraps it is drawn
// with.
struct FilterCase {
    const char* Name;
    int Width, Height;
    float Reach;  // coordinates from -Reach to 1 + Reach
    TWrap WrapS = TWrap::ClampToEdge, WrapT = TWrap::ClampToEdge;
};

class GlFilter : public GlArithmetic, public ::testing::WithParamInterface<FilterCase> {};

// Each pixel a quad whose four corners carry one texture coordinate: the
// fragment samples exactly there.
TEST_P(GlFilter, IsTheGlsLookupAtAnyCoordinate)
{
    const FilterCase& c = GetParam();
    std::mt19937 random(static_cast<uint32_t>(c.Width * 131 + c.Height));
    std::vector<uint8_t> rgba(static_cast<size_t>(c.Width) * c.Height * 4);
    for (uint8_t& byte : rgba)
        byte = static_cast<uint8_t>(random());
    const TTexels texels = MakeTexels(c.Width, c.Height, rgba.data(), c.WrapS, c.WrapT);
    auto glWrap = [](TWrap wrap) { return wrap == TWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE; };
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, glWrap(c.WrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, glWrap(c.WrapT));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, c.Width, c.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);

    std::uniform_real_distribution<float> coordinate(-c.Reach, 1 + c.Reach);
    int differing = 0;
    for (int round = 0; round < 8; ++round) {
        std::vector<float> s(Side * Side), t(Side * Side);
        glBegin(GL_QUADS);
        for (int k = 0; k < Side * Side; ++k) {
            s[k] = coordinate(random);
            t[k] = coordinate(random);
            glTexCoord2f(s[k], t[k]);
            PixelQuad(k % Side, k / Side);
        }
        glEnd();
        const std::vector<uint32_t> gl = Read();
        for (int k = 0; k < Side * Side; ++k) {
            const uint32_t cpu = SampleLinear(texels, s[k], t[k]);
            if (cpu != gl[k] && differing++ < 3)
                ADD_FAILURE() << std::hex << "at (" << s[k] << ", " << t[k] << "): GL " << gl[k] << ", CPU " << cpu;
        }
    }
    EXPECT_EQ(differing, 0);
    glDeleteTextures(1, &texture);
}

constexpr TWrap Repeat = TWrap::Repeat, Clamp = TWrap::ClampToEdge;

INSTANTIATE_TEST_SUITE_P(
    Pictures, GlFilter,
    ::testing::Values(FilterCase{"Square", 8, 8, 0.2f}, FilterCase{"Wide", 32, 4, 0.5f},
                      FilterCase{"Tall", 2, 64, 0.1f}, FilterCase{"OneTexel", 1, 1, 1},
                      FilterCase{"Large", 256, 128, 0.01f},
                      // Repeating far outside 0..1, below 0 too: the coordinates' last bits
                      // decide the texel there.
                      FilterCase{"RepeatingFarOut", 16, 8, 60, Repeat, Repeat},
                      FilterCase{"RepeatingLargeFarOut", 256, 256, 300, Repeat, Repeat},
                      FilterCase{"RepeatingAlongSOnly", 8, 4, 3, Repeat, Clamp},
                      FilterCase{"RepeatingAlongTOnly", 4, 32, 3, Clamp, Repeat},
                      FilterCase{"RepeatingOneTexel", 1, 1, 5, Repeat, Repeat},
                      FilterCase{"RepeatingOneRow", 64, 1, 2, Repeat, Repeat}),
    [](const auto& info) { return std::string(info.param.Name); });

// Every pair of bytes: the first drawn, the second blended over it with
// (GL_ZERO, GL_SRC_COLOR), three channels a pixel.
TEST_F(GlArithmetic, BlendMultipliesEveryPairOfBytesAsMultiplyBytes)
{
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    uint32_t pair = 0;
    int differing = 0;
    while (pair < 256 * 256) {
        const uint32_t first = pair;
        for (int pass = 0; pass < 2; ++pass) {
            pass == 0 ? glDisable(GL_BLEND) : glEnable(GL_BLEND);
            glBegin(GL_QUADS);
            for (int k = 0; k < Side * Side; ++k) {
                uint8_t channel[3];
                for (int c = 0; c < 3; ++c) {
                    const uint32_t p = (first + 3 * k + c) % (256 * 256);
                    channel[c] = static_cast<uint8_t>(pass == 0 ? p & 0xff : p >> 8);
                }
                glColor4ub(channel[0], channel[1], channel[2], 255);
                PixelQuad(k % Side, k / Side);
            }
            glEnd();
        }
        const std::vector<uint32_t> gl = Read();
        for (int k = 0; k < Side * Side; ++k)
            for (int c = 0; c < 3; ++c) {
                const uint32_t p = (first + 3 * k + c) % (256 * 256);
                const uint32_t got = (gl[k] >> (8 * c)) & 0xff;
                if (got != MultiplyBytes(p & 0xff, p >> 8) && differing++ < 3)
                    ADD_FAILURE() << (p & 0xff) << " x " << (p >> 8) << ": GL " << got;
            }
        pair += 3 * Side * Side;
    }
    EXPECT_EQ(differing, 0);
}

// How a primitive of several corners becomes triangles: the GL's own draw
// of it against GL_TRIANGLES in the order the program states. Smooth
// colours and depths at the corners show the order: a triangle
// interpolates from its first corner, so the same triangle with its corners
// turned rounds its pixels differently.
struct PrimitiveCase {
    const char* Name;
    GLenum Mode;      // GL_QUADS or GL_POLYGON
    int Corners;
    float Reach;      // the corners' distance from the middle; beyond 1 some lie outside the view
};

class GlPrimitive : public GlArithmetic, public ::testing::WithParamInterface<PrimitiveCase> {};

struct TCorner {
    float X, Y, Z, Colour[3];
};

// The triangles the program draws the primitive as.
std::vector<std::array<int, 3>> StatedTriangles(const PrimitiveCase& c, const std::vector<TCorner>& corners)
{
    std::vector<std::array<int, 3>> triangles;
    if (c.Mode == GL_QUADS) {
        bool outside = false;
        for (const TCorner& corner : corners)
            outside = outside || std::abs(corner.X) > 1 || std::abs(corner.Y) > 1;
        for (const auto& split : outside ? ClippedQuadSplit : WholeQuadSplit)
            triangles.push_back({split[0], split[1], split[2]});
        return triangles;
    }
    for (int k = 2; k < c.Corners; ++k)
        triangles.push_back(FanTriangle(k));
    return triangles;
}

TEST_P(GlPrimitive, IsDrawnAsTheTrianglesTheProgramStates)
{
    const PrimitiveCase& c = GetParam();
    std::mt19937 random(static_cast<uint32_t>(c.Corners * 7 + c.Mode));
    std::uniform_real_distribution<float> unit(0, 1), middle(-0.3f, 0.3f);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    int differing = 0;
    for (int round = 0; round < 200; ++round) {
        // A convex polygon round a middle point, corners at any depth.
        std::vector<TCorner> corners;
        const float cx = middle(random), cy = middle(random);
        for (int k = 0; k < c.Corners; ++k) {
            const float angle = 6.2831853f * (k + 0.8f * unit(random)) / c.Corners;
            const float reach = c.Reach * (0.7f + 0.3f * unit(random));
            corners.push_back({cx + reach * std::cos(angle), cy + reach * std::sin(angle), 2 * unit(random) - 1,
                               {unit(random), unit(random), unit(random)}});
        }
        auto send = [&](int k) {
            glColor3fv(corners[static_cast<size_t>(k)].Colour);
            glVertex3f(corners[static_cast<size_t>(k)].X, corners[static_cast<size_t>(k)].Y,
                       corners[static_cast<size_t>(k)].Z);
        };
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBegin(c.Mode);
        for (int k = 0; k < c.Corners; ++k)
            send(k);
        glEnd();
        const std::vector<uint32_t> primitive = Read();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBegin(GL_TRIANGLES);
        for (const auto& triangle : StatedTriangles(c, corners))
            for (int k : triangle)
                send(k);
        glEnd();
        differing += Read() != primitive ? 1 : 0;
    }
    EXPECT_EQ(differing, 0) << "of 200 primitives";
    glDisable(GL_DEPTH_TEST);
}

INSTANTIATE_TEST_SUITE_P(
    Primitives, GlPrimitive,
    ::testing::Values(PrimitiveCase{"QuadInside", GL_QUADS, 4, 0.9f}, PrimitiveCase{"QuadCut", GL_QUADS, 4, 1.6f},
                      PrimitiveCase{"TriangleAsPolygon", GL_POLYGON, 3, 0.9f},
                      PrimitiveCase{"PentagonInside", GL_POLYGON, 5, 0.9f},
                      PrimitiveCase{"OctagonInside", GL_POLYGON, 8, 0.9f},
                      PrimitiveCase{"HexagonCut", GL_POLYGON, 6, 1.6f}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
