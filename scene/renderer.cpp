#include "scene/renderer.h"

#include "platform/gl.h"
#include "scene/room.h"

namespace {

// Texture coordinates of corners 0..3: s along corner 0 -> 1, t along 0 -> 3.
constexpr float CornerS[4] = {0, 1, 1, 0};
constexpr float CornerT[4] = {0, 0, 1, 1};

// One pass over all quads, each bound to its image of `textures` before its
// own glBegin/glEnd pair.
void DrawQuads(const TTextureImage (&textures)[RoomQuadCount])
{
    for (int i = 0; i < RoomQuadCount; ++i) {
        BindImage(textures[i]);
        glBegin(GL_QUADS);
        for (int k = 0; k < 4; ++k) {
            const TVector3& corner = RoomQuads[i].Corners[k];
            glTexCoord2f(CornerS[k], CornerT[k]);
            glVertex3f(corner.x, corner.y, corner.z);
        }
        glEnd();
    }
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

void DrawRoom()
{
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);

    DrawQuads(SurfaceTextures);

    // The lightmap pass sends the same vertices, so its fragments pass the
    // less-or-equal test exactly where the surface pass won, and the blend
    // multiplies what is there by the lightmap texel.
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    DrawQuads(Lightmaps);

    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);

    // The lamp: full white, never multiplied, seen from above and below.
    const float h = static_cast<float>(19 * LampSide);
    glBegin(GL_QUADS);
    glColor3f(1, 1, 1);
    glVertex3f(-5, h, -5);
    glVertex3f(5, h, -5);
    glVertex3f(5, h, 5);
    glVertex3f(-5, h, 5);
    glEnd();

    glEnable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
}
