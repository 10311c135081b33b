// The probe drawn by the GL, one view at a time: the room rendered from a
// point of a surface into the probe's own off-screen framebuffer, read back
// and averaged with the probe's weights (solver/probe.h). The way every
// other way of drawing probe views is checked against.
//
// The probe draws into a framebuffer of its own, in the window and headless
// alike, so what it reads back never depends on a window being visible or
// large enough. SetProbeView binds it; SetMainView binds again the
// framebuffer that was bound before; ReleaseProbeView deletes it. All of it
// needs the context that holds the room's textures to be current.
#pragma once

#include "math/vector.h"
#include "platform/gl_objects.h"
#include "scene/room.h"
#include "scene/room_textures.h"
#include "solver/probe.h"

#include <cstdint>
#include <memory>

struct TGlProbe {
    GlFramebuffer Target;
    // The framebuffer bound when the probe took over (the window's, or the
    // headless context's), given back by SetMainView.
    GLint OuterFramebuffer = 0;
    // The read-back buffer: Width * Height pixels of red, green, blue bytes,
    // bottom row first, as glReadPixels(GL_RGB, GL_UNSIGNED_BYTE) gives it.
    std::unique_ptr<uint8_t[]> Pixels;
};

// Binds the probe's own framebuffer of the probe's size (made on first use)
// and sets its viewport, a 90-degree projection (planes 0.1 and 1000 times
// the scale) and an identity model-view matrix.
void SetProbeView(TGlProbe& gl, const TProbe& probe);
// Gives Pixels a fresh buffer for the probe's size.
void AllocProbePixels(TGlProbe& gl, const TProbe& probe);
// Renders the room with its textures from `position` looking along the unit
// `direction`, rolled by `up` (not zero, not parallel to the direction), and
// returns its average.
TVector3 RenderProbe(TGlProbe& gl, TProbe& probe, const TRoom& room, const TRoomTextures& textures,
                     const TVector3& position, const TVector3& direction, const TVector3& up);
// Reads the probe view into Pixels.
void ReadProbe(TGlProbe& gl, const TProbe& probe);
// The weighted average of Pixels.
TVector3 AverageProbe(const TProbe& probe, const TGlProbe& gl);
// Binds the framebuffer that was bound before SetProbeView and sets a
// viewport of width x height with a 45-degree projection (planes 0.1 and
// 1000 times the scale) and an identity model-view matrix.
void SetMainView(const TGlProbe& gl, const TProbe& probe, int32_t width, int32_t height);
// Deletes the probe's framebuffer, giving the one before it back if it is
// still bound.
void ReleaseProbeView(TGlProbe& gl);
