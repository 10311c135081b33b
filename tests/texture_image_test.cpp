#include "image/texture_image.h"
#include "tests/support/gl_fixture.h"

TEST(TextureImage, Placeholder) {}
