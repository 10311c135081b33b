#include "app/window/form.h"

#include "app/window/app_title.h"
#include "app/commands/command_errors.h"
#include "app/window/error_box.h"
#include "app/window/form_layout.h"
#include "app/commands/installed_scene.h"
#include "app/commands/lightmap_files.h"
#include "app/window/live_session.h"
#include "app/commands/number_text.h"
#include "app/commands/progress_estimate.h"
#include "app/commands/room_choice.h"
#include "platform/clock.h"
#include "platform/gl.h"
#include "platform/random.h"
#include "scene/camera.h"
#include "scene/renderer.h"
#include "solver/light_passes.h"
#include "solver/probe_renderer.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>

// FL/fl_draw.H brings in X11's headers, whose mouse button macros would
// replace the form's fields of the same names.
#undef Button1
#undef Button2
#undef Button3

namespace {

using namespace layout;

// The captions were laid out for a narrow 8-point face; a narrow sans face
// (installed with the program's packages) fits them into the 193-pixel
// controls. Where fontconfig lacks it, it gives a wider face, and FitCaption
// makes a caption that would not fit smaller.
constexpr Fl_Font FormFont = FL_FREE_FONT;
const char* const FormFontName = " Liberation Sans Narrow";

const char* const RadioCaption = "1. Положение лампы (light position)";
const char* const RadioItemCaptions[2] = {"на потолке (on the ceil)", "на полу (on the floor)"};
const char* const Button1Caption = "2. Создать lightmap (create lightmaps)";
const char* const Button2Caption = "3. Сохранить в файл (save lightmap)";
const char* const Button3Caption = "4. Загрузить готовые (load lightmap)";
const char* const CancelCaption = "Cancel (Esc)";

// The widget callbacks only pass the event on to the form's handler.
void OnButton1(Fl_Widget*, void* form) { static_cast<TForm1*>(form)->Button1Click(); }
void OnButton2(Fl_Widget*, void* form) { static_cast<TForm1*>(form)->Button2Click(); }
void OnButton3(Fl_Widget*, void* form) { static_cast<TForm1*>(form)->Button3Click(); }
void OnRadioItem(Fl_Widget*, void* form) { static_cast<TForm1*>(form)->lampclick(); }

void UseFormFont(Fl_Widget* widget)
{
    widget->labelfont(FormFont);
    widget->labelsize(FontSize);
    widget->labelcolor(FL_FOREGROUND_COLOR);
}

// Shrinks a control's caption a pixel at a time, down to MinFontSize, until
// it fits inside the control's frame with a little air on each side: the
// captions were laid out for a narrower face than the one installed here.
void FitCaption(Fl_Widget* widget, int reserved = 0)
{
    const int room = widget->w() - Fl::box_dw(widget->box()) - reserved - 2 * CaptionMargin;
    for (int size = widget->labelsize(); size > MinFontSize; --size) {
        fl_font(widget->labelfont(), size);
        if (fl_width(widget->label()) <= room)
            break;
        widget->labelsize(size - 1);
    }
}

Fl_Button* MakeButton(int top, const char* caption, Fl_Callback* callback, TForm1* form)
{
    auto* button = new Fl_Button(ControlLeft, TitleHeight + top, ControlWidth, ButtonHeight, caption);
    UseFormFont(button);
    FitCaption(button);
    button->callback(callback, form);
    return button;
}

// Fl::fatal is how FLTK reports a display it cannot open; it must not
// return, so the reason travels back to RunWindow as an exception.
struct DisplayUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the working folder holds beyond the room's light files, for the
// status line after a Save: " (notice: ...)", or "".
std::string ExtraLightFilesText(const TRoom& room)
{
    const std::string notice = ExtraLightFilesNotice("", room.Layout.Kind, room.Lightmaps.size());
    return notice.empty() ? "" : " (" + Printable(notice) + ")";
}

// The first warning of the display while the GL is looked at (FLTK takes a
// plain function, so the text lives in a static).
std::string& KeptDisplayWarning()
{
    static std::string kept;
    return kept;
}

void KeepDisplayWarning(const char* format, ...)
{
    if (!KeptDisplayWarning().empty())
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    KeptDisplayWarning() = text;
}

// The OpenGL of the panel's context cannot draw the window: there is none
// (no driver: the display's GL refuses every context), or it is older than
// the framebuffer objects the computation draws into.
struct ENoUsableGl : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void CheckUsableGl()
{
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* display = std::getenv("DISPLAY");
    const std::string on = std::string("the display '") + (display ? display : "") + "'";
    if (!version)
        throw ENoUsableGl(on + " gives the window no working OpenGL (is its driver installed?)");
    if (epoxy_gl_version() < 30 && !epoxy_has_gl_extension("GL_ARB_framebuffer_object") &&
        !epoxy_has_gl_extension("GL_EXT_framebuffer_object"))
        throw ENoUsableGl(on + " offers OpenGL " + version +
                          ", older than the window needs (3.0, or 1.x with framebuffer objects)");
}

void ThrowDisplayUnavailable(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    throw DisplayUnavailable(text);
}

}  // namespace

