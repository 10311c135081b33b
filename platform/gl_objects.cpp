#include "platform/gl_objects.h"

#include <stdexcept>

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
        Release();
        throw std::runtime_error("Cannot make an off-screen framebuffer of " + std::to_string(width) +
                                 " x " + std::to_string(height));
    }
}

GlFramebuffer& GlFramebuffer::operator=(GlFramebuffer&& other) noexcept
{
    if (this != &other) {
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
