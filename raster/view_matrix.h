// The matrices of every view the program draws (the probe views, the
// window's camera, the batched GL path's views), computed on the CPU with
// the float arithmetic of the GL's own path: GLU builds the look-at and
// perspective matrices in double precision and hands them over in float,
// and the GL implementation multiplies, rotates, translates and applies
// them in float, in its own order. A view computed here puts every corner
// where the GL puts it, to the last bit, so the GL can be given these
// matrices instead of the calls that make them. No OpenGL.
//
// Matrices are column-major, 16 floats: element (row, column) at
// [4 * column + row], as the GL holds them.
#pragma once

#include "math/vector.h"

#include <array>
#include <optional>

using TMatrix4 = std::array<float, 16>;

TMatrix4 IdentityMatrix();

// The perspective projection of `fovy` degrees, aspect `aspect` and clipping
// planes zNear, zFar, as GLU computes it in double precision and the GL
// stores it in float (the identity where GLU refuses the arguments).
TMatrix4 PerspectiveMatrix(double fovy, double aspect, double zNear, double zFar);

// The model-view matrix of a camera at `eye` looking at `centre`, rolled by
// `up` (need not be a unit vector), as GLU builds it in float from the
// double-precision arguments and the GL then translates it by -eye.
TMatrix4 LookAtMatrix(const double eye[3], const double centre[3], const TVector3& up);

// a * b, each element summed left to right in float (the GL's product of
// two matrices, as of projection and model-view).
TMatrix4 MultiplyMatrices(const TMatrix4& a, const TMatrix4& b);

// m translated by (x, y, z), as glTranslatef changes the GL's matrix.
TMatrix4 TranslateMatrix(const TMatrix4& m, float x, float y, float z);

// m rotated by `degrees` about the axis (x, y, z), as glRotatef changes the
// GL's matrix (an angle of 0 changes nothing).
TMatrix4 RotateMatrix(const TMatrix4& m, float degrees, float x, float y, float z);

// The clip coordinates of a point in world units: column 0 times x plus
// column 1 times y, plus column 2 times z, plus column 3, each step rounded
// to float, as the GL's vertex stage applies the matrix.
void TransformPoint(const TMatrix4& clipFromWorld, const TVector3& point, float clip[4]);

// For geometry on the CPU that undoes a view (where the mouse points):
// matrices in double precision, the inverse by cofactors (none for a
// singular matrix), and a point taken through a matrix and divided by its w.
using TMatrix4d = std::array<double, 16>;
TMatrix4d WidenMatrix(const TMatrix4& m);
std::optional<TMatrix4d> InvertMatrix(const TMatrix4d& m);
std::array<double, 3> ProjectPoint(const TMatrix4d& m, const std::array<double, 3>& point);