TDrawPanel::TDrawPanel(TForm1& form, int x, int y, int w, int h)
    : Fl_Gl_Window(x, y, w, h), Form(form)
{
    // Ask for the depth buffer explicitly: the room relies on hidden
    // surfaces being hidden.
    mode(FL_RGB | FL_DOUBLE | FL_DEPTH);
    box(FL_NO_BOX);
    color(FL_BLACK);
}

void TDrawPanel::draw()
{
    RunHandler([this] {
        if (!valid())
            Form.FormResize();
        else
            Form.DrawFrame();
    });
}

double TDrawPanel::PixelX()
{
    return Fl::event_x() * (w() > 0 ? static_cast<double>(pixel_w()) / w() : 1.0);
}

double TDrawPanel::PixelY()
{
    return Fl::event_y() * (h() > 0 ? static_cast<double>(pixel_h()) / h() : 1.0);
}

int TDrawPanel::handle(int event)
{
    switch (event) {
    case FL_PUSH:
        if (Fl::event_button() == FL_LEFT_MOUSE && Form.PressLamp(PixelX(), PixelY()))
            return 1;
        BeginDrag(Form.View, Fl::event_x(), Fl::event_y(), TickCount());
        return 1;
    case FL_DRAG:
        if (Form.HoldsLamp())
            Form.DragLamp(PixelX(), PixelY());
        else
            DragTo(Form.View, Fl::event_x(), Fl::event_y());
        redraw();
        return 1;
    case FL_RELEASE:
        if (Form.HoldsLamp())
            Form.ReleaseLamp();
        EndDrag(Form.View, TickCount());
        return 1;
    case FL_MOUSEWHEEL:
        ZoomBy(Form.View, Fl::event_dy());
        redraw();
        return 1;
    default:
        return Fl_Gl_Window::handle(event);
    }
}

TRadioGroup::TRadioGroup(int x, int y, int w, int h, const char* caption)
    : Fl_Group(x, y, w, h, caption)
{
    box(FL_NO_BOX);
    UseFormFont(this);
    align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
}

void TRadioGroup::draw()
{
    // The frame starts half a line down; the caption interrupts its top line.
    const int half = FontSize / 2;
    fl_color(color());
    fl_rectf(x(), y(), w(), h());
    fl_draw_box(FL_ENGRAVED_FRAME, x(), y() + half, w(), h() - half, color());
    fl_font(labelfont(), labelsize());
    int textWidth = 0, textHeight = 0;
    fl_measure(label(), textWidth, textHeight, 0);
    fl_color(color());
    fl_rectf(x() + 6, y(), textWidth + 4, textHeight);
    fl_color(labelcolor());
    fl_draw(label(), x() + 8, y(), textWidth, textHeight, FL_ALIGN_LEFT | FL_ALIGN_INSIDE, nullptr, 0);
    draw_children();
}

