// Move-only owners of OpenGL object names, and a debug-build error check.
// They need the context that made them to be current when they are destroyed.
#pragma once

#include "platform/gl.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#ifndef NDEBUG
#include <cstdio>
#define GL_CHECK()                                                                   \
    do {                                                                             \
        GLenum glCheckError_ = glGetError();                                         \
        if (glCheckError_ != GL_NO_ERROR)                                            \
            std::fprintf(stderr, "%s:%d: GL error 0x%04x\n", __FILE__, __LINE__,    \
                         glCheckError_);                                             \
    } while (0)
#else
#define GL_CHECK() ((void)0)
#endif

// An off-screen target: RGBA8 colour and 24-bit depth renderbuffers in a
// framebuffer object of a fixed size.
class GlFramebuffer {
public:
    GlFramebuffer() = default;
    GlFramebuffer(int width, int height);
    GlFramebuffer(GlFramebuffer&& other) noexcept { *this = std::move(other); }
    GlFramebuffer& operator=(GlFramebuffer&& other) noexcept;
    GlFramebuffer(const GlFramebuffer&) = delete;
    GlFramebuffer& operator=(const GlFramebuffer&) = delete;
    ~GlFramebuffer() { Release(); }

    // Binds it for drawing and reading.
    void Bind() const;
    // Binds the window-system framebuffer (0) again.
    static void BindDefault();

    int Width() const { return W; }
    int Height() const { return H; }
    GLuint Name() const { return Fbo; }
    explicit operator bool() const { return Fbo != 0; }

private:
    void Release();

    GLuint Fbo = 0;
    GLuint Colour = 0;
    GLuint Depth = 0;
    int W = 0;
    int H = 0;
};

// An off-screen target of `layers` layers, each width x height: RGBA8 colour
// and 24-bit depth in two 2D array textures attached whole, so that a vertex
// shader's gl_Layer picks the layer each primitive is drawn into, and a clear
// clears every layer.
class GlLayeredTarget {
public:
    GlLayeredTarget() = default;
    GlLayeredTarget(int width, int height, int layers);
    GlLayeredTarget(GlLayeredTarget&& other) noexcept { *this = std::move(other); }
    GlLayeredTarget& operator=(GlLayeredTarget&& other) noexcept;
    GlLayeredTarget(const GlLayeredTarget&) = delete;
    GlLayeredTarget& operator=(const GlLayeredTarget&) = delete;
    ~GlLayeredTarget() { Release(); }

    // Binds it for drawing and reading.
    void Bind() const;
    // Reads layers 0 .. count - 1 as RGBA bytes, layer after layer, each
    // bottom row first, into `pixels` (width * height * 4 bytes a layer).
    void ReadLayers(int count, uint8_t* pixels) const;

    int Width() const { return W; }
    int Height() const { return H; }
    int Layers() const { return L; }
    GLuint Name() const { return Fbo; }
    explicit operator bool() const { return Fbo != 0; }

private:
    void Release();

    GLuint Fbo = 0;
    GLuint Colour = 0;
    GLuint Depth = 0;
    int W = 0;
    int H = 0;
    int L = 0;
};

// Owns one name of any other kind of GL object (buffer, vertex array,
// texture, program) and deletes it with the function it was given.
class GlName {
public:
    GlName() = default;
    GlName(GLuint name, void (*destroy)(GLuint)) : Name(name), Destroy(destroy) {}
    GlName(GlName&& other) noexcept { *this = std::move(other); }
    GlName& operator=(GlName&& other) noexcept
    {
        std::swap(Name, other.Name);
        std::swap(Destroy, other.Destroy);
        return *this;
    }
    GlName(const GlName&) = delete;
    GlName& operator=(const GlName&) = delete;
    ~GlName()
    {
        if (Name)
            Destroy(Name);
    }
    GLuint Name = 0;

private:
    void (*Destroy)(GLuint) = nullptr;
};

GlName MakeBuffer();
GlName MakeVertexArray();
GlName MakeTexture();

// Whether a GL context (EGL's or GLX's) is current on this thread: no GL
// function may be called where none is.
bool GlContextIsCurrent();

// Keeps the caller's view while GL work of its own draws elsewhere: the
// framebuffers bound for drawing and reading, the viewport, the matrix mode
// and the projection and model-view matrices, all given back as they were,
// bit for bit, when it goes. The GL probe paths hold one around each batch,
// so that the window (or anyone) can draw between batches with its own view.
class GlViewKeeper {
public:
    GlViewKeeper();
    ~GlViewKeeper();
    GlViewKeeper(const GlViewKeeper&) = delete;
    GlViewKeeper& operator=(const GlViewKeeper&) = delete;

private:
    GLint DrawFramebuffer = 0;
    GLint ReadFramebuffer = 0;
    GLint Viewport[4] = {};
    GLint MatrixMode = 0;
    GLfloat Projection[16] = {};
    GLfloat ModelView[16] = {};
};

// The size of a 2D texture's level 0 as the GL holds it (GLU scales a
// picture whose sides are not powers of two on upload, so this is not always
// the picture's own size); 0 x 0 for none. Binds the texture to the active
// unit.
void TextureLevelSize(GLuint texture, int& width, int& height);
// That level's texels as RGBA bytes, row 0 first (4-byte texels need no row
// padding), into `texels`, resized to width * height * 4. Binds the texture.
void ReadTextureLevel(GLuint texture, int width, int height, std::vector<uint8_t>& texels);

// Compiles and links a program of the two shaders' sources. An empty name,
// with `why` set to the compiler's or linker's reason, when that fails.
GlName LinkProgram(const char* vertexShader, const char* fragmentShader, std::string& why);
