/*
 * Wraps the OpenGL objects the rest of the program draws with. It covers two off-screen targets
 * (GlFramebuffer on renderbuffers, GlLayeredTarget on array textures), GlName owners from the Make
 * functions and LinkProgram, texture readback, and GlViewKeeper, which snapshots bindings and
 * matrices when made and writes them back when destroyed. Each target's constructor creates,
 * attaches and checks its objects, calling Release before throwing. Every function issues GL
 * calls, so a context must be current, and several leave textures or framebuffers bound.
 */
#include "platform/gl_objects.h"

#include <stdexcept>

// Last: GLX brings X11's headers and their macros.
#include <epoxy/egl.h>
#include <epoxy/glx.h>

GlFramebuffer::GlFramebuffer(int width, int height) : W(width), H(height)
{
    glGenRenderbuffers(1, &Colour);
    glBindRenderbuffer(GL_RENDERBUFFER, Colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glGenRenderbuffers(1, &Depth);
    glBindRenderbuffer(GL_RENDERBUFFER, Depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);

    glGenFramebuffers(1, &Fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, Fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, Colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, Depth);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // Release deletes every name made so far and zeroes the size; the destructor does not run
        // for an object whose constructor throws, so this is what keeps them from leaking.
        Release();
        throw std::runtime_error("Cannot make an off-screen framebuffer of " + std::to_string(width) +
                                 " x " + std::to_string(height));
    }
}

GlFramebuffer& GlFramebuffer::operator=(GlFramebuffer&& other) noexcept
{
    if (this != &other) {
        // Release deletes this object's own names first, so the swaps leave `other` holding zeros.
        // Moving a 640 x 480 target into a 320 x 200 one frees the 320 x 200 objects and leaves
        // `other` empty at 0 x 0.
        Release();
        std::swap(Fbo, other.Fbo);
        std::swap(Colour, other.Colour);
        std::swap(Depth, other.Depth);
        std::swap(W, other.W);
        std::swap(H, other.H);
    }
    return *this;
}

void GlFramebuffer::Bind() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, Fbo);
}

void GlFramebuffer::BindDefault()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Zero names are skipped, so Release may run on a default, moved-from or half-built object, and
// running it twice deletes nothing twice.
void GlFramebuffer::Release()
{
    if (Fbo)
        glDeleteFramebuffers(1, &Fbo);
    if (Colour)
        glDeleteRenderbuffers(1, &Colour);
    if (Depth)
        glDeleteRenderbuffers(1, &Depth);
    Fbo = Colour = Depth = 0;
    W = H = 0;
}

namespace {

// Throws, naming the target, unless the bound framebuffer is complete.
void CheckComplete(const char* what, int width, int height)
{
    // This tests whatever is bound to GL_FRAMEBUFFER, so the caller binds its framebuffer first,
    // as the layered constructor does.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw std::runtime_error(std::string("Cannot make ") + what + " of " + std::to_string(width) + " x " +
                                 std::to_string(height));
}

GLuint MakeArrayTexture(GLenum format, int width, int height, int layers)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexStorage3D(GL_TEXTURE_2D_ARRAY, 1, format, width, height, layers);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    return texture;
}

}  // namespace

GlLayeredTarget::GlLayeredTarget(int width, int height, int layers) : W(width), H(height), L(layers)
{
    Colour = MakeArrayTexture(GL_RGBA8, width, height, layers);
    Depth = MakeArrayTexture(GL_DEPTH_COMPONENT24, width, height, layers);
    glGenFramebuffers(1, &Fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, Fbo);
    glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, Colour, 0);
    glFramebufferTexture(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, Depth, 0);
    try {
        CheckComplete("a layered off-screen framebuffer", width, height);
    } catch (...) {
        Release();
        throw;
    }
}

GlLayeredTarget& GlLayeredTarget::operator=(GlLayeredTarget&& other) noexcept
{
    if (this != &other) {
        Release();
        std::swap(Fbo, other.Fbo);
        std::swap(Colour, other.Colour);
        std::swap(Depth, other.Depth);
        std::swap(W, other.W);
        std::swap(H, other.H);
        std::swap(L, other.L);
    }
    return *this;
}