TForm1::TForm1(TRoomPlan plan, const WindowOptions& options)
    : Fl_Double_Window(FormLeft, FormTop, FormWidth, FormHeight, AppTitle),
      Room(MakeRoom(std::move(plan), options.Layout)),
      RoomFile(options.RoomFile),
      ProbePath(options.Path),
      Threads(options.Threads),
      Live(std::make_unique<TLiveSession>())
{
    Live->RoomFile = RoomFile;
    Live->Threads = Threads;
    Live->Layout = options.Layout;
    // One seed for the window's life, printed with the light's bake command.
    Live->Seed = ChosenSeed(std::nullopt);
    Panel1 = new Fl_Box(0, 0, FormWidth, TitleHeight, AppTitle);
    Panel1->box(FL_THIN_UP_BOX);
    Panel1->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    UseFormFont(Panel1);

    Panel2 = new Fl_Group(0, TitleHeight, StripWidth, FormHeight - TitleHeight);
    Panel2->box(FL_THIN_UP_BOX);
    {
        // Children are created in the order keyboard focus moves through them.
        RadioGroup1 = new TRadioGroup(ControlLeft, TitleHeight + RadioTop, ControlWidth, RadioHeight,
                                      RadioCaption);
        for (int i = 0; i < 2; ++i) {
            auto* item = new Fl_Round_Button(RadioItemLeft,
                                             TitleHeight + RadioItemTop + i * (RadioItemHeight + RadioItemGap),
                                             RadioItemWidth, RadioItemHeight, RadioItemCaptions[i]);
            item->type(FL_RADIO_BUTTON);
            UseFormFont(item);
            // The round mark takes the left of the item.
            FitCaption(item, RadioMarkWidth);
            item->callback(OnRadioItem, this);
            RadioItems[i] = item;
        }
        RadioItems[0]->setonly();
        RadioGroup1->end();
        RadioGroup1->resizable(nullptr);

        Button1 = MakeButton(Button1Top, Button1Caption, OnButton1, this);
        Button2 = MakeButton(Button2Top, Button2Caption, OnButton2, this);
        Button3 = MakeButton(Button3Top, Button3Caption, OnButton3, this);

        ProgressBar = new Fl_Progress(ControlLeft, TitleHeight + ProgressTop, ControlWidth, ProgressHeight);
        ProgressBar->minimum(0);
        ProgressBar->maximum(1);
        UseFormFont(ProgressBar);
        // Black text reads on both the filled (light blue) and the empty part.
        ProgressBar->color(FL_BACKGROUND2_COLOR);
        ProgressBar->selection_color(fl_rgb_color(120, 160, 230));
        ProgressBar->hide();
        CancelButton = new Fl_Button(ControlLeft, TitleHeight + CancelTop, ControlWidth, ButtonHeight,
                                     CancelCaption);
        UseFormFont(CancelButton);
        CancelButton->callback([](Fl_Widget*, void* form) { static_cast<TForm1*>(form)->CancelClick(); }, this);
        CancelButton->hide();

        StatusLine = new Fl_Box(ControlLeft, TitleHeight + StatusTop, ControlWidth, StatusHeight);
        StatusLine->box(FL_NO_BOX);
        StatusLine->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_CLIP);
        UseFormFont(StatusLine);
    }
    Panel2->end();
    // The strip's controls keep their place and size whatever its height.
    Panel2->resizable(nullptr);

    Panel3 = new TDrawPanel(*this, StripWidth, TitleHeight, DrawWidth, DrawHeight);
    Panel3->end();

    end();
    // Panel3 takes every change of size: Panel1 keeps its height, Panel2 its
    // width, since they lie wholly above and to the left of Panel3.
    resizable(Panel3);
    size_range(StripWidth + 1, TitleHeight + 1);
    callback([](Fl_Widget*, void* form) { static_cast<TForm1*>(form)->CloseRequested(); }, this);
}

TForm1::~TForm1()
{
    FormDestroy();
}

void TForm1::FormCreate()
{
    // The panel's native window exists once the form is shown; the first
    // make_current makes the context on it.
    Panel3->show();
    Panel3->make_current();
    RenderContext = true;
    CheckUsableGl();
    InitGLState();
    Room.LampSide = 1;
    Timer1.Running = true;
    Fl::add_timeout(Timer1.Interval, TimerTick, this);
    // A room file opens lit: its light starts at once (the built-in room
    // shows its lamp alone until Create or a lamp move).
    if (!RoomFile.empty())
        RunCommand("Open", [this] { RestartLiveLight(); });
}

void TForm1::InitGLState()
{
    InitialGLState();
}

void TForm1::FormResize()
{
    // Panel3 has no border: its size is its client size, in pixels.
    SetWindowProjection(Room, Panel3->pixel_w(), Panel3->pixel_h());
    DrawFrame();
}

void TForm1::DrawFrame()
{
    DrawWindowFrame(Room, Textures, CurrentView(View, TickCount()));
    // Presenting is FLTK's: it swaps the buffers when draw() returns.
}

void TForm1::TimerDraw()
{
    PollLiveLight();
    const uint32_t now = TickCount();
    if (Running && now - Timer1.LastFrame < Timer1.ComputingInterval)
        return;
    Timer1.LastFrame = now;
    // The frame is drawn by the panel's draw() at the next flush, which
    // follows this tick at once.
    Panel3->redraw();
}

