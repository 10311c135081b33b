#include "scene/renderer.h"

#include "platform/gl.h"
#include "raster/gl_arithmetic.h"

namespace {

// One face as a draw of its own: a quad, or a triangle, each corner with
// its coordinates in the picture bound.
void DrawFace(const TRoomFace& face, const TTexCoord (&coords)[4])
{
    glBegin(face.CornerCount == 4 ? GL_QUADS : GL_TRIANGLES);
    for (int k = 0; k < face.CornerCount; ++k) {
        glTexCoord2f(coords[k].S, coords[k].T);
        glVertex3f(face.Corners[k].x, face.Corners[k].y, face.Corners[k].z);
    }
    glEnd();
}

// Faces may share a picture (a surface, or a page of a lightmap atlas).
// Drawn one after another with no change of state between them, the GL
// merges their draws into one, and decides for the whole draw whether it
// has to be clipped, which decides how its quads are split into triangles
// and whether its triangles go through the clipper's own culling; the other
// pass, whose draws are not merged the same way, would then fail the depth
// test at the faces' edges and leave pixels unmultiplied. A change of the
// binding in between keeps every face a draw of its own (the built-in room
// gives every quad its own pictures and never comes here).
void KeepDrawsApart()
{
    glBindTexture(GL_TEXTURE_2D, 0);
}

// The texture made for a picture; 0 where none was made yet.
GLuint TextureOf(const std::vector<GlName>& textures, int i)
{
    return static_cast<size_t>(i) < textures.size() ? textures[static_cast<size_t>(i)].Name : 0;
}

// A picture without a texture binds nothing: its face takes the texture
// bound before it.
void BindTexture(GLuint texture)
{
    if (texture != 0)
        glBindTexture(GL_TEXTURE_2D, texture);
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

void DrawRoom(const TRoom& room, const TRoomTextures& textures)
{
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);

    // Each face is bound before its own glBegin/glEnd pair; a picture
    // without a texture binds nothing, and its face takes the texture bound
    // before it.
    const TRoomFace* previous = nullptr;
    for (const TRoomFace& face : room.Faces) {
        const GLuint surface = TextureOf(textures.Surfaces, face.Surface);
        if (previous && previous->Surface == face.Surface && surface != 0)
            KeepDrawsApart();
        BindTexture(surface);
        DrawFace(face, face.SurfaceCoords);
        previous = &face;
    }

    // The lightmap pass sends the same vertices, so its fragments pass the
    // less-or-equal test exactly where the surface pass won, and the blend
    // multiplies what is there by the lightmap texel.
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    previous = nullptr;
    for (const TRoomFace& face : room.Faces) {
        const GLuint lightmap = TextureOf(textures.Lightmaps, face.Lightmap);
        if (previous && previous->Lightmap == face.Lightmap && lightmap != 0)
            KeepDrawsApart();
        BindTexture(lightmap);
        DrawFace(face, face.LightmapCoords);
        previous = &face;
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
