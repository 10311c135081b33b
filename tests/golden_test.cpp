// Bakes with a fixed seed must give, byte for byte, the light files (and the
// preview) written by an earlier build: what keeps a change of how the code is
// organised from changing the light.
#include "app/commands/bake.h"

#include "tests/support/gl_fixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

const std::string GoldenFolder = std::string(RADIOSITY_SOURCE_DIR) + "/tests/golden";
constexpr uint32_t GoldenSeed = 20261217;

struct GoldenCase {
    TProbePath Path;
    const char* Folder;  // "reference" or "gl": whose light files it must give
    const char* Lamp;    // "ceiling" or "floor"
};

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, BakeGivesTheSameBytes)
{
    const GoldenCase& golden = GetParam();
    const bool gl = golden.Path == TProbePath::Gl;
    TempFolder out;
    BakeOptions options;
    options.SceneFolder = GoldenFolder + "/scene";
    options.OutFolder = out.Path();
    options.LampSide = std::string(golden.Lamp) == "ceiling" ? 1 : -1;
    options.Seed = GoldenSeed;
    options.Path = golden.Path;
    if (gl)
        options.PreviewFile = out.File("preview.png");
    std::ostringstream err;
    ASSERT_EQ(RunBake(options, err), 0) << err.str();

    const std::string expected = GoldenFolder + "/" + golden.Folder + "-" + golden.Lamp;
    for (int i = 0; i < 16; ++i) {
        const std::string name = "light" + std::to_string(i) + ".bmp";
        std::vector<uint8_t> want = ReadFileBytes(expected + "/" + name);
        ASSERT_FALSE(want.empty()) << expected << "/" << name;
        EXPECT_EQ(ReadFileBytes(out.File(name)), want) << name;
    }
    if (gl) {
        EXPECT_EQ(ReadFileBytes(out.File("preview.png")),
                  ReadFileBytes(GoldenFolder + "/preview-" + golden.Lamp + ".png"));
    }
}

// The cpu path draws the reference path's pixels, so it gives the reference
// light files here.
INSTANTIATE_TEST_SUITE_P(Bakes, Golden,
                         ::testing::Values(GoldenCase{TProbePath::Reference, "reference", "ceiling"},
                                           GoldenCase{TProbePath::Reference, "reference", "floor"},
                                           GoldenCase{TProbePath::Cpu, "reference", "ceiling"},
                                           GoldenCase{TProbePath::Cpu, "reference", "floor"},
                                           GoldenCase{TProbePath::Gl, "gl", "ceiling"},
                                           GoldenCase{TProbePath::Gl, "gl", "floor"}),
                         [](const auto& info) {
                             return std::string(ProbePathName(info.param.Path)) + "_" + info.param.Lamp;
                         });

}  // namespace
