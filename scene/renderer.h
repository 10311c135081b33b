// Draws the room into the current OpenGL context with the caller's matrices
// and cleared buffers.
#pragma once

#include "scene/room.h"
#include "scene/room_textures.h"

// The OpenGL state the program sets once when its context is new: black
// clear colour, smooth shading, depth cleared to 1 and tested with GL_LESS,
// nicest perspective correction. Texturing, culling and blending stay off.
void InitialGLState();

// Draws every quad of the room as its surface picture with its lightmap
// multiplied over it, then the lamps in their colours where the lamp side
// puts them, with the room's textures as last uploaded (a picture without a
// texture binds none: its quad takes the texture bound before it). Uses the
// caller's matrices and cleared buffers.
//
// State it relies on: the texture environment at modulate, the current
// colour white, back faces culled with counter-clockwise front faces, depth
// writes on, polygons filled. State it leaves: depth test on with GL_LEQUAL,
// blending off with the blend function (GL_ZERO, GL_SRC_COLOR), culling and
// 2D texturing on, the current colour white with alpha 1, the 2D texture
// binding at the last picture bound (normally the last lightmap).
void DrawRoom(const TRoom& room, const TRoomTextures& textures);
