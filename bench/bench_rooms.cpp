#include "bench/bench_rooms.h"

namespace {

// The quad cut into `across` x `up` quads, corner 0 -> 1 across, 0 -> 3 up;
// each keeps the corner order, so it faces the same way.
void SplitQuad(const TQuadPlan& quad, int across, int up, std::vector<TQuadPlan>& quads)
{
    const auto at = [&](float u, float v) {
        const TVector3& c0 = quad.Corners[0];
        const TVector3& c1 = quad.Corners[1];
        const TVector3& c3 = quad.Corners[3];
        return TVector3{c0.x + u * (c1.x - c0.x) + v * (c3.x - c0.x), c0.y + u * (c1.y - c0.y) + v * (c3.y - c0.y),
                        c0.z + u * (c1.z - c0.z) + v * (c3.z - c0.z)};
    };
    for (int j = 0; j < up; ++j)
        for (int i = 0; i < across; ++i) {
            TQuadPlan part = quad;
            const float u0 = float(i) / across, u1 = float(i + 1) / across;
            const float v0 = float(j) / up, v1 = float(j + 1) / up;
            part.Corners = {at(u0, v0), at(u1, v0), at(u1, v1), at(u0, v1)};
            quads.push_back(part);
        }
}

}  // namespace

TRoomPlan SplitBox(int k, int block)
{
    TRoomPlan plan = BuiltInRoomPlan();
    std::vector<TQuadPlan> quads;
    for (size_t i = 0; i < plan.Quads.size(); ++i) {
        const bool boxFace = i < 6;
        SplitQuad(plan.Quads[i], boxFace ? k : block, boxFace ? k : block, quads);
    }
    plan.Quads = quads;
    return plan;
}

TRoom LoadedRoom(TRoomPlan plan, int lightmapSize)
{
    TRoom room = MakeRoom(std::move(plan));
    LoadRoom(room, RADIOSITY_ASSETS);
    for (TTextureImage& lightmap : room.Lightmaps) {
        FreePixels(lightmap);
        lightmap.Width = lightmap.Height = lightmapSize;
        AllocPixels(lightmap);
        for (int k = 0; k < lightmapSize * lightmapSize; ++k) {
            uint8_t* texel = lightmap.Pixels.get() + 4 * k;
            texel[0] = texel[1] = texel[2] = 0;
            texel[3] = 255;
        }
    }
    return room;
}
