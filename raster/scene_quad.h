// One quad of a scene as the rasteriser draws it.
#pragma once

#include "math/vector.h"

struct TSceneQuad {
    TVector3 Corners[4];  // world units; texture coordinates (0,0) (1,0) (1,1) (0,1)
    TVector3 Normal;      // the side it is seen from
    int Surface = 0;      // textures of the scene
    int Lightmap = 0;
    // Its corners among the scene's corner points (quads that meet share
    // them, and a view transforms each point once).
    int Points[4] = {};
};