void TForm1::FormDestroy()
{
    // The light's thread stops within its batch; its lightmaps are not
    // uploaded any more.
    if (Live)
        Live->Light.Cancel();
    LiveShown = false;
    if (Timer1.Running) {
        Fl::remove_timeout(TimerTick, this);
        Timer1.Running = false;
    }
    if (RenderContext) {
        // Leaves no context current, then deletes it, while the panel's
        // native window still exists.
        Panel3->context(nullptr, 1);
        RenderContext = false;
    }
}

template <class Body>
void TForm1::RunCommand(const char* name, Body&& body)
{
    try {
        body();
    } catch (...) {
        std::exception_ptr error = std::current_exception();
        std::string text = ErrorBoxText(error);
        for (char& c : text)
            if (c == '\n')
                c = ' ';
        SetStatus(std::string(name) + " stopped: " + text);
        ShowErrorBox(error);
    }
}

void TForm1::RereadRoom()
{
    if (RoomFile.empty())
        return;
    TRoom fresh = ChosenRoom(TRoomOptions{RoomFile, Room.LampSide, {}, Room.LayoutOptions});
    Panel3->make_current();
    Textures = TRoomTextures();
    Room = std::move(fresh);
    // Moved lamps stay where they were put.
    ApplyLampPlaces(Room, Live->Places);
}

void TForm1::Button1Click()
{
    RunCommand("Create", [this] {
        StopLiveLight();
        RereadRoom();
        CheckRoomBuildable(Room, SceneFolderToRead(""), Threads, true);
        Panel3->make_current();
        BeginComputation();
        std::string notices;
        TPassOptions options;
        // Frames are drawn between batches, each pass's light shown as it ends.
        options.Progress = [this](const TGatherProgress& progress) { return ShowProgress(progress); };
        options.PassCompleted = [this](int, const TRoom& room) {
            Panel3->make_current();
            UploadLightmapTextures(room, Textures);
        };
        options.Path = ProbePath ? *ProbePath : DefaultProbePath();
        options.Threads = Threads;
        options.Notice = [&notices](const std::string& text) { notices += " (" + text + ")"; };
        try {
            const double start = SecondsNow();
            // The room afresh from the scene folder: black lightmaps.
            LoadRoom(Room, SceneFolderToRead(""));
            UploadRoomTextures(Room, Textures);
            TGatherResult result = GatherLight(Room, options);
            result.Seconds = SecondsNow() - start;
            EndComputation();
            SetStatus(CreateStatusText(result) + notices);
        } catch (...) {
            EndComputation();
            throw;
        }
    });
    if (CloseAsked) {
        FormDestroy();
        hide();
    }
}

void TForm1::Button2Click()
{
    RunCommand("Save", [this] {
        if (LiveShown) {
            // The light of the last full light that completed, which the
            // bake command printed with it reproduces.
            if (!Live->LastFull) {
                SetStatus("Nothing saved: no full light is complete yet");
                return;
            }
            int written = SaveLightmaps(*Live->LastFull);
            SetStatus(SaveStatusText(written, static_cast<int>(Live->LastFull->Lightmaps.size()),
                                     std::filesystem::current_path().string(), Live->LastFull->Layout.Kind) +
                      ": the light of " + Live->LastFullCommand + ExtraLightFilesText(Room));
            return;
        }
        int written = SaveLightmaps(Room);
        SetStatus(SaveStatusText(written, static_cast<int>(Room.Lightmaps.size()),
                                 std::filesystem::current_path().string(), Room.Layout.Kind) +
                  (written > 0 ? ExtraLightFilesText(Room) : ""));
    });
}

void TForm1::Button3Click()
{
    RunCommand("Load", [this] {
        StopLiveLight();
        RereadRoom();
        Panel3->make_current();
        TLoadReport report = LoadLightmaps(Room, Textures, SceneFolderToRead(""), "");
        SetStatus(LoadStatusText(report));
    });
}

void TForm1::lampclick()
{
    RunCommand("Lamp choice", [this] {
        ChooseLamp(Room, RadioItemIndex());
        MirrorLampPlaces(Room, Live->Places);
        // Live light follows the lamps to their other side; the light of
        // Create or Load stays as it was until the next computation.
        if (LiveShown)
            RestartLiveLight();
    });
}

