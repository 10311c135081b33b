// Vector arithmetic on single-precision points and directions in world units.
// Each operation computes in extended precision (`long double`) and rounds
// every component to float once, when it is stored.
#pragma once

struct TVector3 {
    float x = 0;
    float y = 0;
    float z = 0;
};

TVector3 MakeVector(float x, float y, float z);
TVector3 VectorAdd(TVector3 a, TVector3 b);
TVector3 VectorSub(TVector3 a, TVector3 b);
TVector3 VectorScale(TVector3 a, float s);
// Component by component the lesser (std::min(a, b): a where they are
// equal) and the greater: what widens a box to hold b.
TVector3 VectorMin(TVector3 a, TVector3 b);
TVector3 VectorMax(TVector3 a, TVector3 b);
// sqrt((x*x + y*y) + z*z), rounded to float.
float VectorLength(TVector3 a);
// a x b.
TVector3 VectorCross(TVector3 a, TVector3 b);
// a / |a| when |a| > 0; otherwise a unchanged (zero and NaN vectors).
TVector3 VectorNormalize(TVector3 a);
// The unit normal of the plane through p0, p1, p2, pointing to the side from
// which they run counter-clockwise; zero for three points on one line.
TVector3 PlaneNormal(TVector3 p0, TVector3 p1, TVector3 p2);
