/*
 * Turns a probe scene into drawable shapes, then works out, for a batch of views, which views may
 * show each shape and whether the GL will clip it there. ClassifyShape tests one shape against one
 * view's eye, frustum planes and clip-space matrix. BuildViewLists runs that test for each shape
 * and view and packs the results into one flat per-shape table.
 */
#include "solver/view_lists.h"

#include "raster/gl_arithmetic.h"

#include <cmath>

std::vector<TShape> SceneShapes(const TProbeScene& scene)
{
    std::vector<TShape> shapes;
    for (const TSceneFace& face : scene.Faces) {
        TShape shape;
        shape.CornerCount = face.CornerCount;
        for (int k = 0; k < face.CornerCount; ++k) {
            shape.Corners[k] = face.Corners[k];
            shape.SurfaceS[k] = face.SurfaceS[k];
            shape.SurfaceT[k] = face.SurfaceT[k];
            shape.LightS[k] = face.LightS[k];
            shape.LightT[k] = face.LightT[k];
        }
        shape.Surface = face.Surface;
        shape.Lightmap = face.Lightmap;
        // Only faces cull by their normal; lamp shapes keep the default false and show from both
        // sides.
        shape.OneSided = true;
        shape.Normal = face.Normal;
        shapes.push_back(shape);
    }
    for (size_t lamp = 0; lamp < scene.Lamps.size(); ++lamp) {
        const std::vector<TVector3>& corners = scene.Lamps[lamp].Corners;
        // A lamp with QuadCorners corners stays one shape with the default CornerCount; any other
        // lamp becomes corners.size() − 2 fan triangles, so five corners give three and fewer than
        // three give none.
        if (corners.size() == QuadCorners) {
            TShape shape;
            std::copy(corners.begin(), corners.end(), shape.Corners);
            shape.Lamp = static_cast<int>(lamp);
            shapes.push_back(shape);
            continue;
        }
        for (int k = 2; k < static_cast<int>(corners.size()); ++k) {
            TShape triangle;
            triangle.CornerCount = 3;
            triangle.Lamp = static_cast<int>(lamp);
            const std::array<int, 3> fan = FanTriangle(k);
            for (int corner = 0; corner < 3; ++corner)
                triangle.Corners[corner] = corners[static_cast<size_t>(fan[static_cast<size_t>(corner)])];
            shapes.push_back(triangle);
        }
    }
    return shapes;
}

TShapeInView ClassifyShape(const TShape& shape, const TMatrix4& m, const TViewFrustum& view)
{
    if (shape.OneSided) {
        const TVector3& c0 = shape.Corners[0];
        const TVector3& n = shape.Normal;
        const double* eye = view.Eye;
        // The eye's signed distance from the face's plane along its normal; only a value
        // ClearlyBehind by the room's scale culls, so an eye on or near the plane keeps the face.
        if (ClearlyBehind(n.x * (eye[0] - c0.x) + n.y * (eye[1] - c0.y) + n.z * (eye[2] - c0.z), view.Scale))
            return TShapeInView::NotShown;
    }
    // The planes every corner lies clearly beyond, and whether any corner
    // lies beyond a side or the near plane.
    unsigned outside = (1u << 6) - 1;
    bool beyond = false;
    for (int k = 0; k < shape.CornerCount; ++k) {
        const TVector3& c = shape.Corners[k];
        for (int p = 0; p < 6; ++p)
            if (!BoxOutside(view.Planes[p], c, c))
                outside &= ~(1u << p);
        double clip[4];
        for (int row = 0; row < 4; ++row)
            clip[row] = m[row] * double(c.x) + m[4 + row] * double(c.y) + m[8 + row] * double(c.z) + m[12 + row];
        const double x = clip[0], y = clip[1], z = clip[2], w = clip[3];
        // The far plane (z > w) is not tested here. A corner at clip x 2, w 1 lies beyond the
        // right side and makes the shape Clipped.
        beyond = beyond || x > w || -x > w || y > w || -y > w || -z > w;
    }
    // A bit still set means every corner is outside that one plane.
    if (outside != 0)
        return TShapeInView::NotShown;
    return beyond ? TShapeInView::Clipped : TShapeInView::Whole;
}

void BuildViewLists(const std::vector<TShape>& shapes, const TMatrix4* matrices, const double* eyes, int views,
                    float scale, TViewLists& lists)
{
    // Counted first, then filled, so the lists land in one array without a
    // vector per shape.
    std::vector<uint8_t> seen(shapes.size() * static_cast<size_t>(views));
    // Begin[s + 1] first counts the views that may show shape s; the prefix sum below turns the
    // counts into range ends, and Begin[0] stays 0.
    lists.Begin.assign(shapes.size() + 1, 0);
    for (int v = 0; v < views; ++v) {
        const TViewFrustum view = MakeViewFrustum(matrices[v], eyes + 3 * v, scale);
        for (size_t s = 0; s < shapes.size(); ++s) {
            TShapeInView in = ClassifyShape(shapes[s], matrices[v], view);
            seen[s * views + v] = static_cast<uint8_t>(in);
            if (in != TShapeInView::NotShown)
                ++lists.Begin[s + 1];
        }
    }
    for (size_t s = 0; s < shapes.size(); ++s)
        lists.Begin[s + 1] += lists.Begin[s];
    lists.Entries.resize(static_cast<size_t>(lists.Begin.back()));
    for (size_t s = 0; s < shapes.size(); ++s) {
        int32_t* out = lists.Entries.data() + lists.Begin[s];
        for (int v = 0; v < views; ++v) {
            const auto in = static_cast<TShapeInView>(seen[s * views + v]);
            if (in != TShapeInView::NotShown)
                *out++ = 2 * v + (in == TShapeInView::Clipped ? 1 : 0);
        }
    }
}
