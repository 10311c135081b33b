// The matrices of a probe view, computed on the CPU with the float arithmetic
// of the GL's own path (GLU builds the look-at and perspective matrices, the
// GL implementation multiplies and applies them), so that a view drawn here
// puts every corner where the GL puts it, to the last bit. No OpenGL.
//
// Matrices are column-major, 16 floats: element (row, column) at
// [4 * column + row], as the GL holds them.
#pragma once

#include "math/vector.h"

#include <array>

using TMatrix4 = std::array<float, 16>;

// The perspective projection of `fovy` degrees, aspect `aspect` and clipping
// planes zNear, zFar, as GLU computes it in double precision and the GL
// stores it in float.
TMatrix4 PerspectiveMatrix(double fovy, double aspect, double zNear, double zFar);

// The model-view matrix of a camera at `eye` looking at `centre`, rolled by
// `up` (need not be a unit vector), as GLU builds it in float from the
// double-precision arguments and the GL then translates it by -eye.
TMatrix4 LookAtMatrix(const double eye[3], const double centre[3], const TVector3& up);

// a * b, each element summed left to right in float (the GL's product of
// projection and model-view).
TMatrix4 MultiplyMatrices(const TMatrix4& a, const TMatrix4& b);

// The clip coordinates of a point in world units: column 0 times x plus
// column 1 times y, plus column 2 times z, plus column 3, each step rounded
// to float, as the GL's vertex stage applies the matrix.
void TransformPoint(const TMatrix4& clipFromWorld, const TVector3& point, float clip[4]);
