/*
 * Creates an OpenGL context with no display. A surfaceless EGL display is opened and initialised,
 * desktop OpenGL is bound, and a context is made from a pbuffer config (or none) and made current.
 * A GlFramebuffer of the asked size is then bound as the drawing target. Each failing step undoes
 * what the earlier steps made before throwing, and the destructor tears down in the reverse order.
 * GraphicsDeviceFound looks only at device files and makes no GL call.
 */
#include "platform/headless_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

// EGL's error codes are written in hexadecimal (EGL_NOT_INITIALIZED is
// 0x3001), as its headers and documentation write them.
std::string EglErrorText()
{
    char text[32];
    std::snprintf(text, sizeof text, "EGL error 0x%04x", static_cast<unsigned>(eglGetError()));
    return text;
}

EGLDisplay OpenSurfacelessDisplay()
{
    // The surfaceless platform is reached only through this extension entry point, fetched at run
    // time. A null pointer leaves EGL_NO_DISPLAY, which is reported as a missing display.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = EGL_NO_DISPLAY;
    if (getPlatformDisplay)
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        throw std::runtime_error("no EGL surfaceless display (is Mesa's EGL installed?)");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor))
        throw std::runtime_error("cannot initialise EGL (" + EglErrorText() + ")");
    return display;
}

EGLConfig ChoosePbufferConfig(EGLDisplay display)
{
    // The surfaceless platform offers only pbuffer configs; we never make a
    // surface, but a config with the usual channels keeps drivers content.
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                                 EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1)
        return nullptr;  // EGL_KHR_no_config_context: a context without a config
    return config;
}

}  // namespace

HeadlessContext::HeadlessContext(int width, int height)
{
    EGLDisplay display = OpenSurfacelessDisplay();
    Display = display;
    // eglBindAPI sets the API for this thread, and eglCreateContext makes a context of the bound
    // API, so this call must come first.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(display);
        throw std::runtime_error("EGL has no desktop OpenGL");
    }
    // No profile asked for: Mesa gives its highest compatibility context.
    EGLContext context = eglCreateContext(display, ChoosePbufferConfig(display), EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
        eglTerminate(display);
        throw std::runtime_error("cannot create an OpenGL context through EGL (" + EglErrorText() + ")");
    }
    Context = context;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        eglDestroyContext(display, context);
        eglTerminate(display);
        throw std::runtime_error("cannot make the EGL context current (" + EglErrorText() + ")");
    }
    // The target is made only now because its GL calls need the context current. The viewport is
    // set to its size so that drawing covers it whole.
    Framebuffer = GlFramebuffer(width, height);
    Framebuffer.Bind();
    glViewport(0, 0, width, height);
}

HeadlessContext::~HeadlessContext()
{
    // Members are destroyed after this body, when the context is already gone, so the target's
    // objects are freed here: the move assignment from an empty one deletes them.
    Framebuffer = GlFramebuffer();  // delete while the context is current
    auto display = static_cast<EGLDisplay>(Display);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, static_cast<EGLContext>(Context));
    eglTerminate(display);
}

std::string HeadlessContext::Version() const
{
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // glGetString gives null when it fails, and a std::string cannot be built from null, hence the
    // empty fallback.
    return version ? version : "";
}

bool GraphicsDeviceFound()
{
    std::error_code error;
    // The error_code forms never throw: a missing /dev/dri ends the loop at once, and a failed
    // exists() answers false. A name such as renderD128 passes the prefix test; card0 does not.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
        if (entry.path().filename().string().rfind("renderD", 0) == 0)
            return true;
    return std::filesystem::exists("/dev/nvidiactl", error);
}
