// The window's pieces that need no display: the error box's text and the
// frame angle. The window itself is tested under Xvfb (tests/window).
#include "app/window/error_box.h"
#include "app/window/form.h"
#include "app/commands/number_text.h"
#include "app/commands/lightmap_files.h"
#include "app/window/view_control.h"
#include "platform/file.h"
#include "solver/light_passes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <stdexcept>
#include <string>

namespace {

// One row of the parameterised ErrorBoxText table. The lambda at the end of the instantiation
// turns Name into the gtest case name, so each Name must be a unique, valid identifier.
struct ErrorTextCase {
    const char* Name;
    // Held as an exception_ptr so that a case can carry any thrown type, including the plain int
    // 42 used below.
    std::exception_ptr Error;
    std::string Expected;
};

// Wraps a message in std::runtime_error, so these cases test only how the message ends, with no
// file name attached.
std::exception_ptr Runtime(const char* message)
{
    return std::make_exception_ptr(std::runtime_error(message));
}

class ErrorBoxTextTest : public ::testing::TestWithParam<ErrorTextCase> {};

TEST_P(ErrorBoxTextTest, AddsAFullStopAfterALetterOrDigitAndTheFileName)
{
    EXPECT_EQ(ErrorBoxText(GetParam().Error), GetParam().Expected);
}

// A full stop is added only after a letter or digit, so "Stop!", "trailing " and "(light3.bmp)"
// stay as they are, and an empty message stays empty. EInOutError and ERefusedPicture put their
// file on a second line after a newline, but not when the name is empty. A refused picture with a
// location is reworded round that location, and a reason given in lower case is capitalised.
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
        ErrorTextCase{"NotAStandardException", std::make_exception_ptr(42), "Unknown error."},
        ErrorTextCase{"FileErrorNamesItsFile",
                      std::make_exception_ptr(EInOutError("File not found", "light3.bmp", 2)),
                      "File not found.\nlight3.bmp"},
        ErrorTextCase{"FileErrorNumber", std::make_exception_ptr(EInOutError("I/O error 28", "out/light15.bmp", 28)),
                      "I/O error 28.\nout/light15.bmp"},
        ErrorTextCase{"FileErrorWithoutName", std::make_exception_ptr(EInOutError("File access denied", "", 13)),
                      "File access denied."},
        ErrorTextCase{"RefusedScenePictureNamesIt",
                      std::make_exception_ptr(ERefusedPicture("scene/white.bmp", "", "not a picture this program reads")),
                      "Not a picture this program reads.\nscene/white.bmp"},
        ErrorTextCase{"RefusedRoomPictureNamesItsLine",
                      std::make_exception_ptr(ERefusedPicture("rooms/tiles.tga", "rooms/studio.mtl:7", "too large")),
                      "The picture named at rooms/studio.mtl:7 is too large.\nrooms/tiles.tga"}),
    [](const ::testing::TestParamInfo<ErrorTextCase>& info) { return std::string(info.param.Name); });

// Ten degrees a second is milliseconds divided by 100, so 1000 ms gives 10 and 15 ms gives 0.15.
TEST(FrameAngleTest, TurnsTenDegreesASecond)
{
    EXPECT_EQ(FrameAngle(0), 0.0f);
    EXPECT_EQ(FrameAngle(1000), 10.0f);
    EXPECT_EQ(FrameAngle(36000), 360.0f);
    EXPECT_EQ(FrameAngle(15), 0.15f);
}

// These counts would be negative if read as signed 32-bit values, so FrameAngle must take them as
// unsigned.
TEST(FrameAngleTest, StaysPositivePastTwoToThe31Milliseconds)
{
    // 2^31 ms / 100 = 21474836.48 degrees; floats are 2 apart there.
    EXPECT_EQ(FrameAngle(2147483648u), 21474836.0f);
    // The last count before the wrap: 42949672.95, floats 4 apart.
    EXPECT_EQ(FrameAngle(4294967295u), 42949672.0f);
    // The angle keeps rising across the 2^31 boundary: the larger count gives the larger angle.
    EXPECT_GT(FrameAngle(4294967295u), FrameAngle(2147483648u));
}