bool TForm1::PressLamp(double x, double y)
{
    if (Running || Room.Lamps.empty())
        return false;
    const uint32_t now = TickCount();
    const int width = Panel3->pixel_w(), height = Panel3->pixel_h();
    const int lamp = PickLamp(Room, PixelRay(Room, CurrentView(View, now), width, height, x, y));
    if (lamp < 0)
        return false;
    // The view holds still while the lamp moves, as it does for a turn.
    BeginDrag(View, static_cast<int>(x), static_cast<int>(y), now);
    const TRay ray = PixelRay(Room, CurrentView(View, now), width, height, x, y);
    const std::optional<TPoint3> grip = RayOnLampPlane(Room, lamp, ray);
    bool built = false;
    RunCommand("Lamp move", [&] {
        EnsureRoomBuilt();
        built = true;
    });
    if (!grip || !built) {
        EndDrag(View, TickCount());
        return true;
    }
    LampDrag.Lamp = lamp;
    LampDrag.Centre = LampCentre(Room, lamp);
    LampDrag.Grip = *grip;
    LampDrag.Last = LampDrag.Centre;
    return true;
}

void TForm1::DragLamp(double x, double y)
{
    if (LampDrag.Lamp < 0 || LampDrag.Lamp >= static_cast<int>(Room.Lamps.size()))
        return;
    const TRay ray = PixelRay(Room, CurrentView(View, TickCount()), Panel3->pixel_w(), Panel3->pixel_h(), x, y);
    const std::optional<TVector3> centre = DraggedLampCentre(Room, LampDrag.Lamp, LampDrag.Centre, LampDrag.Grip, ray);
    if (!centre || (centre->x == LampDrag.Last.x && centre->y == LampDrag.Last.y && centre->z == LampDrag.Last.z))
        return;
    LampDrag.Last = *centre;
    MoveLamp({LampDrag.Lamp, *centre});
}

void TForm1::ReleaseLamp()
{
    LampDrag = TLampDrag();
}

void TForm1::MoveLamp(const TLampPlace& place)
{
    RunCommand("Lamp move", [&] {
        SetLampPlace(Live->Places, place);
        ApplyLampPlaces(Room, Live->Places);
        RestartLiveLight();
    });
}

void TForm1::EnsureRoomBuilt()
{
    const bool built = std::any_of(Textures.Lightmaps.begin(), Textures.Lightmaps.end(),
                                   [](const GlName& lightmap) { return lightmap.Name != 0; });
    if (built)
        return;
    const std::string scene = SceneFolderToRead("");
    CheckRoomBuildable(Room, scene, Threads, true);
    LoadRoom(Room, scene);
    Panel3->make_current();
    UploadRoomTextures(Room, Textures);
}

void TForm1::RestartLiveLight()
{
    EnsureRoomBuilt();
    if (!Live->Base)
        Live->SceneFolder = SceneFolderToRead("");
    StartLiveLight(*Live, Room.Plan, Room.LampSide);
    LiveShown = true;
    LiveStageShown.clear();
    PollLiveLight();
}

void TForm1::StopLiveLight()
{
    Live->Light.Cancel();
    // Create and Load read the pictures anew, and their light replaces the
    // live one.
    Live->Base.reset();
    Live->LastFull.reset();
    LiveShown = false;
    LiveStageShown.clear();
    ShowLiveProgress(false);
}

void TForm1::ShowLiveProgress(bool shown)
{
    if (Running)
        return;
    if (!shown) {
        ProgressBar->hide();
        CancelButton->hide();
        return;
    }
    if (!ProgressBar->visible()) {
        ProgressBar->value(0);
        ProgressBar->show();
        CancelButton->label(CancelCaption);
        CancelButton->activate();
        CancelButton->show();
    }
}

