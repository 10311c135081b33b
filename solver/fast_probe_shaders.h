// The fast path's shaders (solver/fast_probe.cpp).
//
// The draw calls of a shape draw it for the views of the batch that may see
// it: vertices n * V .. n * V + V - 1 belong to the nth view of the shape's
// list, V = 6 for a quad (two triangles) and 3 for a triangle. The view's
// matrix (the probe's projection times the texel's look-at, multiplied on the
// CPU instead of by the fixed-function pipeline) comes from a buffer texture.
// Each view's clip coordinates are then placed in its own tile:
// x' = (x + w (1 + 2 tx - n)) / n for n tiles across (and the same for y),
// which maps the view's [-w, w] onto the tile's share of the target. The four
// clip distances cut everything outside the view's own frustum sides, so
// nothing spills into a neighbouring tile; near and far clip as before (z and
// w are untouched, so are the depths).
#pragma once

namespace fast_shaders {

const char* const Vertex = R"(#version 330 core
layout(location = 0) in float Unused;   // the GL draws only with an array enabled
uniform vec3 Corners[4];                // the shape's corners in world units
uniform int CornerCount;                // 4: a quad; 3: a triangle
uniform samplerBuffer Views;            // 4 columns (RGBA32F texels) per view
uniform isamplerBuffer ViewLists;       // per shape, the views that may see it
uniform int ListStart;                  // where this shape's list starts
uniform vec2 Tiles;                     // tiles across and up the target
out vec2 St;
out float gl_ClipDistance[4];
void main()
{
    // Each entry: view * 2 + 1 when the GL would have to clip the quad in
    // that view. Its two triangles are then (0, 1, 3) (1, 2, 3), as the GL
    // splits a clipped quad; otherwise (0, 1, 2) (0, 2, 3).
    const int Whole[6] = int[6](0, 1, 2, 0, 2, 3);
    const int Clipped[6] = int[6](0, 1, 3, 1, 2, 3);
    int perView = CornerCount == 4 ? 6 : 3;
    int entry = texelFetch(ViewLists, ListStart + gl_VertexID / perView).r;
    int view = entry >> 1;
    int k = gl_VertexID % perView;
    int corner = CornerCount == 4 ? ((entry & 1) != 0 ? Clipped[k] : Whole[k]) : k;
    vec3 position = Corners[corner];
    vec4 clip = texelFetch(Views, 4 * view) * position.x + texelFetch(Views, 4 * view + 1) * position.y +
                texelFetch(Views, 4 * view + 2) * position.z + texelFetch(Views, 4 * view + 3);
    gl_ClipDistance[0] = clip.w + clip.x;
    gl_ClipDistance[1] = clip.w - clip.x;
    gl_ClipDistance[2] = clip.w + clip.y;
    gl_ClipDistance[3] = clip.w - clip.y;
    int across = int(Tiles.x);
    vec2 tile = vec2(view % across, view / across);
    clip.xy = (clip.xy + clip.w * (1.0 + 2.0 * tile - Tiles)) / Tiles;
    gl_Position = clip;
    St = vec2(corner == 1 || corner == 2 ? 1.0 : 0.0, corner >= 2 ? 1.0 : 0.0);
}
)";

// The surface texel times the lightmap texel: what the room renderer's two
// passes (surface, then the lightmap blended over it) leave in the pixel.
const char* const Textured = R"(#version 330 core
in vec2 St;
uniform sampler2D Surface;
uniform sampler2D Lightmap;
out vec4 Colour;
void main()
{
    Colour = texture(Surface, St) * texture(Lightmap, St);
}
)";

// The same for a surface picture of one colour, which every filtered sample
// of it returns exactly: one texture lookup less per fragment.
const char* const Flat = R"(#version 330 core
in vec2 St;
uniform vec4 SurfaceColour;
uniform sampler2D Lightmap;
out vec4 Colour;
void main()
{
    Colour = SurfaceColour * texture(Lightmap, St);
}
)";

// A lamp: its own colour.
const char* const Lamp = R"(#version 330 core
uniform vec4 LampColour;
out vec4 Colour;
void main()
{
    Colour = LampColour;
}
)";

}  // namespace fast_shaders
