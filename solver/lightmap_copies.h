// Nearest-sampled copies of a room's lightmap textures for the batched GL path.
//
// A fragment that samples a lightmap with GL_LINEAR reads and weighs four
// texels; the batched GL path's fragments spend much of their time there. Once per
// pass, each small lightmap texture is resampled on the CPU to a copy
// `factor` times its size each way, and the batched GL path samples the copy with
// GL_NEAREST: one texel a fragment, the filtered value of a point at most
// 1 / (2 factor) of a lightmap texel from where the fragment looks.
//
// A copy texel holds what the GL's own filter gives near its centre,
// computed with the GL's own arithmetic (raster/gl_arithmetic.h): a
// position in 1/256 of a texel, clamped to the edge, a linear step across
// then one up, each rounded as LerpByte rounds. Each
// fragment of the one-by-one probe gets such rounded values; a copy made in
// exact arithmetic instead rounds differently at many positions, and the
// eight passes build those differences up to 5 levels here and there. The
// position taken is 1/256 of a texel off the copy texel's centre, after it
// and before it in turn: at the centre itself the weights are exact
// multiples of 1/16 (or coarser), where the GL's upward rounding of halves
// makes copies about a tenth of a level brighter than its samples elsewhere.
//
// Lightmaps up to MaxCopiedSide texels a side get copies of about CopySide
// texels a side, 16 times their size at most: a 32-texel lightmap a copy of
// 256 (8 times), an 8-texel one a copy of 128. Copies half as fine (4 times
// a 32-texel lightmap) are about 5% faster to sample and bring bytes 5
// levels from the one-by-one probe; twice as fine, they no longer sit in the
// processor's caches and the lookups are a quarter slower. Larger lightmaps
// keep the GL's filter: at 128 texels a side copies of 2 times bring bytes 6
// levels off for 3% more speed, copies of 4 times 4 levels for 9% less.
#pragma once

#include "platform/gl_objects.h"
#include "scene/room.h"
#include "scene/room_textures.h"

#include <cstdint>
#include <vector>

constexpr int CopySide = 256;
constexpr int MaxCopyFactor = 16;
constexpr int MaxCopiedSide = 32;

struct TLightmapCopies {
    // Per lightmap of the room: its texture when the copies were last made
    // (0 for none), and the copy's texture.
    std::vector<GLuint> Sources;
    std::vector<GlName> Copies;
    // The level read back and the copy made, kept between passes.
    std::vector<uint8_t> Level;
    std::vector<uint8_t> Resampled;
};

// Resamples width x height RGBA texels (row 0 first) to (factor * width) x
// (factor * height) RGBA texels as described above. `factor` is 1, 2, 4, 8
// or 16; at 1 the copy is the texels themselves.
void ResampleLevel(const uint8_t* texels, int width, int height, int factor, uint8_t* copy);

// The factor for a lightmap texture of width x height texels: 8 or 16, a
// power of two; 0 where it keeps the GL's filter.
int CopyFactor(int width, int height);

// Makes the copy of every lightmap texture of the room that gets one, as
// the textures are now (after each upload of the lightmaps), from each
// texture's level 0 as the GL holds it.
// Leaves texture unit 0's 2D binding at 0.
void UpdateLightmapCopies(TLightmapCopies& copies, const TRoom& room, const TRoomTextures& textures);

// The copy of `texture` when it is one of the room's lightmap textures with
// a copy as last made; otherwise `texture` itself.
GLuint LightmapCopy(const TLightmapCopies& copies, GLuint texture);