void TForm1::PollLiveLight()
{
    if (!LiveShown || Running)
        return;
    // The state first: a pass that ends meanwhile is taken below, and its
    // lightmaps are never missed behind a state that already says Done.
    const TLiveState state = Live->Light.State();
    if (std::optional<TLiveLightmaps> light = TakeLiveLight(*Live)) {
        Panel3->make_current();
        UploadLiveLightmaps(Room, Textures, *light);
        Panel3->redraw();
        if (light->Complete) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.2f", light->Seconds);
            SetStatus(std::string("Full light in ") + seconds + " s, the light of: " + Live->LastFullCommand);
            PrintMessage(std::cerr, std::string("full light in ") + seconds + " s, the light of: " +
                                        Live->LastFullCommand);
            LiveStageShown = "complete";
            ShowLiveProgress(false);
            return;
        }
    }
    if (state.Request != Live->Running || LiveStageShown == "complete")
        return;
    const bool running = state.Stage == TLiveStage::Idle || state.Stage == TLiveStage::FirstLight ||
                         state.Stage == TLiveStage::FullLight;
    if (!running && state.Stage == TLiveStage::Done)
        return;  // its last pass comes with the next poll
    const std::string stage = LiveStageText(state);
    if (running) {
        ShowLiveProgress(true);
        const std::string bar = stage + " · " + std::to_string(static_cast<int>(state.StageShare * 100)) + "%";
        ProgressBar->value(static_cast<float>(state.StageShare));
        const char* shown = ProgressBar->label();
        if (!shown || bar != shown)
            ProgressBar->copy_label(bar.c_str());
    } else {
        ShowLiveProgress(false);
    }
    if (stage != LiveStageShown) {
        LiveStageShown = stage;
        SetStatus(stage);
    }
}

void TForm1::CancelClick()
{
    if (!Running) {
        if (LiveShown)
            Live->Light.Cancel();
        return;
    }
    CancelAsked = true;
    CancelButton->label("Cancelling...");
    CancelButton->deactivate();
}

bool TForm1::ShowProgress(const TGatherProgress& progress)
{
    const std::string text = ProgressText(progress);
    ProgressBar->value(static_cast<float>(ProgressShare(progress)));
    const char* shown = ProgressBar->label();
    if (!shown || text != shown) {
        ProgressBar->copy_label(text.c_str());
        SetIconText(text);
    }
    // Frames, moves, resizes and the Cancel button are handled here; the
    // computation has handed the context over with the window's own view.
    Fl::check();
    return !CancelAsked;
}

void TForm1::BeginComputation()
{
    Running = true;
    CancelAsked = false;
    for (Fl_Widget* command : {static_cast<Fl_Widget*>(RadioGroup1), static_cast<Fl_Widget*>(Button1),
                               static_cast<Fl_Widget*>(Button2), static_cast<Fl_Widget*>(Button3)})
        command->deactivate();
    ProgressBar->value(0);
    ProgressBar->copy_label("Building the room");
    ProgressBar->show();
    CancelButton->label(CancelCaption);
    CancelButton->activate();
    CancelButton->show();
    SetStatus("Computing the lightmaps...");
    Fl::check();
}

void TForm1::EndComputation()
{
    Running = false;
    ProgressBar->hide();
    CancelButton->hide();
    for (Fl_Widget* command : {static_cast<Fl_Widget*>(RadioGroup1), static_cast<Fl_Widget*>(Button1),
                               static_cast<Fl_Widget*>(Button2), static_cast<Fl_Widget*>(Button3)})
        command->activate();
}

void TForm1::SetStatus(const std::string& text)
{
    StatusLine->copy_label(text.c_str());
    // The strip behind the text is redrawn too: the text has no box of its own.
    Panel2->redraw();
    SetIconText(text);
}

void TForm1::SetIconText(const std::string& text)
{
    // FLTK keeps the pointer, so the text lives in the form.
    IconText = "Radiosity: " + text;
    iconlabel(IconText.c_str());
}

int TForm1::RadioItemIndex() const
{
    for (int i = 0; i < 2; ++i)
        if (RadioItems[i]->value())
            return i;
    return -1;
}

void TForm1::TimerTick(void* data)
{
    auto* form = static_cast<TForm1*>(data);
    Fl::repeat_timeout(form->Timer1.Interval, TimerTick, form);
    RunHandler([form] { form->TimerDraw(); });
}

void TForm1::CloseRequested()
{
    // Escape closes an FLTK window by default; here it cancels a running
    // computation, and only the window manager's close closes the window.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) {
        CancelClick();
        return;
    }
    if (Running) {
        // The context must outlive the computation: it stops at its next
        // batch, and Button1Click closes the window then.
        CancelClick();
        CloseAsked = true;
        return;
    }
    FormDestroy();
    hide();
}

double ProgressShare(const TGatherProgress& progress)
{
    if (progress.ProbesTotal <= 0)
        return 0;
    return std::clamp(static_cast<double>(progress.ProbesDone) / static_cast<double>(progress.ProbesTotal), 0.0, 1.0);
}

