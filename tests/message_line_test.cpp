// The program's own lines: one line each, whatever a name holds.
#include "platform/message_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Name becomes the instantiated test's name through the lambda below. Shown is what Printable must
// return for Text.
struct PrintableCase {
    const char* Name;
    std::string Text;
    std::string Shown;
};

class PrintableTest : public testing::TestWithParam<PrintableCase> {};

TEST_P(PrintableTest, WritesOutControlCharactersOnly)
{
    EXPECT_EQ(Printable(GetParam().Text), GetParam().Shown);
}

// Newline and tab become \n and \t. Other control bytes (CR, ESC, DEL) become \x and two hex
// digits. UTF-8 letters pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Texts, PrintableTest,
    testing::Values(PrintableCase{"Plain", "out/light0.bmp", "out/light0.bmp"},
                    PrintableCase{"NewlineForgingALine", "a\nradiosity: done", "a\\nradiosity: done"},
                    PrintableCase{"Tab", "a\tb", "a\\tb"},
                    PrintableCase{"CarriageReturnAndEscape", "\r\x1b[2J", "\\x0d\\x1b[2J"},
                    PrintableCase{"Delete", "a\x7f", "a\\x7f"},
                    PrintableCase{"Utf8Kept", "на полу é", "на полу é"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The message gets the "radiosity: " prefix, and its newline is escaped, so it ends in exactly one
// newline.
TEST(PrintMessage, IsOneLineWithThePrefix)
{
    std::ostringstream err;
    PrintMessage(err, "one\ntwo");
    EXPECT_EQ(err.str(), "radiosity: one\\ntwo\n");
}

}  // namespace
