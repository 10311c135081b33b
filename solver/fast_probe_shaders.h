// The batched GL path's shaders (solver/fast_probe.cpp).
//
// The draw calls of a shape draw it for the views of the batch that may see
// it: vertices n * V .. n * V + V - 1 belong to the nth view of the shape's
// list, V = 6 for a quad (two triangles) and 3 for a triangle. Each vertex
// comes with its clip coordinates in its view (the probe's projection times
// the texel's look-at times the corner, multiplied on the CPU in the order
// and precision the fixed-function pipeline multiplies them), its texture
// coordinates in the surface picture and in the lightmap, and its view's
// number in the batch. Each texture goes on past its edges as its own
// wrap says (clamped, or repeating).
//
// Tiles: each view's clip coordinates are placed in its own tile:
// x' = (x + w (1 + 2 tx - n)) / n for n tiles across (and the same for y),
// which maps the view's [-w, w] onto the tile's share of the target. The four
// clip distances cut everything outside the view's own frustum sides, so
// nothing spills into a neighbouring tile; near and far clip as before (z and
// w are untouched, so are the depths).
//
// Layers (the vertex shader starts with LayersVersion): the clip coordinates
// are the view's own and the view's number in the batch is its layer; the GL
// clips to the frustum as it does for a one-by-one probe.
#pragma once

namespace fast_shaders {

const char* const Version = "#version 330 core\n";
const char* const LayersVersion =
    "#version 330 core\n#extension GL_ARB_shader_viewport_layer_array : require\n#define LAYERS\n";

const char* const Vertex = R"(
layout(location = 0) in vec4 Clip;          // the corner in its view's clip coordinates
layout(location = 1) in vec2 SurfaceCorner; // the corner's texture coordinates in the surface picture
layout(location = 2) in int View;           // the view's number in the batch
layout(location = 3) in vec2 LightCorner;   // ... and in the lightmap
uniform vec2 Tiles;                         // tiles across and up the target
out vec2 SurfaceSt;
out vec2 LightSt;
#ifndef LAYERS
out float gl_ClipDistance[4];
#endif
void main()
{
#ifdef LAYERS
    gl_Layer = View;
    gl_Position = Clip;
#else
    gl_ClipDistance[0] = Clip.w + Clip.x;
    gl_ClipDistance[1] = Clip.w - Clip.x;
    gl_ClipDistance[2] = Clip.w + Clip.y;
    gl_ClipDistance[3] = Clip.w - Clip.y;
    int across = int(Tiles.x);
    vec2 tile = vec2(View % across, View / across);
    gl_Position = vec4((Clip.xy + Clip.w * (1.0 + 2.0 * tile - Tiles)) / Tiles, Clip.zw);
#endif
    SurfaceSt = SurfaceCorner;
    LightSt = LightCorner;
}
)";

// The surface texel times the lightmap texel: what the room renderer's two
// passes (surface, then the lightmap blended over it) leave in the pixel.
const char* const Textured = R"(
in vec2 SurfaceSt;
in vec2 LightSt;
uniform sampler2D Surface;
uniform sampler2D Lightmap;
out vec4 Colour;
void main()
{
    Colour = texture(Surface, SurfaceSt) * texture(Lightmap, LightSt);
}
)";

// The same for a surface picture of one colour, which every filtered sample
// of it returns exactly: one texture lookup less per fragment.
const char* const Flat = R"(
in vec2 LightSt;
uniform vec4 SurfaceColour;
uniform sampler2D Lightmap;
out vec4 Colour;
void main()
{
    Colour = SurfaceColour * texture(Lightmap, LightSt);
}
)";

// A lamp: its own colour.
const char* const Lamp = R"(
uniform vec4 LampColour;
out vec4 Colour;
void main()
{
    Colour = LampColour;
}
)";

}  // namespace fast_shaders