void GlLayeredTarget::Bind() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, Fbo);
}

void GlLayeredTarget::ReadLayers(int count, uint8_t* pixels) const
{
    // Multiplying in size_t keeps the product from overflowing int before the cast: 1024 x 1024 x
    // 4 x 3 layers is 12582912 bytes. `count` must not exceed Layers(), and `pixels` must hold
    // that many bytes.
    const GLsizei bytes = static_cast<GLsizei>(static_cast<size_t>(W) * H * 4 * count);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTextureSubImage(Colour, 0, 0, 0, 0, W, H, count, GL_RGBA, GL_UNSIGNED_BYTE, bytes, pixels);
}

void GlLayeredTarget::Release()
{
    if (Fbo)
        glDeleteFramebuffers(1, &Fbo);
    if (Colour)
        glDeleteTextures(1, &Colour);
    if (Depth)
        glDeleteTextures(1, &Depth);
    Fbo = Colour = Depth = 0;
    W = H = L = 0;
}

namespace {

void DeleteBuffer(GLuint name) { glDeleteBuffers(1, &name); }
void DeleteVertexArray(GLuint name) { glDeleteVertexArrays(1, &name); }
void DeleteTexture(GLuint name) { glDeleteTextures(1, &name); }
void DeleteProgram(GLuint name) { glDeleteProgram(name); }
GLuint CompileShader(GLenum kind, const char* source, std::string& why)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // Zero-filled, so the text ends even when the driver writes no log; longer logs are cut to
        // 511 characters.
        char log[512] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        why = std::string("cannot compile its shaders: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

GlName MakeBuffer()
{
    GLuint name = 0;
    glGenBuffers(1, &name);
    return GlName(name, DeleteBuffer);
}

GlName MakeVertexArray()
{
    GLuint name = 0;
    glGenVertexArrays(1, &name);
    return GlName(name, DeleteVertexArray);
}

GlName MakeTexture()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    return GlName(name, DeleteTexture);
}

void TextureLevelSize(GLuint texture, int& width, int& height)
{
    width = height = 0;
    if (texture == 0)
        return;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
}

void ReadTextureLevel(GLuint texture, int width, int height, std::vector<uint8_t>& texels)
{
    // glGetTexImage writes all of level 0, so width and height must be that level's own size, as
    // TextureLevelSize reports it.
    glBindTexture(GL_TEXTURE_2D, texture);
    texels.resize(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
}

GlName LinkProgram(const char* vertexShader, const char* fragmentShader, std::string& why)
{
    GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertexShader, why);
    if (!vertex)
        return {};
    GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fragmentShader, why);
    if (!fragment) {
        glDeleteShader(vertex);
        return {};
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Deleting after the link only flags the shaders; they live on while attached and go with the
    // program, so no path here keeps a shader.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        // `why` holds a single reason: a compile failure returns before any link is tried.
        why = "cannot link its shaders";
        glDeleteProgram(program);
        return {};
    }
    return GlName(program, DeleteProgram);
}

GlViewKeeper::GlViewKeeper()
{
    // The draw and read bindings are saved separately because a caller may have bound different
    // framebuffers to each.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &DrawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &ReadFramebuffer);
    glGetIntegerv(GL_VIEWPORT, Viewport);
    glGetIntegerv(GL_MATRIX_MODE, &MatrixMode);
    glGetFloatv(GL_PROJECTION_MATRIX, Projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, ModelView);
}

GlViewKeeper::~GlViewKeeper()
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(DrawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(ReadFramebuffer));
    glViewport(Viewport[0], Viewport[1], Viewport[2], Viewport[3]);
    // Each matrix is loaded under its own mode, and the saved mode comes last because these
    // glMatrixMode calls change it.
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(Projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(ModelView);
    glMatrixMode(static_cast<GLenum>(MatrixMode));
}

bool GlContextIsCurrent()
{
    // Either API may have made the context, EGL for headless runs and GLX for a window; each
    // answers null where it has none current.
    return eglGetCurrentContext() != EGL_NO_CONTEXT || glXGetCurrentContext() != nullptr;
}