// Turns compared as angles: the same direction whatever the whole turns.
float Direction(float degrees)
{
    // fmod keeps the sign of its input, so -30 gives -30 and the next line lifts it to 330, while
    // 390 gives 30.
    float d = std::fmod(degrees, 360.0f);
    return d < 0 ? d + 360 : d;
}

// Before any drag, the turn is the plain FrameAngle of the time. A drag adds half a degree per
// pixel across and holds the clock still. After EndDrag the turn carries on from the dragged
// angle.
TEST(ViewControlTest, TurnsByItselfUntilDraggedAndGoesOnFromThere)
{
    TViewControl control;
    EXPECT_EQ(CurrentView(control, 12345).Turn, FrameAngle(12345));

    // 20000 ms at 10 degrees a second is 200 degrees.
    BeginDrag(control, 100, 50, 20000);  // turned 200 degrees by then
    DragTo(control, 140, 50);            // 40 pixels right: 20 degrees more
    EXPECT_FLOAT_EQ(Direction(CurrentView(control, 20000).Turn), 220);
    // Held while the button is down, however long.
    EXPECT_FLOAT_EQ(Direction(CurrentView(control, 90000).Turn), 220);
    // From release on, the turn is checked only to within 1e-3 degrees.
    EndDrag(control, 90000);
    EXPECT_NEAR(Direction(CurrentView(control, 90000).Turn), 220, 1e-3);
    // Then on at 10 degrees a second.
    EXPECT_NEAR(Direction(CurrentView(control, 93000).Turn), 250, 1e-3);
}

// Dragging down tilts at half a degree per pixel, so 30 pixels give 15 degrees, and either
// direction clamps at MaxTilt in size.
TEST(ViewControlTest, TiltStopsShortOfStraightUpOrDown)
{
    TViewControl control;
    BeginDrag(control, 0, 0, 0);
    DragTo(control, 0, 30);
    EXPECT_EQ(CurrentView(control, 0).Tilt, 15.0f);
    DragTo(control, 0, 1000);
    EXPECT_EQ(CurrentView(control, 0).Tilt, MaxTilt);
    DragTo(control, 0, -1000);
    EXPECT_EQ(CurrentView(control, 0).Tilt, -MaxTilt);
    // Once the drag has ended, DragTo must leave the tilt where the last drag put it.
    EndDrag(control, 0);
    // Moves without the button down do nothing.
    DragTo(control, 0, 0);
    EXPECT_EQ(CurrentView(control, 0).Tilt, -MaxTilt);
}

// Zoom starts at 1 and each wheel step multiplies it by ZoomPerWheelStep. +1 then -2 leaves one
// step below 1, and large counts clamp at MaxZoom or MinZoom.
TEST(ViewControlTest, WheelStepsZoomWithinLimits)
{
    TViewControl control;
    ZoomBy(control, 1);
    EXPECT_FLOAT_EQ(CurrentView(control, 0).Zoom, ZoomPerWheelStep);
    ZoomBy(control, -2);
    EXPECT_FLOAT_EQ(CurrentView(control, 0).Zoom, 1 / ZoomPerWheelStep);
    ZoomBy(control, 100);
    EXPECT_EQ(CurrentView(control, 0).Zoom, MaxZoom);
    ZoomBy(control, -100);
    EXPECT_EQ(CurrentView(control, 0).Zoom, MinZoom);
}

// A negative number keeps its minus sign ahead of the first group, as -45000 shows.
TEST(GroupThousandsTest, PutsACommaBetweenGroupsOfThree)
{
    EXPECT_EQ(GroupThousands(0), "0");
    EXPECT_EQ(GroupThousands(999), "999");
    EXPECT_EQ(GroupThousands(1000), "1,000");
    EXPECT_EQ(GroupThousands(131072), "131,072");
    EXPECT_EQ(GroupThousands(2048), "2,048");
    EXPECT_EQ(GroupThousands(1234567890), "1,234,567,890");
    EXPECT_EQ(GroupThousands(-45000), "-45,000");
}

// Fills only the four fields that the progress text and share are checked on; other members keep
// their defaults.
TGatherProgress Progress(int pass, int64_t done, int64_t total, double seconds)
{
    TGatherProgress progress;
    progress.Pass = pass;
    progress.ProbesDone = done;
    progress.ProbesTotal = total;
    progress.Seconds = seconds;
    return progress;
}

