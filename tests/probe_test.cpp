// The hemisphere probe: its weight table, the averaging, its own framebuffer
// and the views it sets.
#include "solver/probe.h"

#include "solver/gl_probe.h"

#include "platform/random.h"
#include "scene/room.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <malloc.h>
#include <random>
#include <vector>

namespace {

// Weight [i][j] of a 32 x 32 probe: row i, column j.
float Weight(const TProbe& probe, int i, int j)
{
    return probe.Weights[static_cast<size_t>(i) * probe.Width + j];
}

class Probe : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        SetUpProbe(32, 32, 1, 1);
        AllocProbePixels(G, P);
        BuildProbeWeights(P);
    }
    void TearDown() override { ReleaseProbeView(G); }

    // The probe prepared and its GL view set up.
    void SetUpProbe(int32_t width, int32_t height, float scale, uint32_t seed)
    {
        PrepareProbe(P, width, height, scale, seed);
        SetProbeView(G, P);
    }

    void FillPixels(uint8_t value) { std::memset(G.Pixels.get(), value, 32 * 32 * 3); }
    void SetPixel(int row, int column, uint8_t r, uint8_t g, uint8_t b)
    {
        uint8_t* p = G.Pixels.get() + 3 * (row * 32 + column);
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }

    TProbe P;
    TGlProbe G;
};

TEST_F(Probe, WeightsAreHalfOnTheFirstRowAndColumn)
{
    for (int k = 0; k < 32; ++k) {
        EXPECT_EQ(Weight(P, 0, k), 0.5f) << k;
        EXPECT_EQ(Weight(P, k, 0), 0.5f) << k;
    }
}

TEST_F(Probe, WeightTableHasTheKnownShape)
{
    // 3.14 rather than pi: the last row and column stay a little above 0.5.
    EXPECT_NEAR(Weight(P, 31, 31), 0.5000013f, 1e-7);
    EXPECT_NEAR(Weight(P, 31, 16), 0.50080f, 1e-5);
    EXPECT_NEAR(Weight(P, 16, 16), 0.99876f, 1e-5);
    double sum = 0;
    for (int i = 0; i < 32; ++i) {
        for (int j = 0; j < 32; ++j) {
            EXPECT_EQ(Weight(P, i, j), Weight(P, j, i)) << i << "," << j;
            EXPECT_LE(Weight(P, i, j), Weight(P, 16, 16)) << i << "," << j;
            EXPECT_GE(Weight(P, i, j), 0.5f);
            sum += Weight(P, i, j);
        }
    }
    EXPECT_NEAR(sum / 1024, 0.69006, 5e-6);
}

struct AverageCase {
    const char* Name;
    int Row, Column;  // the one white pixel; -1: a uniform view of `Fill`
    uint8_t Fill;
    double Expected;
};

class ProbeAverage : public Probe, public ::testing::WithParamInterface<AverageCase> {};

TEST_P(ProbeAverage, DividesByPixelsTimes255)
{
    const AverageCase& c = GetParam();
    FillPixels(c.Fill);
    if (c.Row >= 0)
        SetPixel(c.Row, c.Column, 255, 255, 255);
    TVector3 average = AverageProbe(P, G);
    // Five digits: the float accumulators of 1024 sums move the sixth.
    EXPECT_NEAR(average.x, c.Expected, c.Row >= 0 || c.Fill == 0 ? 5e-9 : 5e-6);
    EXPECT_EQ(average.x, average.y);
    EXPECT_EQ(average.x, average.z);
}

