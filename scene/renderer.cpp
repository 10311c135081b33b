#include "scene/renderer.h"

#include "platform/gl.h"
#include "raster/gl_arithmetic.h"

namespace {

void DrawQuad(const TRoomQuad& quad)
{
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
        glTexCoord2f(QuadCornerCoords[k].S, QuadCornerCoords[k].T);
        glVertex3f(quad.Corners[k].x, quad.Corners[k].y, quad.Corners[k].z);
    }
    glEnd();
}

// Quads of a room file may share a surface picture. Drawn one after another
// with no change of state between them, the GL merges their draws into one
// and splits the quads into triangles another way than it splits a quad
// drawn alone, as the lightmap pass draws each; at the quads' edges the
// lightmap pass would then fail the depth test and leave surface pixels
// unmultiplied. A change of the binding in between keeps the draws apart
// (the built-in room gives every quad its own picture and never comes here).
void KeepDrawsApart()
{
    glBindTexture(GL_TEXTURE_2D, 0);
}

bool IsWhite(const TVector3& colour)
{
    return colour.x == 1 && colour.y == 1 && colour.z == 1;
}

// A lamp in its own colour, as one quad or one convex polygon.
void DrawLamp(const TRoom& room, const TLamp& lamp)
{
    const std::vector<TVector3> corners = LampCorners(room, lamp);
    glBegin(corners.size() == QuadCorners ? GL_QUADS : GL_POLYGON);
    glColor3f(lamp.Colour.x, lamp.Colour.y, lamp.Colour.z);
    for (const TVector3& c : corners)
        glVertex3f(c.x, c.y, c.z);
    glEnd();
}

}  // namespace

void InitialGLState()
{
    glClearColor(0, 0, 0, 1);
    glShadeModel(GL_SMOOTH);
    glClearDepth(1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

void DrawRoom(const TRoom& room)
{
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);

    // Each quad is bound before its own glBegin/glEnd pair; a picture
    // without a texture binds nothing, and its quad takes the texture bound
    // before it.
    const TRoomQuad* previous = nullptr;
    for (const TRoomQuad& quad : room.Quads) {
        const TTextureImage& surface = room.SurfaceTextures[static_cast<size_t>(quad.Surface)];
        if (previous && previous->Surface == quad.Surface && surface.TextureID != 0)
            KeepDrawsApart();
        BindImage(surface);
        DrawQuad(quad);
        previous = &quad;
    }

    // The lightmap pass sends the same vertices, so its fragments pass the
    // less-or-equal test exactly where the surface pass won, and the blend
    // multiplies what is there by the lightmap texel.
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    for (size_t i = 0; i < room.Quads.size(); ++i) {
        BindImage(room.Lightmaps[i]);
        DrawQuad(room.Quads[i]);
    }

    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);

    // The lamps: never multiplied, seen from above and below.
    for (const TLamp& lamp : room.Lamps)
        DrawLamp(room, lamp);
    // The surface pass of the next drawing relies on a white current colour.
    if (!room.Lamps.empty() && !IsWhite(room.Lamps.back().Colour))
        glColor3f(1, 1, 1);

    glEnable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
}
