// Where the lightmaps lie on a room's faces, and which texels gather light.
// Two kinds of layout:
//
//   One lightmap a quad: every face a flat quad with a lightmap of its own,
//     of the start picture's size, laid over it by the corner rule (columns
//     from corner 0 towards corner 1, rows towards corner 3). Every texel
//     gathers, its probe at the texel's centre (solver/texel_walk.h works
//     it out as it walks). Rooms of flat quads take it unless a texel
//     density is asked for.
//   An atlas: faces that share a plane and an edge form one chart, laid
//     flat on their plane at a chosen number of texels per unit of length;
//     the charts are packed into pages of at most AtlasSize texels a side,
//     PaddingTexels apart. A texel gathers when a face of its chart covers
//     any of it: its probe stands at the texel's centre where that lies in
//     a face, otherwise at the nearest point of the face that covers it, so
//     that no probe looks from behind a wall. The texels around a chart, up
//     to PaddingTexels out, gather nothing: after every pass they take the
//     light of their lit neighbours, so the GL's filter never blends the
//     black around a chart into its edge. A room whose file brings its own
//     lightmap coordinates (a glTF's second texture coordinates) keeps them,
//     on one page.
//
// Plain CPU work, no GL.
#pragma once

#include "math/vector.h"

#include <cstdint>
#include <string>
#include <vector>

struct TRoomFace;

enum class TLayoutKind { LightmapPerQuad, Atlas };

constexpr int DefaultAtlasSize = 1024;
constexpr int LargestAtlasSize = 16384;
// Texels of padding around every chart of an atlas.
constexpr int PaddingTexels = 2;

// What the user asks of the layout.
struct TLayoutOptions {
    // Texels per unit of length; 0: none asked (one lightmap a quad for a
    // room of flat quads, otherwise an atlas of about the texels of that).
    float TexelsPerUnit = 0;
    int AtlasSize = DefaultAtlasSize;  // the largest side of a page, a power of two
};

// A texel of an atlas page that gathers light.
struct TAtlasTexel {
    int32_t Column = 0;
    int32_t Row = 0;
    int32_t Face = 0;  // the face its probe looks from
    TVector3 Point;    // where on that face, world units
};

// A texel around a chart: after each pass it takes the mean of From[0 ..
// Count), texels of its page (row * width + column) that gathered light or
// were filled before it.
struct TPaddingTexel {
    int32_t Column = 0;
    int32_t Row = 0;
    int32_t Count = 0;
    int32_t From[8] = {};
};

struct TAtlasPage {
    int32_t Width = 0;  // powers of two
    int32_t Height = 0;
    std::vector<TAtlasTexel> Texels;     // those that gather, row by row
    std::vector<TPaddingTexel> Padding;  // in the order they are filled
};

struct TLightmapLayout {
    TLayoutKind Kind = TLayoutKind::LightmapPerQuad;
    float TexelsPerUnit = 0;  // an atlas's
    std::vector<TAtlasPage> Pages;
    // What the user should know (a chart scaled down to fit a page).
    std::vector<std::string> Notices;
};

// Whether the faces need an atlas: asked for, a face that is no quad, more
// quads than a lightmap each may have, or a layout of the file's own.
bool NeedsAtlas(const std::vector<TRoomFace>& faces, const TLayoutOptions& options, bool fileLayout);

// About how many texels an atlas of the faces (their corners set) gathers,
// before it is laid out: their area at the density asked for, or at the
// default one. For an estimate of the memory a room needs.
double AtlasTexelsAbout(const std::vector<TRoomFace>& faces, const TLayoutOptions& options, int startWidth,
                        int startHeight);

// Lays the lightmaps out over the faces (their corners and normals set):
// sets each face's Lightmap and LightmapCoords. One lightmap a quad where
// the faces allow it and no density is asked for; otherwise an atlas, at
// the density asked for, or at the one that gives about startWidth x
// startHeight texels to every quad (half that to a triangle). With
// `fileLayout`, the faces' LightmapCoords (0..1 of one page) stay. Raises
// std::invalid_argument for options it cannot lay out (a density or page
// size out of range, an atlas of more texels than MostAtlasTexels).
TLightmapLayout LayOutLightmaps(std::vector<TRoomFace>& faces, const TLayoutOptions& options, int startWidth,
                                int startHeight, bool fileLayout);

// An atlas of more texels than this would take longer to light than anyone
// waits (eight probes a texel) and more memory than a machine has to spare.
constexpr int64_t MostAtlasTexels = int64_t{1} << 26;

// The same faces' atlas on pages `divisor` times smaller each way (the
// faces' coordinates unchanged): which texels gather there and from where,
// for a quick first light. A layout of one lightmap a quad stays as it is.
TLightmapLayout ShrunkLayout(const TLightmapLayout& layout, const std::vector<TRoomFace>& faces, int divisor);
// ... and on pages `factor` times larger each way: which face covers each
// texel of a finer picture of a page.
TLightmapLayout ScaledLayout(const TLightmapLayout& layout, const std::vector<TRoomFace>& faces, int factor);

// Fills every page's padding from the texels it comes from: `pages[p]` holds
// page p's RGBA pixels, row 0 first.
void FillPadding(const TLightmapLayout& layout, const std::vector<uint8_t*>& pages);
