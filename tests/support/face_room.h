// Rooms of faces of any kind as probe scenes, and the GL drawing such a
// scene with the calls the room renderer draws a room of faces with, so
// that tests can hold the CPU rasteriser and the batched GL path to the GL.
#pragma once

#include "platform/gl.h"
#include "raster/probe_view.h"

#include <cstdint>
#include <vector>

// What a room of faces holds: a box (20 x 12 x 16 units) and a block on its
// floor, every wall split into Cells x Cells, a quad lamp and a lamp of five
// corners under the ceiling; every picture noise.
struct TFaceRoomOptions {
    int Cells = 3;
    double Triangles = 0;  // the share of cells drawn as two triangles (either diagonal)
    double Twins = 0;      // the share of faces drawn again at the same place with another surface
    // The lightmaps laid on the faces by coordinates of their own, each face
    // a rectangle of its lightmap; LightPages > 0: that many pages, shared
    // by all faces (otherwise a lightmap a face).
    bool OwnLightCoordinates = false;
    int LightPages = 0;
    // Surface coordinates far outside 0..1 (negative ones too), the
    // pictures repeating both ways or one way only.
    bool RepeatingSurfaces = false;
    // Pictures and pages of many sizes (1 to 256 a side, powers of two,
    // seldom square); otherwise 8 x 8 pictures and 4 x 4 lightmaps.
    bool MixedSizes = false;
    // That many more boxes of random sizes at random places in the room
    // (floating, crossing each other and the walls), each side split into
    // a random number of cells (1 to 8 a way).
    int RandomBoxes = 0;
};

// The scene, for views of 32 x 32 pixels.
TProbeScene FaceRoomScene(const TFaceRoomOptions& options, uint32_t seed);

// A view of the room: from anywhere inside it in any direction, or as a
// probe sees it from a point of a face along its normal.
struct TRoomView {
    double Eye[3], Centre[3];
    TVector3 Up;
};
std::vector<TRoomView> FaceRoomViews(const TProbeScene& scene, int count, uint32_t seed);

// The scene's textures as GL textures (level 0, linear filters, each
// texture's wrap), one name a texture; and drawn away again.
std::vector<GLuint> UploadSceneTextures(const TProbeScene& scene);
void DeleteSceneTextures(std::vector<GLuint>& textures);

// Draws the scene with the current matrices as the room renderer draws a
// room of faces: every face a draw of its own with its surface texture
// (glBegin(GL_QUADS) for a quad, GL_TRIANGLES for a triangle; per corner
// glTexCoord2f, then glVertex3f), the same with its lightmap blended
// (GL_ZERO, GL_SRC_COLOR) over it with depth LEQUAL, then the lamps.
void DrawSceneWithGl(const TProbeScene& scene, const std::vector<GLuint>& textures);