INSTANTIATE_TEST_SUITE_P(Views, ProbeAverage,
                         ::testing::Values(AverageCase{"AllBlack", -1, -1, 0, 0.0},
                                           AverageCase{"AllWhite", -1, -1, 255, 0.69006},
                                           AverageCase{"WhiteAtCentre", 16, 16, 0, 0.00097535},
                                           AverageCase{"WhiteOnRow0", 0, 9, 0, 0.00048828},
                                           AverageCase{"WhiteOnColumn0", 20, 0, 0, 0.00048828}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Probe, AverageKeepsChannelsApartAndRowsFromColumns)
{
    // One red pixel in row 31, column 0 (weight 0.5) and one blue in row 0,
    // column 31 (weight 0.5), one green at row 16, column 31 (0.5008).
    FillPixels(0);
    SetPixel(31, 0, 255, 0, 0);
    SetPixel(16, 31, 0, 255, 0);
    SetPixel(0, 31, 0, 0, 255);
    TVector3 average = AverageProbe(P, G);
    EXPECT_NEAR(average.x, 0.5 / 1024, 1e-9);
    EXPECT_NEAR(average.y, Weight(P, 16, 31) / 1024.0, 1e-9);
    EXPECT_GT(average.y, average.x);
    EXPECT_NEAR(average.z, 0.5 / 1024, 1e-9);
}

TEST_F(Probe, SeedGivesTheGeneratorsSequence)
{
    SetUpProbe(32, 32, 1, 12345);
    EXPECT_EQ(P.Seed, 12345u);
    std::mt19937 expected(12345);
    std::uniform_int_distribution<int> draw(0, 254);
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ(RandomInt(P.Random, 255), draw(expected)) << k;
}

TEST_F(Probe, DrawsIntoItsOwnTargetAndGivesTheOuterOneBack)
{
    // Paint the outer (window-like) target grey, probe, and find it untouched.
    SetMainView(G, P, TestTargetSize, TestTargetSize);
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<uint8_t> before = ReadTargetRgba(TestTargetSize, TestTargetSize);

    TempFolder scene;
    WriteScene(scene, 2);
    TRoom box = BuiltInRoom();
    LoadRoom(box, scene.Path());
    TRoomTextures textures;
    UploadRoomTextures(box, textures);
    SetUpProbe(32, 32, 1, 1);
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_NE(static_cast<GLuint>(bound), TestContext().Target().Name());
    // Half a unit under the lamp, looking up: the lamp fills the view.
    TVector3 colour = RenderProbe(G, P, box, textures, {0, 18.5f, 0}, {0, 1, 0}, {1, 0, 0});
    EXPECT_NEAR(colour.x, 0.69006, 5e-6);
    // Looking down at the black floor.
    colour = RenderProbe(G, P, box, textures, {0, 0, 0}, {0, -1, 0}, {1, 0, 0});
    EXPECT_EQ(colour.x, 0.0f);

    SetMainView(G, P, 100, 60);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), TestContext().Target().Name());
    glViewport(0, 0, TestTargetSize, TestTargetSize);
    EXPECT_EQ(ReadTargetRgba(TestTargetSize, TestTargetSize), before);
}

TEST_F(Probe, MainViewSetsViewportAndA45DegreeProjection)
{
    SetMainView(G, P, 200, 100);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 200);
    EXPECT_EQ(viewport[3], 100);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(m[k], k % 5 == 0 ? 1.0f : 0.0f);
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    // gluPerspective: m[5] = cot(fovy / 2), m[0] = m[5] / aspect; the depth
    // terms from the planes 0.1 and 1000.
    const double f = 1 / std::tan(22.5 * M_PI / 180);
    EXPECT_NEAR(m[5], f, 1e-5);
    EXPECT_NEAR(m[0], f / 2, 1e-5);
    EXPECT_NEAR(m[10], -(1000 + 0.1) / (1000 - 0.1), 1e-6);
    EXPECT_NEAR(m[14], -2 * 1000 * 0.1 / (1000 - 0.1), 1e-6);
    EXPECT_EQ(m[11], -1.0f);
    // The probe size stays.
    EXPECT_EQ(P.Width, 32);
    EXPECT_EQ(P.Height, 32);
}

TEST_F(Probe, EyeOffsetAndPlanesScaleWithTheRoom)
{
    // A room a tenth of the built-in one: the eye a ten-thousandth of a unit
    // off the surface, the planes at 0.01 and 100.
    double eye[3], centre[3];
    ProbeEye({1, 2, 3}, {0, 0, 1}, 0.1f, eye, centre);
    EXPECT_DOUBLE_EQ(eye[2], 3 + 0.1f / 1000.0L);
    EXPECT_EQ(centre[2], 4.0);
    ProbeEye({1, 2, 3}, {0, 0, 1}, 1, eye, centre);
    EXPECT_EQ(eye[2], static_cast<double>(1.0L / 1000 + 3));

    SetUpProbe(32, 32, 0.1f, 1);
    GLfloat m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    const double n = 0.1 * 0.1f, f = 1000 * 0.1f;
    EXPECT_NEAR(m[10], -(f + n) / (f - n), 1e-6);
    EXPECT_NEAR(m[14], -2 * f * n / (f - n), 1e-6);
}

TEST_F(Probe, ProbeViewIs90DegreesSquare)
{
    GLfloat m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    EXPECT_NEAR(m[0], 1.0, 1e-6);
    EXPECT_NEAR(m[5], 1.0, 1e-6);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 32);
    EXPECT_EQ(viewport[3], 32);
}

