// A quad's lit colour as one picture: its surface picture times its
// lightmap, texel by texel, as the room renderer's second pass multiplies the
// lightmap over the surface in the framebuffer. Plain CPU work on texels with
// the GL's own arithmetic (raster/gl_arithmetic.h: its 8-bit linear filter,
// clamped to the edge, and its blend), no OpenGL, so that a program without
// the renderer can show the same colour with one texture.
#pragma once

#include "image/texture_image.h"
#include "raster/texels.h"
#include "scene/room.h"

// The lit picture of a quad: as wide as the wider of the two pictures and as
// high as the higher. Each texel is the blend of the surface and the
// lightmap, each filtered as the GL filters it at the texel's centre; alpha
// is 255. Row 0 lies at t = 0, as in both pictures. Both need pixels.
TTextureImage LitPicture(const TTextureImage& surface, const TTextureImage& lightmap);

// Where a face puts its surface picture at a point of its lightmap: the
// surface coordinates of its corners, weighted as the point lies in the
// triangle of the face (corners 0, k - 1, k, as the GL splits it) that
// holds it in the lightmap; (s, t) as they are where the face's surface and
// lightmap coordinates are the same.
TTexCoord SurfaceCoordsAt(const TRoomFace& face, float s, float t);

// The lit picture of a quad with a lightmap of its own whose surface lies
// on it by coordinates of its own: as LitPicture, each texel's surface
// colour read where the quad puts its picture there.
TTextureImage LitPicture(const TRoomFace& quad, const TTexels& surface, const TTexels& lightmap);

// An atlas page of a room lit as the room renderer draws it: `factor` times
// finer than the page each way, each texel the surface colour where the
// face that covers it puts its picture, times the page's light there;
// texels around the charts take their neighbours' colours, as the page's
// padding does. `surfaces` are the texels of the room's surface slots as
// the GL holds them (their wraps included).
TTextureImage LitPage(const TRoom& room, int page, int factor, const std::vector<TTexels>& surfaces);
