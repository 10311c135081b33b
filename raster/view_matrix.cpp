#include "raster/view_matrix.h"

#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;

TMatrix4 Identity()
{
    TMatrix4 m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
}

// v / |v| in float; the length's square root is taken in double precision
// and rounded once. A zero vector stays as it is.
void Normalize(float v[3])
{
    const float r = static_cast<float>(std::sqrt(static_cast<double>(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])));
    if (r == 0)
        return;
    v[0] /= r;
    v[1] /= r;
    v[2] /= r;
}

void Cross(const float a[3], const float b[3], float result[3])
{
    result[0] = a[1] * b[2] - a[2] * b[1];
    result[1] = a[2] * b[0] - a[0] * b[2];
    result[2] = a[0] * b[1] - a[1] * b[0];
}

// The GL multiplies a new matrix onto its stack in full 4 x 4 form.
TMatrix4 MultiplyOntoIdentity(const TMatrix4& m)
{
    return MultiplyMatrices(Identity(), m);
}

}  // namespace

TMatrix4 PerspectiveMatrix(double fovy, double aspect, double zNear, double zFar)
{
    const double radians = fovy / 2 * Pi / 180;
    const double deltaZ = zFar - zNear;
    const double sine = std::sin(radians);
    if (deltaZ == 0 || sine == 0 || aspect == 0)
        return Identity();
    const double cotangent = std::cos(radians) / sine;
    double m[16] = {};
    m[0] = cotangent / aspect;
    m[5] = cotangent;
    m[10] = -(zFar + zNear) / deltaZ;
    m[11] = -1;
    m[14] = -2 * zNear * zFar / deltaZ;
    TMatrix4 f;
    for (int k = 0; k < 16; ++k)
        f[k] = static_cast<float>(m[k]);
    return MultiplyOntoIdentity(f);
}

TMatrix4 LookAtMatrix(const double eye[3], const double centre[3], const TVector3& roll)
{
    float forward[3] = {static_cast<float>(centre[0] - eye[0]), static_cast<float>(centre[1] - eye[1]),
                        static_cast<float>(centre[2] - eye[2])};
    float up[3] = {roll.x, roll.y, roll.z};
    Normalize(forward);
    float side[3];
    Cross(forward, up, side);
    Normalize(side);
    Cross(side, forward, up);

    TMatrix4 m = Identity();
    m[0] = side[0];
    m[4] = side[1];
    m[8] = side[2];
    m[1] = up[0];
    m[5] = up[1];
    m[9] = up[2];
    m[2] = -forward[0];
    m[6] = -forward[1];
    m[10] = -forward[2];
    m = MultiplyOntoIdentity(m);

    // Translated by -eye, the translation in float, column by column.
    const float x = static_cast<float>(-eye[0]), y = static_cast<float>(-eye[1]), z = static_cast<float>(-eye[2]);
    for (int row = 0; row < 4; ++row)
        m[12 + row] =
            m[row] * x + m[4 + row] * y +
            m[8 + row] * z + m[12 + row];
    return m;
}

TMatrix4 MultiplyMatrices(const TMatrix4& a, const TMatrix4& b)
{
    TMatrix4 product;
    for (int row = 0; row < 4; ++row) {
        const float a0 = a[row], a1 = a[4 + row],
                    a2 = a[8 + row], a3 = a[12 + row];
        for (int col = 0; col < 4; ++col) {
            const float* bc = b.data() + 4 * col;
            product[4 * col + row] = a0 * bc[0] + a1 * bc[1] + a2 * bc[2] + a3 * bc[3];
        }
    }
    return product;
}

void TransformPoint(const TMatrix4& m, const TVector3& p, float clip[4])
{
    for (int row = 0; row < 4; ++row) {
        float sum = m[row] * p.x;
        sum = sum + m[4 + row] * p.y;
        sum = sum + m[8 + row] * p.z;
        clip[row] = sum + m[12 + row];
    }
}
