// The window's pieces that need no display: the error box's text and the
// frame angle. The window itself is tested under Xvfb (tests/window).
#include "app/error_box.h"
#include "app/form.h"
#include "platform/file.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace {

struct ErrorTextCase {
    const char* Name;
    std::exception_ptr Error;
    std::string Expected;
};

std::exception_ptr Runtime(const char* message)
{
    return std::make_exception_ptr(std::runtime_error(message));
}

class ErrorBoxTextTest : public ::testing::TestWithParam<ErrorTextCase> {};

TEST_P(ErrorBoxTextTest, AddsAFullStopOnlyAfterALetterOrDigit)
{
    EXPECT_EQ(ErrorBoxText(GetParam().Error), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxTextTest,
    ::testing::Values(
        ErrorTextCase{"EndsInLetter", Runtime("File not found"), "File not found."},
        ErrorTextCase{"EndsInDigit", Runtime("I/O error 5"), "I/O error 5."},
        ErrorTextCase{"EndsInUpperCase", Runtime("Read beyond end of FILE"), "Read beyond end of FILE."},
        ErrorTextCase{"AlreadyEndsInFullStop", Runtime("Done."), "Done."},
        ErrorTextCase{"EndsInPunctuation", Runtime("Stop!"), "Stop!"},
        ErrorTextCase{"EndsInSpace", Runtime("trailing "), "trailing "},
        ErrorTextCase{"EndsInBracket", Runtime("(light3.bmp)"), "(light3.bmp)"},
        ErrorTextCase{"Empty", Runtime(""), ""},
        ErrorTextCase{"OutOfMemory", std::make_exception_ptr(std::bad_alloc()), "Out of memory."},
        ErrorTextCase{"NotAStandardException", std::make_exception_ptr(42), "Unknown error."}),
    [](const ::testing::TestParamInfo<ErrorTextCase>& info) { return std::string(info.param.Name); });

TEST(FrameAngleTest, TurnsTenDegreesASecond)
{
    EXPECT_EQ(FrameAngle(0), 0.0f);
    EXPECT_EQ(FrameAngle(1000), 10.0f);
    EXPECT_EQ(FrameAngle(36000), 360.0f);
    EXPECT_EQ(FrameAngle(15), 0.15f);
}

TEST(FrameAngleTest, StaysPositivePastTwoToThe31Milliseconds)
{
    // 2^31 ms / 100 = 21474836.48 degrees; floats are 2 apart there.
    EXPECT_EQ(FrameAngle(2147483648u), 21474836.0f);
    // The last count before the wrap: 42949672.95, floats 4 apart.
    EXPECT_EQ(FrameAngle(4294967295u), 42949672.0f);
    EXPECT_GT(FrameAngle(4294967295u), FrameAngle(2147483648u));
}

}  // namespace
