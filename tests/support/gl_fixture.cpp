/*
 * Keeps one headless GL context as a function-local static and resets it to a known state before
 * each GlTest. Also provides pixel read-back, a temporary folder that removes itself, and
 * whole-file byte I/O.
 */
#include "tests/support/gl_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

HeadlessContext& TestContext()
{
    // Made on the first call and kept until the program exits, so every test reuses the same
    // context and target.
    static HeadlessContext context(TestTargetSize, TestTargetSize);
    return context;
}

void GlTest::SetUp()
{
    HeadlessContext& context = TestContext();
    context.Target().Bind();
    glViewport(0, 0, TestTargetSize, TestTargetSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBindTexture(GL_TEXTURE_2D, 0);
    // Drains every pending error flag, so a test's glGetError checks see only errors it caused.
    while (glGetError() != GL_NO_ERROR) {
    }
}

std::vector<uint8_t> ReadTargetRgba(int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    // An RGBA row is width * 4 bytes, always a multiple of 4, so no row padding enters the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "radiosity-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so afterwards pattern holds the created folder's name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    Dir = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // Giving the owner all rights first lets remove_all enter and delete folders a test made
    // unreadable or unwritable. Errors go to the error_code so the destructor does not throw.
    std::filesystem::permissions(Dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(Dir, ignored);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
