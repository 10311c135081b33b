#include "solver/view_lists.h"

#include "raster/quad_drawing.h"

#include <cmath>

std::vector<TShape> RoomShapes(const TRoom& room)
{
    std::vector<TShape> shapes;
    for (const TRoomFace& quad : room.Faces) {
        TShape shape;
        std::copy(std::begin(quad.Corners), std::end(quad.Corners), shape.Corners);
        shape.OneSided = true;
        shape.Normal = quad.Normal;
        shapes.push_back(shape);
    }
    for (size_t lamp = 0; lamp < room.Lamps.size(); ++lamp) {
        const std::vector<TVector3> corners = LampCorners(room, room.Lamps[lamp]);
        if (corners.size() == QuadLampCorners) {
            TShape shape;
            std::copy(corners.begin(), corners.end(), shape.Corners);
            shape.Lamp = static_cast<int>(lamp);
            shapes.push_back(shape);
            continue;
        }
        for (size_t k = 1; k + 1 < corners.size(); ++k) {
            TShape triangle;
            triangle.CornerCount = 3;
            triangle.Lamp = static_cast<int>(lamp);
            triangle.Corners[0] = corners[0];
            triangle.Corners[1] = corners[k];
            triangle.Corners[2] = corners[k + 1];
            shapes.push_back(triangle);
        }
    }
    return shapes;
}

TShapeInView ClassifyShape(const TShape& shape, const float m[16], const double eye[3])
{
    if (shape.OneSided) {
        const TVector3& c0 = shape.Corners[0];
        const TVector3& n = shape.Normal;
        const double facing = n.x * (eye[0] - c0.x) + n.y * (eye[1] - c0.y) + n.z * (eye[2] - c0.z);
        if (facing < -1e-4)
            return TShapeInView::NotShown;
    }
    // Bits of the planes each corner lies clearly beyond: x > w, x < -w,
    // y > w, y < -w, z < -w (near); and whether any corner lies beyond any.
    unsigned outside = 31;
    bool beyond = false;
    for (int k = 0; k < shape.CornerCount; ++k) {
        const TVector3& c = shape.Corners[k];
        double clip[4];
        for (int row = 0; row < 4; ++row)
            clip[row] = m[row] * double(c.x) + m[4 + row] * double(c.y) + m[8 + row] * double(c.z) + m[12 + row];
        const double x = clip[0], y = clip[1], z = clip[2], w = clip[3];
        const double margin = 1e-3 * (std::abs(w) + 1);
        unsigned bits = 0;
        bits |= x - w > margin ? 1u : 0u;
        bits |= -x - w > margin ? 2u : 0u;
        bits |= y - w > margin ? 4u : 0u;
        bits |= -y - w > margin ? 8u : 0u;
        bits |= -z - w > margin ? 16u : 0u;
        outside &= bits;
        beyond = beyond || x > w || -x > w || y > w || -y > w || -z > w;
    }
    if (outside != 0)
        return TShapeInView::NotShown;
    return beyond ? TShapeInView::Clipped : TShapeInView::Whole;
}

void BuildViewLists(const std::vector<TShape>& shapes, const float* matrices, const double* eyes, int views,
                    TViewLists& lists)
{
    // Counted first, then filled, so the lists land in one array without a
    // vector per shape.
    std::vector<uint8_t> seen(shapes.size() * static_cast<size_t>(views));
    lists.Begin.assign(shapes.size() + 1, 0);
    for (int v = 0; v < views; ++v)
        for (size_t s = 0; s < shapes.size(); ++s) {
            TShapeInView in = ClassifyShape(shapes[s], matrices + 16 * static_cast<size_t>(v), eyes + 3 * v);
            seen[s * views + v] = static_cast<uint8_t>(in);
            if (in != TShapeInView::NotShown)
                ++lists.Begin[s + 1];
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

void MultiplyMatrices(const float a[16], const float b[16], float product[16])
{
    for (int row = 0; row < 4; ++row) {
        const float a0 = a[row], a1 = a[4 + row], a2 = a[8 + row], a3 = a[12 + row];
        for (int col = 0; col < 4; ++col) {
            const float* bc = b + 4 * col;
            float sum = a0 * bc[0];
            sum = sum + a1 * bc[1];
            sum = sum + a2 * bc[2];
            sum = sum + a3 * bc[3];
            product[4 * col + row] = sum;
        }
    }
}

void TransformCorner(const float m[16], const TVector3& corner, float clip[4])
{
    for (int row = 0; row < 4; ++row) {
        float sum = m[row] * corner.x;
        sum = sum + m[4 + row] * corner.y;
        sum = sum + m[8 + row] * corner.z;
        clip[row] = sum + m[12 + row];
    }
}
