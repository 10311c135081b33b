#include "bench/bench_rooms.h"

#include <array>
#include <cmath>

void MakeBlack(TTextureImage& image, int size)
{
    FreePixels(image);
    image.Width = image.Height = size;
    AllocPixels(image);
    for (int k = 0; k < size * size; ++k) {
        uint8_t* pixel = image.Pixels.get() + 4 * k;
        pixel[0] = pixel[1] = pixel[2] = 0;
        pixel[3] = 255;
    }
}

TRoom LoadedRoom(TRoomPlan plan, int lightmapSize)
{
    TRoom room = MakeRoom(std::move(plan));
    LoadRoom(room, RADIOSITY_ASSETS);
    for (TTextureImage& lightmap : room.Lightmaps)
        MakeBlack(lightmap, lightmapSize);
    return room;
}

namespace {

// Builds a plan of triangles, each flat colour a surface slot of its own.
struct TPlanBuilder {
    TRoomPlan Plan;

    int Surface(TVector3 colour)
    {
        TSurfaceSource source;
        source.Colour = colour;
        Plan.SurfaceLoads.push_back({Plan.SurfaceSlots, source});
        return Plan.SurfaceSlots++;
    }

    void Triangle(TVector3 a, TVector3 b, TVector3 c, int surface)
    {
        TFacePlan face;
        face.CornerCount = 3;
        face.Corners = {a, b, c, c};
        face.Surface = surface;
        face.SurfaceCoords = {{{0, 0}, {1, 0}, {1, 1}, {1, 1}}};
        Plan.Faces.push_back(face);
    }

    // A flat quad as two triangles, corners counter-clockwise seen from the
    // side it faces.
    void Quad(TVector3 a, TVector3 b, TVector3 c, TVector3 d, int surface)
    {
        Triangle(a, b, c, surface);
        Triangle(a, c, d, surface);
    }

    // A rectangle from `origin` along `u` and `v` (facing u x v) in
    // `nu` x `nv` squares.
    void Grid(TVector3 origin, TVector3 u, TVector3 v, int nu, int nv, int surface)
    {
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i) {
                auto at = [&](int a, int b) {
                    return VectorAdd(origin, VectorAdd(VectorScale(u, float(a) / nu), VectorScale(v, float(b) / nv)));
                };
                Quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), surface);
            }
    }

    // A box from `low` to `high`, its faces facing out; without its bottom
    // where it stands on the floor.
    void Box(TVector3 low, TVector3 high, int surface, bool bottom = true)
    {
        const float x0 = low.x, y0 = low.y, z0 = low.z, x1 = high.x, y1 = high.y, z1 = high.z;
        Quad({x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}, surface);  // top
        if (bottom)
            Quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, surface);
        Quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, surface);  // +z
        Quad({x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, surface);  // -z
        Quad({x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, surface);  // +x
        Quad({x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, surface);  // -x
    }

    // A leg of eight sides from the floor up to `height`, its top closed.
    void Leg(float x, float z, float radius, float height, int surface)
    {
        std::array<TVector3, 8> ring{};
        for (int k = 0; k < 8; ++k) {
            const double angle = 2 * 3.14159265358979 * (k + 0.5) / 8;
            ring[static_cast<size_t>(k)] = {x + radius * static_cast<float>(std::cos(angle)), 0,
                                            z - radius * static_cast<float>(std::sin(angle))};
        }
        for (int k = 0; k < 8; ++k) {
            TVector3 a = ring[static_cast<size_t>(k)], b = ring[static_cast<size_t>((k + 1) % 8)];
            TVector3 c = b, d = a;
            c.y = d.y = height;
            Quad(a, b, c, d, surface);
        }
        TVector3 top[8];
        for (int k = 0; k < 8; ++k) {
            top[k] = ring[static_cast<size_t>(k)];
            top[k].y = height;
        }
        // Counter-clockwise seen from above: the ring runs clockwise there.
        for (int k = 2; k < 8; ++k)
            Triangle(top[0], top[8 - k + 1], top[8 - k], surface);
    }
};

}  // namespace

TRoomPlan FurnishedHallPlan(int rows, int columns)
{
    TPlanBuilder b;
    constexpr float W = 24, H = 4, D = 16;  // x from -12 to 12, y from 0, z from -8 to 8
    const int floor = b.Surface({0.62f, 0.5f, 0.38f});
    const int ceiling = b.Surface({0.92f, 0.92f, 0.9f});
    const int wall = b.Surface({0.78f, 0.8f, 0.84f});
    const int warm = b.Surface({0.85f, 0.55f, 0.4f});
    const int wood = b.Surface({0.55f, 0.36f, 0.2f});
    const int metal = b.Surface({0.3f, 0.3f, 0.32f});
    const int seat = b.Surface({0.2f, 0.35f, 0.6f});
    b.Grid({-W / 2, 0, D / 2}, {W, 0, 0}, {0, 0, -D}, 24, 16, floor);
    b.Grid({-W / 2, H, -D / 2}, {W, 0, 0}, {0, 0, D}, 24, 16, ceiling);
    b.Grid({-W / 2, 0, -D / 2}, {W, 0, 0}, {0, H, 0}, 24, 4, wall);   // z = -8, facing +z
    b.Grid({W / 2, 0, D / 2}, {-W, 0, 0}, {0, H, 0}, 24, 4, wall);    // z = 8
    b.Grid({-W / 2, 0, D / 2}, {0, 0, -D}, {0, H, 0}, 16, 4, warm);   // x = -12, facing +x
    b.Grid({W / 2, 0, -D / 2}, {0, 0, D}, {0, H, 0}, 16, 4, wall);    // x = 12
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const float x = -W / 2 + (i + 0.5f) * W / columns, z = -D / 2 + (j + 0.5f) * D / rows;
            b.Box({x - 0.6f, 0.72f, z - 0.3f}, {x + 0.6f, 0.76f, z + 0.3f}, wood);
            for (float dx : {-0.55f, 0.55f})
                for (float dz : {-0.25f, 0.25f})
                    b.Leg(x + dx, z + dz, 0.025f, 0.72f, metal);
            for (float side : {-0.3f, 0.3f}) {
                const float cx = x + side, cz = z + 0.55f;
                b.Box({cx - 0.22f, 0.45f, cz - 0.22f}, {cx + 0.22f, 0.48f, cz + 0.22f}, seat);
                b.Box({cx - 0.22f, 0.48f, cz + 0.2f}, {cx + 0.22f, 0.9f, cz + 0.23f}, seat);
                for (float dx : {-0.19f, 0.19f})
                    for (float dz : {-0.19f, 0.19f})
                        b.Leg(cx + dx, cz + dz, 0.018f, 0.45f, metal);
            }
        }
    // Six warm lamps 1.2 m square, 5 cm under the ceiling, facing down.
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i) {
            const float x = -W / 2 + (i + 0.5f) * W / 3, z = -D / 2 + (j + 0.5f) * D / 2, y = H - 0.05f;
            b.Plan.Lamps.push_back({{{x - 0.6f, y, z - 0.6f}, {x + 0.6f, y, z - 0.6f}, {x + 0.6f, y, z + 0.6f},
                                     {x - 0.6f, y, z + 0.6f}},
                                    {1, 0.9f, 0.75f}});
        }
    return b.Plan;
}
