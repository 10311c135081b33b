#pragma once

// The OpenGL state the program sets once when its context is new: black
// clear colour, smooth shading, depth cleared to 1 and tested with GL_LESS,
// nicest perspective correction. Texturing, culling and blending stay off.
void InitialGLState();

// Draws the sixteen quads of RoomQuads, each as its surface texture with its
// lightmap multiplied over it, then the full-white lamp square at
// y = 19 * LampSide. Uses the caller's matrices and cleared buffers; leaves
// depth test on with GL_LEQUAL, blending off, culling and 2D texturing on and
// the current colour white.
void DrawRoom();
