// Which pixels a triangle covers: the rasteriser's set-up and clipping
// against the GL drawing the very same triangles. Each triangle adds one to
// the pixels it covers, so the counts show every pixel covered twice or left
// out where triangles share an edge, and every pixel the two disagree on.
#include "raster/clip.h"
#include "raster/triangle_setup.h"

#include "platform/gl.h"
#include "tests/support/gl_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr int ViewPixels = 32;

struct TClipCorner {
    float x, y, z, w;
};

using TTriangles = std::vector<std::array<TClipCorner, 3>>;

// The GL's count of the triangles covering each pixel, bottom row first.
std::vector<int> GlCounts(const TTriangles& triangles)
{
    GlFramebuffer target(ViewPixels, ViewPixels);
    target.Bind();
    glViewport(0, 0, ViewPixels, ViewPixels);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4ub(1, 1, 1, 1);
    for (const auto& triangle : triangles) {
        glBegin(GL_TRIANGLES);
        for (const TClipCorner& c : triangle)
            glVertex4f(c.x, c.y, c.z, c.w);
        glEnd();
    }
    glDisable(GL_BLEND);
    std::vector<uint8_t> rgba(ViewPixels * ViewPixels * 4);
    glReadPixels(0, 0, ViewPixels, ViewPixels, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<int> counts(ViewPixels * ViewPixels);
    for (size_t k = 0; k < counts.size(); ++k)
        counts[k] = rgba[4 * k];
    TestContext().Target().Bind();
    return counts;
}

void CountCoverage(const TRasterVertex& a, const TRasterVertex& b, const TRasterVertex& c, std::vector<int>& counts)
{
    TRasterTriangle tri;
    if (!SetUpTriangle(a, b, c, TCulling::None, ViewPixels, tri))
        return;
    for (int py = tri.Bottom; py <= tri.Top; ++py)
        for (int px = tri.Left; px <= tri.Right; ++px)
            counts[static_cast<size_t>(py) * ViewPixels + px] += Covers(tri, px, py) ? 1 : 0;
}

// The rasteriser's counts: each triangle clipped where a corner lies
// outside the view, its pieces fanned, each set up with nothing culled.
std::vector<int> CpuCounts(const TTriangles& triangles)
{
    const TViewport viewport = SquareViewport(ViewPixels);
    std::vector<int> counts(ViewPixels * ViewPixels, 0);
    for (const auto& triangle : triangles) {
        TRasterVertex v[3];
        for (int k = 0; k < 3; ++k) {
            const float clip[4] = {triangle[k].x, triangle[k].y, triangle[k].z, triangle[k].w};
            v[k] = MakeVertex(clip, 0, 0, viewport);
        }
        const uint32_t any = v[0].ClipMask | v[1].ClipMask | v[2].ClipMask;
        if ((v[0].ClipMask & v[1].ClipMask & v[2].ClipMask) != 0)
            continue;
        if (any == 0) {
            CountCoverage(v[0], v[1], v[2], counts);
            continue;
        }
        TRasterVertex made[MaxClippedCorners * 2];
        const TRasterVertex* corners[MaxClippedCorners + 1];
        const int n = ClipTriangle(v[0], v[1], v[2], any, viewport, made, corners);
        for (int k = 2; k < n; ++k)
            CountCoverage(*corners[k - 1], *corners[k], *corners[0], counts);
    }
    return counts;
}

// A fan of triangles about a centre, sharing their edges: clipped where it
// reaches outside the view when it is wide.
TTriangles Fan(std::mt19937& random, float reach)
{
    std::uniform_real_distribution<float> centre(-0.8f, 0.8f), turn(0, 6.2831853f), w(0.6f, 1.8f);
    const TClipCorner middle{centre(random), centre(random), 0, 1};
    // Spokes all round, each gap less than half a turn.
    const int spokes = 3 + static_cast<int>(random() % 9);
    const float start = turn(random), gap = 6.2831853f / spokes;
    std::uniform_real_distribution<float> jitter(-0.3f * gap, 0.3f * gap);
    std::vector<float> angles(static_cast<size_t>(spokes));
    for (int k = 0; k < spokes; ++k)
        angles[static_cast<size_t>(k)] = start + k * gap + jitter(random);
    TTriangles fan;
    for (int k = 0; k < spokes; ++k) {
        const float a0 = angles[static_cast<size_t>(k)], a1 = angles[static_cast<size_t>((k + 1) % spokes)];
        const float w0 = w(random), w1 = w(random);
        // Corners in clip coordinates with w: the same point on the screen
        // whatever w is, different once clipped.
        fan.push_back({middle,
                       TClipCorner{(middle.x + reach * std::cos(a0)) * w0, (middle.y + reach * std::sin(a0)) * w0, 0, w0},
                       TClipCorner{(middle.x + reach * std::cos(a1)) * w1, (middle.y + reach * std::sin(a1)) * w1, 0, w1}});
    }
    return fan;
}

// A grid of squares split into two triangles each, all edges shared.
TTriangles Grid(std::mt19937& random, int cells)
{
    std::uniform_real_distribution<float> offset(-0.1f, 0.1f), jitter(-0.02f, 0.02f);
    const float x0 = -0.9f + offset(random), y0 = -0.9f + offset(random), step = 1.8f / cells;
    std::vector<TClipCorner> points;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i)
            points.push_back({x0 + i * step + jitter(random), y0 + j * step + jitter(random), 0, 1});
    auto at = [&](int i, int j) { return points[static_cast<size_t>(j * (cells + 1) + i)]; };
    TTriangles grid;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            grid.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            grid.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return grid;
}

