// The one way the program includes OpenGL: libepoxy resolves every entry
// point (1.1 through 4.x) for whichever context is current, GLX or EGL.
// GLU comes after it, so GLU's own include of GL/gl.h finds epoxy's guard.
#pragma once

#include <epoxy/gl.h>
#include <GL/glu.h>
