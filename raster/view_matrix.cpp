/*
 * Builds view matrices with the GL's own float rounding. Projection and look-at matrices are
 * computed from double arguments, rounded to float, then pass through MultiplyMatrices, as
 * RotateMatrix's results do too. TranslateMatrix folds a translation into column 3. TransformPoint
 * applies a matrix term by term in float. The double-precision helpers widen a matrix, invert it
 * by cofactors and project points through it with a divide by w. No state is shared between the
 * functions.
 */
#include "raster/view_matrix.h"

#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;

// v / |v| in float; the length's square root is taken in double precision
// and rounded once. A zero vector stays as it is.
void Normalize(float v[3])
{
    // The products and sums are rounded in float, and only the root is taken in double; for (3, 4,
    // 0) the sum is 25, r is 5 and the result is (0.6, 0.8, 0).
    const float r = static_cast<float>(std::sqrt(static_cast<double>(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])));
    // Returning early keeps a zero vector from becoming NaNs through 0 / 0.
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
    // The product with the identity is computed, not skipped, because float sums need not return m
    // unchanged: an element -0 comes out +0 when the other terms, such as 0 * b for a positive b,
    // add +0.
    return MultiplyMatrices(IdentityMatrix(), m);
}

}  // namespace

TMatrix4 IdentityMatrix()
{
    TMatrix4 m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
}

TMatrix4 PerspectiveMatrix(double fovy, double aspect, double zNear, double zFar)
{
    // Half the field of view in radians: a fovy of 45 gives 22.5 degrees, about 0.3927.
    const double radians = fovy / 2 * Pi / 180;
    const double deltaZ = zFar - zNear;
    const double sine = std::sin(radians);
    // A zero depth range, a zero angle or a zero aspect would divide by zero below.
    if (deltaZ == 0 || sine == 0 || aspect == 0)
        return IdentityMatrix();
    // For 45 degrees the cotangent of 22.5 degrees is about 2.414.
    const double cotangent = std::cos(radians) / sine;
    double m[16] = {};
    m[0] = cotangent / aspect;
    m[5] = cotangent;
    // Index 11 is (row 3, column 2), so w takes -z. With planes 0.1 and 500, m[10] is -500.1 /
    // 499.9, about -1.0004.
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
    // A roll parallel to forward gives a zero side vector, which Normalize leaves as it is. A roll
    // of any length gives the same side once it is normalized.
    Cross(forward, up, side);
    Normalize(side);
    // Up is rebuilt at right angles to side and forward from two unit vectors, so it is not
    // normalized again.
    Cross(side, forward, up);

    TMatrix4 m = IdentityMatrix();
    // Column-major, so side fills row 0, up fills row 1 and -forward fills row 2, the rotation's
    // transpose.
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
    // GLU translates by -eye in double precision, which the GL takes in
    // float.
    return TranslateMatrix(m, static_cast<float>(-eye[0]), static_cast<float>(-eye[1]),
                           static_cast<float>(-eye[2]));
}

TMatrix4 MultiplyMatrices(const TMatrix4& a, const TMatrix4& b)
{
    TMatrix4 product;
    // Element (row, col) sums a(row, k) * b(k, col) for k from 0 to 3, left to right, each step in
    // float.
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

TMatrix4 TranslateMatrix(const TMatrix4& m, float x, float y, float z)
{
    TMatrix4 t = m;
    for (int row = 0; row < 4; ++row)
        t[12 + row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
    return t;
}

TMatrix4 RotateMatrix(const TMatrix4& m, float degrees, float x, float y, float z)
{
    // Only an exact 0 skips the work; 360 still multiplies by a rotation that rounding can leave
    // inexact.
    if (degrees == 0.0f)
        return m;
    // The sine and cosine of the angle taken in double precision, then in
    // float.
    const auto radians = static_cast<float>(degrees * Pi / 180.0);
    const float s = std::sin(radians), c = std::cos(radians);
    TMatrix4 r = IdentityMatrix();
    auto at = [&r](int row, int column) -> float& { return r[4 * column + row]; };
    // About one of the axes: the cosines and sines placed as they are.
    if (x == 0 && y == 0 && z != 0) {
        at(0, 0) = at(1, 1) = c;
        at(0, 1) = z < 0 ? s : -s;
        at(1, 0) = z < 0 ? -s : s;
    } else if (x == 0 && z == 0 && y != 0) {
        at(0, 0) = at(2, 2) = c;
        at(0, 2) = y < 0 ? -s : s;
        at(2, 0) = y < 0 ? s : -s;
    } else if (y == 0 && z == 0 && x != 0) {
        at(1, 1) = at(2, 2) = c;
        at(1, 2) = x < 0 ? s : -s;
        at(2, 1) = x < 0 ? -s : s;
    } else {
        const float length = std::sqrt(x * x + y * y + z * z);
        // An axis this short is taken as no rotation, and m is returned unchanged.
        if (length <= 1.0e-4f)
            return m;
        x /= length;
        y /= length;
        z /= length;
        const float oneLessC = 1.0f - c;
        at(0, 0) = (oneLessC * (x * x)) + c;
        at(0, 1) = (oneLessC * (x * y)) - z * s;
        at(0, 2) = (oneLessC * (z * x)) + y * s;
        at(1, 0) = (oneLessC * (x * y)) + z * s;
        at(1, 1) = (oneLessC * (y * y)) + c;
        at(1, 2) = (oneLessC * (y * z)) - x * s;
        at(2, 0) = (oneLessC * (z * x)) - y * s;
        at(2, 1) = (oneLessC * (y * z)) + x * s;
        at(2, 2) = (oneLessC * (z * z)) + c;
    }
    // r is applied on the right, so it acts on points before m does.
    return MultiplyMatrices(m, r);
}

void TransformPoint(const TMatrix4& m, const TVector3& p, float clip[4])
{
    for (int row = 0; row < 4; ++row) {
        // Each sum is stored after every step so that it is rounded in float in the order x, y, z,
        // then translation.
        float sum = m[row] * p.x;
        sum = sum + m[4 + row] * p.y;
        sum = sum + m[8 + row] * p.z;
        clip[row] = sum + m[12 + row];
    }
}

TMatrix4d WidenMatrix(const TMatrix4& m)
{
    TMatrix4d wide;
    for (int k = 0; k < 16; ++k)
        wide[static_cast<size_t>(k)] = m[static_cast<size_t>(k)];
    return wide;
}

std::optional<TMatrix4d> InvertMatrix(const TMatrix4d& m)
{
    TMatrix4d inv;
    // inv holds the adjugate (transposed cofactors) until it is divided by the determinant below.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // The determinant is expanded along column 0 using the cofactors just computed.
    const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Only an exact zero or a non-finite determinant is refused; a tiny one still inverts.
    if (det == 0 || !std::isfinite(det))
        return std::nullopt;
    for (double& e : inv)
        e /= det;
    return inv;
}

std::array<double, 3> ProjectPoint(const TMatrix4d& m, const std::array<double, 3>& p)
{
    double out[4];
    for (int row = 0; row < 4; ++row)
        out[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}
