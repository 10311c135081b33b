#include "app/commands/bake.h"

#include "app/commands/command_errors.h"
#include "app/commands/gltf_export.h"
#include "app/commands/installed_scene.h"
#include "app/commands/lightmap_files.h"
#include "app/commands/number_text.h"
#include "app/commands/preview.h"
#include "app/commands/progress_estimate.h"
#include "app/commands/room_choice.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/headless_gl.h"
#include "scene/renderer.h"
#include "scene/room.h"
#include "solver/light_passes.h"
#include "solver/probe_renderer.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// An output whose name the bake cannot write: "FILE: cannot be written (WHY)".
struct EOutputRefused : std::runtime_error {
    EOutputRefused(const std::string& file, const std::string& why)
        : std::runtime_error(file + ": cannot be written (" + why + "); nothing was computed")
    {
    }
};

std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

// Reports the progress: a bar redrawn in place on a terminal, otherwise a
// plain line at the end of each pass.
class TProgressPrinter {
public:
    TProgressPrinter(std::ostream& err, bool terminal) : Err(err), Terminal(terminal) {}

    void Show(const TGatherProgress& p)
    {
        const double remaining = SecondsLeft(p);
        if (Terminal) {
            if (p.Seconds - LastDrawn < 0.1 && p.ProbesDone < p.ProbesTotal)
                return;
            LastDrawn = p.Seconds;
            constexpr int BarWidth = 24;
            int filled = p.ProbesTotal > 0 ? static_cast<int>(BarWidth * p.ProbesDone / p.ProbesTotal) : 0;
            Err << "\r[" << std::string(filled, '#') << std::string(BarWidth - filled, '.') << "] pass " << p.Pass
                << "/" << GatherPasses << ", face " << p.Face << ", " << GroupThousands(p.ProbesDone) << "/"
                << GroupThousands(p.ProbesTotal) << " probes, " << Seconds(p.Seconds) << ", " << Seconds(remaining)
                << " left   " << std::flush;
            Open = true;
        } else if (p.Pass != LastPass && p.ProbesDone > 0 && p.ProbesTotal > 0 &&
                   p.ProbesDone * GatherPasses % p.ProbesTotal == 0) {
            // Called once more after the upload at a pass's end; print there.
            LastPass = p.Pass;
            Err << "pass " << p.Pass << "/" << GatherPasses << ": face " << p.Face << ", "
                << GroupThousands(p.ProbesDone) << "/" << GroupThousands(p.ProbesTotal) << " probes, " << Seconds(p.Seconds)
                << " elapsed, " << Seconds(remaining) << " left\n";
        }
    }

    void Finish()
    {
        if (Open)
            Err << "\n";
        Open = false;
    }

private:
    std::ostream& Err;
    bool Terminal;
    bool Open = false;
    double LastDrawn = -1;
    int LastPass = 0;
};

// Every file the bake will write, checked before the computation, so that a
// name of the wrong kind or a folder that cannot take it costs no probe.
void CheckOutputs(const BakeOptions& options, const TRoom& room)
{
    if (!options.PreviewFile.empty() && !IsPreviewKind(options.PreviewFile))
        throw EOutputRefused(options.PreviewFile, "a preview is a " + PreviewEndings() + " file");
    if (!options.GltfFile.empty() && !GltfFormOf(options.GltfFile))
        throw EOutputRefused(options.GltfFile, "a glTF file is named " + GltfEndings());
    for (size_t n = 0; n < room.Lightmaps.size(); ++n)
        CheckReplaceable(LightmapFileName(room.Layout.Kind, static_cast<int>(n), options.OutFolder));
    for (const std::string* name : {&options.PreviewFile, &options.GltfFile})
        if (!name->empty())
            CheckReplaceable(*name);
}

}  // namespace

