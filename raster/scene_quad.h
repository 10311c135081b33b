// One quad of a scene as the rasteriser draws it.
#pragma once

#include "math/vector.h"

// Texture coordinates of a scene quad's corners 0..3 (s along corner 0 -> 1,
// t along 0 -> 3), for its surface picture and its lightmap alike.
constexpr float QuadCornerS[4] = {0, 1, 1, 0};
constexpr float QuadCornerT[4] = {0, 0, 1, 1};

struct TSceneQuad {
    TVector3 Corners[4];  // world units; texture coordinates (0,0) (1,0) (1,1) (0,1)
    TVector3 Normal;      // the side it is seen from
    int Surface = 0;      // textures of the scene
    int Lightmap = 0;
    // Its corners among the scene's corner points (quads that meet share
    // them, and a view transforms each point once).
    int Points[4] = {};
};
