// A headless OpenGL context for tests that render: one per test program,
// made on first use and kept current for the program's life.
#pragma once

#include "platform/headless_gl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The shared context; its target is TestTargetSize x TestTargetSize.
constexpr int TestTargetSize = 256;
HeadlessContext& TestContext();

// A test that needs a current GL context. Each test starts with the default
// state of a fresh context as far as the room renderer cares: the target
// bound, viewport covering it, identity matrices, no texture bound.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override;
};

// Reads the whole bound target as RGBA rows, bottom row first.
std::vector<uint8_t> ReadTargetRgba(int width, int height);

// A fresh empty folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return Dir; }
    std::string File(const std::string& name) const { return Dir + "/" + name; }

private:
    std::string Dir;
};

// Reads a whole file into bytes (empty when it cannot be opened).
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// Writes bytes to a file, replacing it.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