// Every case shows the pass as "of 8". Time left is elapsed × remaining / done: 3 s × 98304 /
// 32768 = 9 s, and 1 s × 2000 / 1000 = 2 s. The share 1000/3000 = 33.3 shows as 33%. The time part
// is dropped when nothing or everything is done.
TEST(ProgressTextTest, SaysThePassTheShareAndTheTimeLeft)
{
    // A quarter done in 3 s: 9 s to go at the same rate.
    EXPECT_EQ(ProgressText(Progress(2, 32768, 131072, 3.0)), "Pass 2 of 8 · 25% · 9 s left");
    // The share is rounded down and the time left up.
    EXPECT_EQ(ProgressText(Progress(1, 1000, 3000, 1.0)), "Pass 1 of 8 · 33% · 2 s left");
    // Nothing done yet: no rate to go by.
    EXPECT_EQ(ProgressText(Progress(1, 0, 131072, 0.5)), "Pass 1 of 8 · 0%");
    // All done.
    EXPECT_EQ(ProgressText(Progress(8, 131072, 131072, 9.0)), "Pass 8 of 8 · 100%");
}

// A total of zero gives 0 instead of a division, and done past the total is capped at 1.
TEST(ProgressTextTest, ShareStaysWithinZeroAndOne)
{
    EXPECT_EQ(ProgressShare(Progress(1, 0, 0, 0)), 0.0);
    EXPECT_EQ(ProgressShare(Progress(1, 5, 4, 0)), 1.0);
    EXPECT_EQ(ProgressShare(Progress(4, 3, 4, 0)), 0.75);
}

TGatherResult GatherResult(bool completed, int passes, int64_t probes, double seconds)
{
    TGatherResult result;
    result.Completed = completed;
    result.PassesDone = passes;
    result.Probes = probes;
    result.Seconds = seconds;
    return result;
}

// A completed run gives its seconds to one decimal and its probes through GroupThousands. A cancel
// after whole passes names the last pass, with "pass" singular for one. A cancel before any pass
// names pass 1 and the time, 0.25 showing as 0.2.
TEST(StatusTextTest, SaysWhatTheComputationDid)
{
    EXPECT_EQ(CreateStatusText(GatherResult(true, 8, 131072, 2.44)), "Lightmaps computed in 2.4 s (131,072 probes)");
    EXPECT_EQ(CreateStatusText(GatherResult(false, 3, 60000, 4.0)),
              "Cancelled after pass 3 of 8: the lightmaps hold the light of 3 passes");
    EXPECT_EQ(CreateStatusText(GatherResult(false, 1, 20000, 1.0)),
              "Cancelled after pass 1 of 8: the lightmaps hold the light of 1 pass");
    EXPECT_EQ(CreateStatusText(GatherResult(false, 0, 500, 0.25)),
              "Cancelled during pass 1 after 0.2 s: the lightmaps are black");
}

TEST(StatusTextTest, SaysWhatSaveAndLoadDid)
{
    // The first count is the lightmaps saved and the second how many exist. Zero saved gives a
    // fixed hint, and fewer than all gives a count. All saved names the first and last file,
    // numbered from 0.
    EXPECT_EQ(SaveStatusText(16, 16, "/home/me/room"), "Saved light0.bmp … light15.bmp in /home/me/room");
    EXPECT_EQ(SaveStatusText(40, 40, "/r"), "Saved light0.bmp … light39.bmp in /r");
    EXPECT_EQ(SaveStatusText(0, 16, "/home/me/room"),
              "Nothing saved: there are no lightmaps yet (create or load them first)");
    EXPECT_EQ(SaveStatusText(15, 16, "/r"), "Saved 15 of 16 lightmaps in /r; the others hold no picture");

    TLoadReport all;
    all.Loaded = 16;
    EXPECT_EQ(LoadStatusText(all), "Loaded 16 lightmaps");
    // Each refused index shows as lightN.bmp in the order given, after the count of those loaded.
    TLoadReport some;
    some.Loaded = 14;
    some.Refused = {5, 12};
    EXPECT_EQ(LoadStatusText(some), "Loaded 14 lightmaps; not a picture this program reads: light5.bmp light12.bmp (drawn black)");
}

}  // namespace
