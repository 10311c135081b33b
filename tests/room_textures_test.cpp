// Textures made from a room's pictures: the upload of one picture and the
// textures of a whole room.
#include "scene/room_textures.h"

#include "tests/support/gl_fixture.h"
#include "tests/support/image_builder.h"

#include <cstring>

namespace {

// A picture whose pixels all differ, so a wrong address shows.
TTextureImage MakeImage(int width, int height)
{
    return ImageWithPixels(width, height, TestPicture(width, height, true));
}

// Reads which texture is bound to GL_TEXTURE_2D, so a test can tell whether a call changed the
// binding.
GLint BoundTexture()
{
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return name;
}

// Binds the texture as a side effect, so any BoundTexture check must come before this is called.
GLint TextureParameter(GLuint name, GLenum parameter)
{
    glBindTexture(GL_TEXTURE_2D, name);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
    return value;
}

using PictureUpload = GlTest;

// After FreePixels the image has no pixels. A second upload must then neither replace nor delete
// the texture, must bind nothing, and must leave no GL error.
TEST_F(PictureUpload, WithoutPixelsTouchesNothingAndKeepsTheTexture)
{
    TTextureImage image = MakeImage(2, 2);
    GlName texture;
    UploadPicture(texture, image, TTextureWrap::ClampToEdge);
    const GLuint first = texture.Name;
    ASSERT_NE(first, 0u);

    GLuint other = 0;
    // A different texture is bound first, so any bind done inside UploadPicture shows up in
    // BoundTexture.
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    FreePixels(image);
    UploadPicture(texture, image, TTextureWrap::ClampToEdge);

    EXPECT_EQ(texture.Name, first);
    EXPECT_TRUE(glIsTexture(first));
    EXPECT_EQ(BoundTexture(), static_cast<GLint>(other)) << "an upload without pixels bound something";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A second upload into the same GlName may get the same number back from GL. Only when the number
// differs must the first texture be gone.
TEST_F(PictureUpload, ReplacesTheEarlierTextureAndLeavesTheNewOneBound)
{
    TTextureImage image = MakeImage(2, 2);
    GlName texture;
    UploadPicture(texture, image, TTextureWrap::ClampToEdge);
    const GLuint first = texture.Name;
    UploadPicture(texture, image, TTextureWrap::ClampToEdge);
    const GLuint second = texture.Name;
    ASSERT_NE(second, 0u);
    if (second != first) {
        EXPECT_FALSE(glIsTexture(first)) << "the first texture was not deleted";
    }
    EXPECT_EQ(BoundTexture(), static_cast<GLint>(second));

    // Level 0 holds exactly the pixels.
    uint8_t read[16] = {};
    // glGetTexImage reads the bound texture, so this also confirms the new one is bound. The 16
    // bytes are 2 x 2 RGBA texels.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read);
    EXPECT_EQ(std::memcmp(read, image.Pixels.get(), 16), 0);
}

TEST_F(PictureUpload, FiltersAreLinearAndTheWrapIsTheOneAskedFor)
{
    const TTextureImage image = MakeImage(2, 2);
    // Each wrap gets its own fresh texture, and both axes are checked.
    for (const auto& [wrap, mode] : {std::pair{TTextureWrap::ClampToEdge, GL_CLAMP_TO_EDGE},
                                      std::pair{TTextureWrap::Repeat, GL_REPEAT}}) {
        GlName texture;
        UploadPicture(texture, image, wrap);
        EXPECT_EQ(TextureParameter(texture.Name, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(TextureParameter(texture.Name, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(TextureParameter(texture.Name, GL_TEXTURE_WRAP_S), mode);
        EXPECT_EQ(TextureParameter(texture.Name, GL_TEXTURE_WRAP_T), mode);
    }
}

// Slot 0 of the built-in plan is switched to Repeat. Lightmap 5 has its pixels freed, so its
// GlName must stay 0 while every other lightmap gets a name.
TEST_F(PictureUpload, ARoomGetsATextureForEveryPictureWithPixels)
{
    TRoomPlan plan = BuiltInRoomPlan();
    plan.SurfaceLoads[0].Source.Repeat = true;
    TRoom room = MakeRoom(plan);
    for (TTextureImage& lightmap : room.Lightmaps)
        lightmap = MakeImage(4, 4);
    for (TTextureImage& surface : room.SurfaceTextures)
        surface = MakeImage(2, 2);
    FreePixels(room.Lightmaps[5]);  // a refused picture: no texture

    TRoomTextures textures;
    UploadRoomTextures(room, textures);
    ASSERT_EQ(textures.Lightmaps.size(), room.Lightmaps.size());
    ASSERT_EQ(textures.Surfaces.size(), room.SurfaceTextures.size());
    for (size_t i = 0; i < textures.Lightmaps.size(); ++i)
        EXPECT_EQ(textures.Lightmaps[i].Name != 0, i != 5) << "lightmap " << i;
    // Only the surface marked Repeat wraps that way; the other surfaces and all lightmaps clamp.
    EXPECT_EQ(TextureParameter(textures.Surfaces[0].Name, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(TextureParameter(textures.Surfaces[1].Name, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(TextureParameter(textures.Lightmaps[0].Name, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    // What the room renderer expects to be on.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
}

}  // namespace
