/*
 * The one-by-one GL probe. SetProbeView remembers the caller's draw framebuffer, binds an
 * offscreen target of the probe's size and sets a 90-degree view. RenderProbe clears it, looks
 * from the texel's eye, draws the room, reads the pixels back as RGB bytes and averages them with
 * the probe's weights, adding each step's time to probe.Times. SetMainView and ReleaseProbeView
 * bind the remembered framebuffer again.
 */
#include "solver/gl_probe.h"

#include "platform/clock.h"
#include "scene/renderer.h"

namespace {

// Viewport at the origin and a projection of `fovy` degrees; the aspect is
// the floating-point quotient of the two integers.
void SetView(int32_t width, int32_t height, double fovy, double zNear, double zFar)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The cast keeps the aspect fractional: 640 by 480 gives 1.333 rather than 1.
    gluPerspective(fovy, static_cast<double>(width) / height, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

}  // namespace

void SetProbeView(TGlProbe& gl, const TProbe& probe)
{
    if (!gl.Target) {
        // Remember whose framebuffer to give back only when taking over, so a
        // second SetProbeView in one computation does not lose it.
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &gl.OuterFramebuffer);
    }
    // The target is rebuilt only when the probe's size changed; otherwise the existing one is just
    // bound again.
    if (gl.Target.Width() != probe.Width || gl.Target.Height() != probe.Height)
        gl.Target = GlFramebuffer(probe.Width, probe.Height);
    gl.Target.Bind();
    SetView(probe.Width, probe.Height, 90, ProbeNearPlane * probe.Scale, ProbeFarPlane * probe.Scale);
}

void AllocProbePixels(TGlProbe& gl, const TProbe& probe)
{
    gl.Pixels.reset();
    // Three bytes a pixel for GL_RGB: 32 by 32 gives 3072 bytes, sized in size_t before
    // multiplying.
    gl.Pixels = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(probe.Width) * probe.Height * 3);
}

TVector3 RenderProbe(TGlProbe& gl, TProbe& probe, const TRoom& room, const TRoomTextures& textures,
                     const TVector3& position, const TVector3& direction, const TVector3& up)
{
    double start = SecondsNow();
    glClearColor(0, 0, 0, 1);
    glEnable(GL_DEPTH_TEST);
    // Colour and depth are cleared before every view, so nothing of the previous probe remains.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    double eye[3], centre[3];
    ProbeEye(position, direction, probe.Scale, eye, centre);
    gluLookAt(eye[0], eye[1], eye[2], centre[0], centre[1], centre[2], up.x, up.y, up.z);
    DrawRoom(room, textures);
    double drawn = SecondsNow();
    ReadProbe(gl, probe);
    double read = SecondsNow();
    TVector3 colour = AverageProbe(probe, gl);
    double averaged = SecondsNow();
    probe.Times.Drawing += drawn - start;
    probe.Times.Reading += read - drawn;
    probe.Times.Averaging += averaged - read;
    return colour;
}

void ReadProbe(TGlProbe& gl, const TProbe& probe)
{
    glReadPixels(0, 0, probe.Width, probe.Height, GL_RGB, GL_UNSIGNED_BYTE, gl.Pixels.get());
}

TVector3 AverageProbe(const TProbe& probe, const TGlProbe& gl)
{
    const uint8_t* view = gl.Pixels.get();
    TVector3 average;
    // One view, three bytes a pixel, rows Width * 3 bytes apart.
    AverageProbeViews(probe, &view, 1, 3, static_cast<size_t>(probe.Width) * 3, &average);
    return average;
}

void SetMainView(const TGlProbe& gl, const TProbe& probe, int32_t width, int32_t height)
{
    glBindFramebuffer(GL_FRAMEBUFFER, gl.OuterFramebuffer);
    SetView(width, height, 45, ProbeNearPlane * probe.Scale, ProbeFarPlane * probe.Scale);
}

void ReleaseProbeView(TGlProbe& gl)
{
    if (!gl.Target)
        return;
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    // The outer framebuffer is bound again only if the probe's target is still bound, so a
    // framebuffer the caller bound meanwhile stays.
    if (static_cast<GLuint>(bound) == gl.Target.Name())
        glBindFramebuffer(GL_FRAMEBUFFER, gl.OuterFramebuffer);
    gl.Target = GlFramebuffer();
}