int RunBake(const BakeOptions& options, std::ostream& err, const TFileWriter& writer)
{
    const bool terminal = &err == &std::cerr && isatty(STDERR_FILENO);
    return RunReported(err, [&] {
        // A room file is read, and refused, before anything is written.
        // What a room file holds that the program leaves out is told once,
        // by the process that writes.
        TRoom room = ChosenRoom(options.RoomFile, options.LampSide, [&](const std::string& notice) {
            if (options.WritesResults)
                err << "radiosity: " << notice << "\n";
        });
        PlaceLamps(room, options.LampPlaces);
        if (!options.OutFolder.empty() && options.WritesResults) {
            std::error_code failed;
            std::filesystem::create_directories(options.OutFolder, failed);
            if (failed)
                return ReportFailure(err, options.OutFolder, "cannot make the folder (" + failed.message() + ")");
        }
        // A picture that cannot be read would light the room black.
        CheckRoomPictures(room, SceneFolderToRead(options.SceneFolder));
        // The pictures in memory and the lightmaps laid out: an atlas's
        // pages, and so its files, are known from here on.
        const double start = SecondsNow();
        LoadRoom(room, SceneFolderToRead(options.SceneFolder));
        for (const std::string& notice : room.Layout.Notices)
            err << "radiosity: " << notice << "\n";
        // Only the process that writes checks where it writes.
        if (options.WritesResults)
            CheckOutputs(options, room);

        // The GL only where the probe path or the preview needs it. Without
        // a path asked for, the context (where one can be had) tells the
        // default: the cpu path on a software GL.
        std::optional<HeadlessContext> context;
        const bool glPath = options.Path && *options.Path != TProbePath::Cpu;
        if (glPath || !options.PreviewFile.empty()) {
            context.emplace(PreviewWidth, PreviewHeight);
            InitialGLState();
        }
        TProbePath path = options.Path.value_or(TProbePath::Cpu);
        if (!options.Path) {
            if (!context) {
                try {
                    context.emplace(PreviewWidth, PreviewHeight);
                    InitialGLState();
                } catch (const std::runtime_error&) {
                    // No GL here: the cpu path needs none.
                }
            }
            if (context)
                path = DefaultProbePath();
        }

        // The seed is chosen here, not inside the gathering, so that it can
        // be printed before the work starts.
        const uint32_t seed = options.Seed ? *options.Seed : TimeOfDayMs();
        err << "radiosity: seed " << seed << " (repeat this bake with --seed " << seed << ")\n";

        TProgressPrinter printer(err, terminal);
        TPassOptions gather;
        gather.Seed = seed;
        gather.Path = path;
        gather.Threads = options.Threads;
        gather.Share = options.Share;
        gather.Progress = [&](const TGatherProgress& p) {
            printer.Show(p);
            return true;
        };
        gather.Notice = [&](const std::string& text) {
            printer.Finish();
            err << "radiosity: " << text << "\n";
        };
        TGatherResult result = GatherLight(room, gather);
        // The whole computation, the room's loading included.
        result.Seconds = SecondsNow() - start;
        printer.Finish();

        if (!options.WritesResults)
            return 0;
        double rate = result.Seconds > 0 ? result.Probes / result.Seconds : 0;
        err << "radiosity: " << GroupThousands(result.Probes) << " probes in " << Seconds(result.Seconds) << ", "
            << GroupThousands(std::llround(rate)) << " probes/s ("
            << ProbePathName(result.PathUsed) << " path; drawing "
            << Seconds(result.Times.Drawing) << ", reading back " << Seconds(result.Times.Reading)
            << ", averaging " << Seconds(result.Times.Averaging) << ", uploading "
            << Seconds(result.Times.Uploading) << ")\n";
        // A set with a lightmap left out would not belong together.
        for (int i : result.SkippedLightmaps)
            ReportFailure(err, LightmapFileName(room.Layout.Kind, i, options.OutFolder),
                          "not written: its lightmap has a size but no pixels (its start picture was refused); no "
                          "light file was written");
        if (!result.SkippedLightmaps.empty())
            return 1;

        // The light files, the preview and the glTF file go in place together.
        TAtomicFileSet outputs(writer);
        WriteLightmaps(outputs, room, options.OutFolder);
        if (!options.PreviewFile.empty())
            WritePreview(outputs, room, options.PreviewFile, options.PreviewAngle);
        if (!options.GltfFile.empty())
            WriteLitRoom(outputs, room, options.GltfFile);
        outputs.Commit();
        return 0;
    });
}
