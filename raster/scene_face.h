// One face of a scene as the rasteriser draws it: a triangle, or a quad that
// the GL splits as it splits a quad drawn on its own. Its surface picture
// and its lightmap each lie on it by coordinates of their own.
#pragma once

#include "math/vector.h"

struct TSceneFace {
    int CornerCount = 4;             // 3: one triangle; 4: a quad
    TVector3 Corners[4];             // world units
    float SurfaceS[4] = {}, SurfaceT[4] = {};  // where each corner lies in its surface picture
    float LightS[4] = {}, LightT[4] = {};      // ... and in its lightmap (0..1 of its page)
    TVector3 Normal;                 // the side it is seen from
    int Surface = 0, Lightmap = 0;   // textures of the scene; many faces may share a lightmap page
    // Its corners among the scene's corner points (faces that meet share
    // them, and a view transforms each point once).
    int Points[4] = {};
};

// Whether the lightmap lies on the face by the surface picture's
// coordinates, as on every quad of a room laid out one lightmap a quad:
// then one set of planes serves both.
inline bool SharesCoordinates(const TSceneFace& face)
{
    for (int k = 0; k < face.CornerCount; ++k)
        if (face.LightS[k] != face.SurfaceS[k] || face.LightT[k] != face.SurfaceT[k])
            return false;
    return true;
}