std::string ProgressText(const TGatherProgress& progress)
{
    const double share = ProgressShare(progress);
    std::string text = "Pass " + std::to_string(progress.Pass) + " of " + std::to_string(GatherPasses) + " · " +
                       std::to_string(static_cast<int>(share * 100)) + "%";
    if (progress.ProbesDone > 0 && progress.Seconds > 0 && share < 1)
        text += " · " + std::to_string(static_cast<int64_t>(std::ceil(SecondsLeft(progress)))) + " s left";
    return text;
}

std::string CreateStatusText(const TGatherResult& result)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", result.Seconds);
    if (result.Completed)
        return std::string("Lightmaps computed in ") + seconds + " s (" + GroupThousands(result.Probes) + " probes)";
    if (result.PassesDone == 0)
        return std::string("Cancelled during pass 1 after ") + seconds + " s: the lightmaps are black";
    return "Cancelled after pass " + std::to_string(result.PassesDone) + " of " +
           std::to_string(GatherPasses) + ": the lightmaps hold the light of " +
           std::to_string(result.PassesDone) + (result.PassesDone == 1 ? " pass" : " passes");
}

std::string SaveStatusText(int written, int count, const std::string& folder, TLayoutKind kind)
{
    if (written == 0)
        return "Nothing saved: there are no lightmaps yet (create or load them first)";
    if (written == count)
        return "Saved " + LightmapFileName(kind, 0) + " … " + LightmapFileName(kind, count - 1) + " in " + folder;
    return "Saved " + std::to_string(written) + " of " + std::to_string(count) + " lightmaps in " + folder +
           "; the others hold no picture";
}

std::string LoadStatusText(const TLoadReport& report)
{
    std::string text = "Loaded " + std::to_string(report.Loaded) +
                       (report.Loaded == 1 ? " lightmap" : " lightmaps");
    if (!report.Refused.empty()) {
        text += "; not a picture this program reads:";
        for (int n : report.Refused) {
            text += ' ';
            text += LightmapFileName(report.Kind, n);
        }
        text += " (drawn black)";
    }
    if (!report.Misfits.empty()) {
        text += "; pages of another size than this room's atlas:";
        for (int n : report.Misfits) {
            text += ' ';
            text += LightmapFileName(report.Kind, n);
        }
        text += " (drawn black)";
    }
    return text;
}

int RunWindow(const WindowOptions& options)
{
    TRoomPlan plan;
    try {
        plan = ChosenRoomPlan(options.RoomFile,
                              [](const std::string& notice) { std::cerr << "radiosity: " << notice << "\n"; });
    } catch (...) {
        return ReportFailure(std::cerr, std::current_exception());
    }

    auto* previousFatal = Fl::fatal;
    Fl::fatal = ThrowDisplayUnavailable;
    try {
        fl_open_display();
    } catch (const DisplayUnavailable&) {
        Fl::fatal = previousFatal;
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
        {
            ReportFailure(std::cerr, "",
                          "no display to open the window on (DISPLAY is not set); 'radiosity bake' works without one");
            return NoWindowHereStatus;
        }
        ReportFailure(std::cerr, "", std::string("cannot open the display '") + display + "' for the window");
        return NoWindowHereStatus;
    }
    Fl::fatal = previousFatal;
    if (!Fl_Gl_Window::can_do(FL_RGB | FL_DOUBLE | FL_DEPTH)) {
        ReportFailure(std::cerr, "", "the display offers no double-buffered OpenGL with a depth buffer");
        return NoWindowHereStatus;
    }

    FL_NORMAL_SIZE = FontSize;
    Fl::set_font(FormFont, FormFontName);
    // A display whose OpenGL does not work answers the window's first
    // requests with errors: kept until the GL has been looked at, then
    // said in the one line of the refusal rather than one line each.
    auto* previousWarning = Fl::warning;
    Fl::warning = KeepDisplayWarning;
    TForm1 form(std::move(plan), options);
    form.show();
    try {
        form.FormCreate();
    } catch (const ENoUsableGl& error) {
        form.FormDestroy();
        form.hide();
        Fl::warning = previousWarning;
        std::string why = error.what();
        if (!KeptDisplayWarning().empty())
            why += " (" + KeptDisplayWarning() + ")";
        ReportFailure(std::cerr, "", why + "; 'radiosity bake' works without one");
        return NoWindowHereStatus;
    }
    Fl::warning = previousWarning;
    Fl::run();
    form.FormDestroy();
    return 0;
}