// Triangles anywhere in and around the view: tiny, thin, degenerate (all
// three corners on a line, two at one place), corners behind the eye.
TTriangles Scattered(std::mt19937& random)
{
    std::uniform_real_distribution<float> place(-2.5f, 2.5f), small(-0.05f, 0.05f), w(-0.5f, 2.0f), z(-1.5f, 1.5f);
    TTriangles triangles;
    for (int k = 0; k < 40; ++k) {
        const TClipCorner a{place(random), place(random), z(random), w(random)};
        TClipCorner b{a.x + small(random), a.y + small(random), z(random), a.w};
        TClipCorner c{place(random), place(random), z(random), w(random)};
        switch (k % 4) {
        case 0:  // a tiny one
            c = {a.x + small(random), a.y + small(random), a.z, a.w};
            break;
        case 1:  // three corners on a line
            b = {(a.x + c.x) / 2, (a.y + c.y) / 2, a.z, 1};
            b.w = 1;
            break;
        case 2:  // two corners at one place
            b = a;
            break;
        default:  // any
            b = {place(random), place(random), z(random), w(random)};
        }
        triangles.push_back({a, b, c});
    }
    return triangles;
}

class TriangleCoverage : public GlTest {
protected:
    // The pixels the GL and the rasteriser count differently.
    int Disagreements(const TTriangles& triangles)
    {
        const std::vector<int> gl = GlCounts(triangles), cpu = CpuCounts(triangles);
        int differing = 0;
        for (size_t k = 0; k < gl.size(); ++k)
            differing += gl[k] != cpu[k] ? 1 : 0;
        return differing;
    }
};

TEST_F(TriangleCoverage, SharedEdgesCoverEveryPixelOnceAsTheGlDoes)
{
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        const TTriangles fan = Fan(random, 0.3f + 0.1f * (round % 10));
        EXPECT_EQ(Disagreements(fan), 0) << "fan " << round;
        const TTriangles grid = Grid(random, 2 + round % 30);
        EXPECT_EQ(Disagreements(grid), 0) << "grid " << round;
        // Inside the fan's and the grid's hull every pixel once: no seams,
        // no doubled edges.
        for (int count : CpuCounts(grid))
            ASSERT_LE(count, 1) << "grid " << round;
        for (int count : CpuCounts(fan))
            ASSERT_LE(count, 1) << "fan " << round;
    }
}

TEST_F(TriangleCoverage, ClippedTinyAndDegenerateTrianglesAsTheGlDoes)
{
    std::mt19937 random(12);
    for (int round = 0; round < 300; ++round)
        EXPECT_EQ(Disagreements(Scattered(random)), 0) << "round " << round;
}

}  // namespace
