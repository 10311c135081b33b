// The main window: the title strip on top, the command strip on the left
// and the OpenGL drawing panel filling the rest, redrawn every 10 ms with
// the room turning at 10 degrees per second.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Round_Button.H>

#include "app/commands/cli.h"
#include "app/window/view_control.h"
#include "scene/lamp_pick.h"
#include "scene/room.h"
#include "scene/room_textures.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct TGatherProgress;
struct TGatherResult;
struct TLoadReport;
struct TLiveSession;

class TForm1;

// The drawing panel. The form's handlers do all the drawing; the panel only
// tells them when: a new size (or the first showing) runs FormResize, any
// other redraw runs DrawFrame. FLTK swaps the buffers after draw(). A press
// on a lamp drags the lamp (TForm1::PressLamp); other drags and the wheel go
// to the form's view control.
class TDrawPanel : public Fl_Gl_Window {
public:
    TDrawPanel(TForm1& form, int x, int y, int w, int h);
    void draw() override;
    int handle(int event) override;

private:
    // The mouse's position in the panel's pixels (FLTK gives it in screen
    // units, which differ on a scaled display).
    double PixelX();
    double PixelY();

    TForm1& Form;
};

// A lamp held by the mouse: which, its centre (as drawn) and the point of
// its plane the press took hold of, both when the button went down.
struct TLampDrag {
    int Lamp = -1;  // -1: no lamp held
    TVector3 Centre;
    TPoint3 Grip;
    TVector3 Last;  // the centre of the last move
};

// A framed group with its caption set into the top line of the frame, as a
// radio group looks on the desktops this program comes from.
class TRadioGroup : public Fl_Group {
public:
    TRadioGroup(int x, int y, int w, int h, const char* caption);
    void draw() override;
};

// The 10 ms frame clock, running from FormCreate to FormDestroy. While
// Create computes, a frame every 50 ms: each frame is drawn by the same
// cores that draw the probes, and 20 frames a second still turn the room
// smoothly.
struct TFrameTimer {
    double Interval = 0.01;  // seconds
    uint32_t ComputingInterval = 50;  // milliseconds
    bool Running = false;
    uint32_t LastFrame = 0;  // the tick count of the last frame asked for
};

class TForm1 : public Fl_Double_Window {
public:
    // The window lights the room of options.RoomFile (read again at each
    // Create and Load, so that changes made to it show), or the built-in
    // room when it is empty, rendering the probes as the options say.
    // `plan` is the room as read at start.
    TForm1(TRoomPlan plan, const WindowOptions& options);
    ~TForm1() override;

    // The room the window shows and lights, and how the user looks at it.
    TRoom Room;
    TRoomTextures Textures;  // of Room's pictures, in the panel's context
    TViewControl View;

    Fl_Box* Panel1 = nullptr;
    Fl_Group* Panel2 = nullptr;
    TDrawPanel* Panel3 = nullptr;
    TFrameTimer Timer1;
    TRadioGroup* RadioGroup1 = nullptr;
    Fl_Round_Button* RadioItems[2] = {};
    Fl_Button* Button1 = nullptr;
    Fl_Button* Button2 = nullptr;
    Fl_Button* Button3 = nullptr;
    // Panel3 owns the rendering context (made by FormCreate, deleted by
    // FormDestroy); this records whether it exists.
    bool RenderContext = false;

    // Under the commands: the progress of a computation with its Cancel
    // button (shown only while one runs), and a line saying what the last
    // command did.
    Fl_Progress* ProgressBar = nullptr;
    Fl_Button* CancelButton = nullptr;
    Fl_Box* StatusLine = nullptr;

    void FormCreate();
    void InitGLState();
    void FormResize();
    void DrawFrame();
    void TimerDraw();
    void FormDestroy();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void lampclick();

    // 0 with the lamp item "on the ceiling" chosen, 1 with "on the floor",
    // -1 with neither.
    int RadioItemIndex() const;
    bool Computing() const { return Running; }

    // Lamps moved with the mouse, at (x, y) in the drawing panel's pixels.
    // A press on a lamp takes hold of it and holds the view still (true);
    // elsewhere it does nothing (false). Not while Create runs.
    bool PressLamp(double x, double y);
    bool HoldsLamp() const { return LampDrag.Lamp >= 0; }
    // The held lamp follows the mouse across its plane, inside the room,
    // and the light follows it.
    void DragLamp(double x, double y);
    void ReleaseLamp();
    // Lamp `place.Lamp` moved: the room draws it there and its light starts.
    void MoveLamp(const TLampPlace& place);

private:
    static void TimerTick(void* form);
    // For a room file: reads it again and starts a fresh room from it (with
    // the lamp side kept). A bad file raises its error with the room left
    // as it was.
    void RereadRoom();
    void CloseRequested();
    void CancelClick();
    // Called by the computation between its batches: shows the progress,
    // lets the event loop run (frames, moves, resizes, Cancel) and says
    // whether to go on.
    bool ShowProgress(const TGatherProgress& progress);
    // Disables the commands and shows the progress while a computation runs,
    // and puts everything back afterwards.
    void BeginComputation();
    void EndComputation();
    // The status line; also the window's icon name, so that a minimised
    // window still tells what it is doing.
    void SetStatus(const std::string& text);
    void SetIconText(const std::string& text);
    // Live light: builds the room where it is not built yet, then starts the
    // light of the lamps where they are now (cancelling the running one).
    void RestartLiveLight();
    // Leaves live light for the light of a command (Create, Load).
    void StopLiveLight();
    // Each tick: uploads the lightmaps of a pass that ended, and shows the
    // stage on the progress bar and the status line.
    void PollLiveLight();
    void ShowLiveProgress(bool shown);
    void EnsureRoomBuilt();
    // Runs a command's body; an error that escapes it is shown in the error
    // box and named in the status line.
    template <class Body>
    void RunCommand(const char* name, Body&& body);

    bool Running = false;       // a computation is under way
    bool CancelAsked = false;   // Cancel, Escape or a close asked it to stop
    bool CloseAsked = false;    // the window is to close once it has stopped
    std::string IconText;
    std::string RoomFile;
    std::optional<TProbePath> ProbePath;  // none: the default here
    int Threads = 0;

    std::unique_ptr<TLiveSession> Live;
    bool LiveShown = false;  // the room shows live light (not Create's or Load's)
    std::string LiveStageShown;
    TLampDrag LampDrag;
};

// What the progress bar says: "Pass 3 of 8 · 41% · 6 s left".
std::string ProgressText(const TGatherProgress& progress);
// The share of the computation done, 0 to 1.
double ProgressShare(const TGatherProgress& progress);
// What the status line says after a computation ended or was cancelled.
std::string CreateStatusText(const TGatherResult& result);
// ... after a save that wrote `written` of `count` files into `folder`.
std::string SaveStatusText(int written, int count, const std::string& folder,
                           TLayoutKind kind = TLayoutKind::LightmapPerQuad);
// ... after a load.
std::string LoadStatusText(const TLoadReport& report);

// The exit status of a window that cannot open here: no display, or one
// without the OpenGL the window needs (scripts/demo then bakes instead).
constexpr int NoWindowHereStatus = 3;

// Opens the main window and runs it until it is closed; the exit status.
// Where no display can be opened (or it has no OpenGL) it prints one line on
// stderr and returns NoWindowHereStatus; a refused room file, one line and 1.
int RunWindow(const WindowOptions& options);
