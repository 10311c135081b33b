/*
 * Cuts each face of the built-in room plan into a grid of smaller quads, the box's faces by
 * boxSplit and the blocks' by blockSplit.
 */
#include "scene/split_room.h"

#include "scene/room.h"

namespace {

// The quad cut into `parts` x `parts`: corner 0 -> 1 across, 0 -> 3 up.
void SplitQuad(const TFacePlan& quad, int parts, std::vector<TFacePlan>& quads)
{
    // A point reached from corner 0 along the edges to corners 1 and 3; corner 2 is never read.
    const auto at = [&](float u, float v) {
        const TVector3& c0 = quad.Corners[0];
        const TVector3& c1 = quad.Corners[1];
        const TVector3& c3 = quad.Corners[3];
        return TVector3{c0.x + u * (c1.x - c0.x) + v * (c3.x - c0.x), c0.y + u * (c1.y - c0.y) + v * (c3.y - c0.y),
                        c0.z + u * (c1.z - c0.z) + v * (c3.z - c0.z)};
    };
    for (int j = 0; j < parts; ++j)
        for (int i = 0; i < parts; ++i) {
            // A copy of the whole quad, so each part keeps its surface slot, line and full-picture
            // coordinates.
            TFacePlan part = quad;
            // With parts 2, i 1, j 0: u runs 0.5..1 and v 0..0.5, the quarter next to corner 1.
            // Parts of 0 or less add nothing.
            const float u0 = float(i) / parts, u1 = float(i + 1) / parts;
            const float v0 = float(j) / parts, v1 = float(j + 1) / parts;
            part.Corners = {at(u0, v0), at(u1, v0), at(u1, v1), at(u0, v1)};
            quads.push_back(part);
        }
}

}  // namespace

TRoomPlan SplitBuiltInRoomPlan(int boxSplit, int blockSplit)
{
    TRoomPlan plan = BuiltInRoomPlan();
    std::vector<TFacePlan> quads;
    // The first six quads are the box's faces, the other ten the blocks'.
    for (size_t i = 0; i < plan.Faces.size(); ++i)
        SplitQuad(plan.Faces[i], i < 6 ? boxSplit : blockSplit, quads);
    plan.Faces = quads;
    return plan;
}
