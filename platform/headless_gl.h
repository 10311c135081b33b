// An OpenGL compatibility context without any display, through EGL on
// Mesa's surfaceless platform. It has no default framebuffer: it draws into
// an off-screen framebuffer object of the size asked for, bound at creation.
#pragma once

#include "platform/gl_objects.h"

#include <string>

class HeadlessContext {
public:
    // Makes the context current on this thread with a bound target of
    // width x height. Raises std::runtime_error with a clear reason when EGL
    // or the context cannot be had.
    HeadlessContext(int width, int height);
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;
    ~HeadlessContext();

    GlFramebuffer& Target() { return Framebuffer; }
    // "4.5 (Compatibility Profile) Mesa 22.3.6" and the like.
    std::string Version() const;

private:
    void* Display = nullptr;  // EGLDisplay
    void* Context = nullptr;  // EGLContext
    GlFramebuffer Framebuffer;
};

// False where this machine has no graphics device a GL could draw on (no
// render node under /dev/dri, no NVIDIA device): any GL here would be a
// software rasteriser, which is known without starting one (starting
// Mesa's takes a tenth of a second).
bool GraphicsDeviceFound();