TEST_F(Probe, ASecondSetUpGivesABufferForTheNewSize)
{
    // The probe set up again for a larger view, as another computation may:
    // the read-back buffer must hold the new view whole. A buffer kept at the
    // old size would be overrun, which a build without AddressSanitizer does
    // not notice, so its size is asked of the allocator.
    SetUpProbe(64, 64, 1, 1);
    AllocProbePixels(G, P);
    ASSERT_NE(G.Pixels, nullptr);
    EXPECT_GE(malloc_usable_size(G.Pixels.get()), size_t(64 * 64 * 3));

    // The view read back whole: black, its last (top right) pixel red.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(63, 63, 1, 1);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    ReadProbe(G, P);
    const uint8_t* last = G.Pixels.get() + (64 * 64 - 1) * 3;
    EXPECT_EQ(std::vector<uint8_t>(last, last + 3), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(last - 3, last), (std::vector<uint8_t>{0, 0, 0}));
}

TEST_F(Probe, RefusesSizesItCannotHold)
{
    EXPECT_THROW(PrepareProbe(P, 32, 16, 1, 1), std::invalid_argument);
    EXPECT_THROW(PrepareProbe(P, 30, 30, 1, 1), std::invalid_argument);
    EXPECT_THROW(PrepareProbe(P, 1024, 1024, 1, 1), std::invalid_argument);
}

}  // namespace

namespace {

// The averaging as written for one view: extended precision, each sum
// rounded to float before the next.
TVector3 AverageInExtendedPrecision(const TProbe& P, const uint8_t* pixels)
{
    const int side = P.Width;
    float r = 0, g = 0, b = 0;
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            const uint8_t* p = pixels + 3 * (i * side + j);
            long double w = Weight(P, i, j);
            r = static_cast<float>(r + p[0] * w);
            g = static_cast<float>(g + p[1] * w);
            b = static_cast<float>(b + p[2] * w);
        }
    }
    const long double divisor = 255.0L * side * side;
    return {static_cast<float>(r / divisor), static_cast<float>(g / divisor), static_cast<float>(b / divisor)};
}

// How the views to average lie in memory: the one-by-one probe's RGB rows,
// the batched GL path's RGBA layers (one view after another) and RGBA tiles (views
// side by side in rows of a larger picture). RGBA views are averaged eight
// at a time where the processor can.
struct ViewLayout {
    const char* Name;
    size_t PixelBytes;
    int TilesAcross;  // 1: one view after another
    int Side = 32;    // pixels a side
};

class ProbeViewAveraging : public Probe, public ::testing::WithParamInterface<ViewLayout> {};

TEST_P(ProbeViewAveraging, IsBitForBitTheExtendedPrecisionSum)
{
    // Eleven views: a group of eight (or four) and a part group. Random
    // views, and views of a few levels, whose sums carry far.
    constexpr int Views = 11;
    const ViewLayout& layout = GetParam();
    const int side = layout.Side;
    PrepareProbe(P, side, side, 1, 1);
    const size_t pixel = layout.PixelBytes;
    const size_t rowBytes = side * pixel * layout.TilesAcross;
    const int tileRows = (Views + layout.TilesAcross - 1) / layout.TilesAcross;
    std::vector<uint8_t> memory(rowBytes * side * tileRows);
    std::mt19937 generator(42);
    for (int round = 0; round < 30; ++round) {
        const uint8_t* starts[Views];
        std::vector<std::vector<uint8_t>> packed(Views, std::vector<uint8_t>(side * side * 3));
        for (int v = 0; v < Views; ++v) {
            uint8_t* start = memory.data() + (v / layout.TilesAcross) * side * rowBytes +
                             (v % layout.TilesAcross) * side * pixel;
            for (int i = 0; i < side; ++i)
                for (int j = 0; j < side; ++j)
                    for (size_t c = 0; c < pixel; ++c) {
                        const auto byte = static_cast<uint8_t>((round + v) % 2 ? generator() : (generator() % 3) * 127);
                        start[i * rowBytes + j * pixel + c] = byte;
                        if (c < 3)
                            packed[v][3 * (i * side + j) + c] = byte;
                    }
            starts[v] = start;
        }
        TVector3 got[Views];
        AverageProbeViews(P, starts, Views, pixel, rowBytes, got);
        for (int v = 0; v < Views; ++v) {
            TVector3 want = AverageInExtendedPrecision(P, packed[v].data());
            ASSERT_EQ(got[v].x, want.x) << round << "/" << v;
            ASSERT_EQ(got[v].y, want.y) << round << "/" << v;
            ASSERT_EQ(got[v].z, want.z) << round << "/" << v;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ProbeViewAveraging,
                         ::testing::Values(ViewLayout{"RgbOneAfterAnother", 3, 1},
                                           ViewLayout{"RgbaOneAfterAnother", 4, 1},
                                           ViewLayout{"RgbaSideBySide", 4, 4},
                                           // A row of one run of eight pixels and four more.
                                           ViewLayout{"RgbaTwelvePixelsASide", 4, 4, 12}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
