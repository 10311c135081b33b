// The matrix operations against the GL's own: each applied on the CPU and
// by the GL to the same matrix must give the same floats, bit for bit.
#include "raster/view_matrix.h"

#include "platform/gl.h"
#include "tests/support/gl_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// The GL's model-view matrix as it stands.
TMatrix4 GlModelView()
{
    // Reads the sixteen floats in the GL's column-major order. A GL context must be current.
    TMatrix4 m;
    glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
    return m;
}

void ExpectSameBits(const TMatrix4& gl, const TMatrix4& cpu, const std::string& what)
{
    // Each element is compared byte for byte rather than with ==, so 0.0 against -0.0 fails too.
    // The message prints both values with the element's index.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(std::memcmp(&gl[k], &cpu[k], sizeof(float)), 0)
            << what << ", element " << k << ": GL " << gl[k] << ", CPU " << cpu[k];
}

// Axis is handed to both sides unnormalized. Lengths such as 2 and 3, and an axis of length about
// 1.4e-5, check that the CPU treats the axis as the GL does.
struct RotationCase {
    const char* Name;
    float Degrees;
    float Axis[3];
};

class RotationLikeTheGl : public GlTest, public ::testing::WithParamInterface<RotationCase> {};

// The rotation is applied to a look-at matrix, as the window applies it.
TEST_P(RotationLikeTheGl, GivesTheGlsMatrix)
{
    const RotationCase& c = GetParam();
    const double eye[3] = {3, -7, 40}, centre[3] = {0.5, 1, -2};
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(eye[0], eye[1], eye[2], centre[0], centre[1], centre[2], 0, 1, 0);
    // The GL multiplies each call onto the right of the current matrix. The CPU chain repeats that
    // order: look-at, then rotate, then translate, so the translation passes through the rotated
    // matrix.
    glRotatef(c.Degrees, c.Axis[0], c.Axis[1], c.Axis[2]);
    glTranslatef(-1.25f, 3.5f, 0.1f);
    TMatrix4 cpu = RotateMatrix(LookAtMatrix(eye, centre, {0, 1, 0}), c.Degrees, c.Axis[0], c.Axis[1], c.Axis[2]);
    cpu = TranslateMatrix(cpu, -1.25f, 3.5f, 0.1f);
    ExpectSameBits(GlModelView(), cpu, c.Name);
}

// For NoAngle and the tiny axis, the test asks only that the CPU match the GL bit for bit,
// whatever the GL makes of them.
INSTANTIATE_TEST_SUITE_P(
    Cases, RotationLikeTheGl,
    ::testing::Values(RotationCase{"AboutX", 25, {1, 0, 0}}, RotationCase{"AboutMinusX", 25, {-2, 0, 0}},
                      RotationCase{"AboutY", -60, {0, 1, 0}}, RotationCase{"AboutMinusY", 133.7f, {0, -1, 0}},
                      RotationCase{"AboutZ", 90, {0, 0, 3}}, RotationCase{"AboutMinusZ", 1e-3f, {0, 0, -1}},
                      RotationCase{"AboutAnyAxis", 47.5f, {1, 2, -0.5f}}, RotationCase{"NoAngle", 0, {1, 1, 1}},
                      RotationCase{"ATinyAxisIsNoRotation", 30, {1e-5f, 0, 1e-5f}}),
    [](const auto& info) { return std::string(info.param.Name); });

class PerspectiveLikeTheGl : public GlTest {};

TEST_F(PerspectiveLikeTheGl, GivesTheGlsMatrixForAnyViewAndPlanes)
{
    // A fixed seed draws the same 200 views on every run, so a failing "view k" can be reproduced.
    std::mt19937 random(9);
    std::uniform_real_distribution<double> fovy(10, 120), aspect(0.1, 5), nearPlane(0.01, 10);
    glMatrixMode(GL_PROJECTION);
    for (int k = 0; k < 200; ++k) {
        // far = n·(2+k), so the far-to-near ratio grows from 2 at view 0 to 201 at view 199.
        const double f = fovy(random), a = aspect(random), n = nearPlane(random), far = n * (2 + k);
        glLoadIdentity();
        gluPerspective(f, a, n, far);
        TMatrix4 gl;
        glGetFloatv(GL_PROJECTION_MATRIX, gl.data());
        ExpectSameBits(gl, PerspectiveMatrix(f, a, n, far), "view " + std::to_string(k));
    }
    // Puts the matrix mode back to model-view, since the loop left it on projection.
    glMatrixMode(GL_MODELVIEW);
}

TEST(InvertMatrix, UndoesAViewAndRefusesASingularMatrix)
{
    const double eye[3] = {1, 2, 3}, centre[3] = {4, -5, 6};
    // Widened to doubles so the round trip can be checked to 1e-9 without a GL.
    const TMatrix4d view = WidenMatrix(MultiplyMatrices(PerspectiveMatrix(60, 1.5, 0.1, 100),
                                                        LookAtMatrix(eye, centre, {0, 0, 1})));
    const std::optional<TMatrix4d> inverse = InvertMatrix(view);
    ASSERT_TRUE(inverse);
    const std::array<double, 3> point = {2.5, -1, 4};
    // The point goes through the view and then through its inverse, and must land back where it
    // started.
    const std::array<double, 3> back = ProjectPoint(*inverse, ProjectPoint(view, point));
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(back[static_cast<size_t>(k)], point[static_cast<size_t>(k)], 1e-9);
    TMatrix4d flat{};
    // Element 10 stays zero, so the z row and column are empty and the determinant is 0;
    // InvertMatrix must then return no value.
    flat[0] = flat[5] = flat[15] = 1;  // z thrown away
    EXPECT_FALSE(InvertMatrix(flat));
}

}  // namespace
