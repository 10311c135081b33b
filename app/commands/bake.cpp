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
#include "solver/gather.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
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
                << "/" << GatherPasses << ", quad " << p.Quad << ", " << GroupThousands(p.ProbesDone) << "/"
                << GroupThousands(p.ProbesTotal) << " probes, " << Seconds(p.Seconds) << ", " << Seconds(remaining)
                << " left   " << std::flush;
            Open = true;
        } else if (p.Pass != LastPass && p.ProbesDone > 0 && p.ProbesTotal > 0 &&
                   p.ProbesDone * GatherPasses % p.ProbesTotal == 0) {
            // Called once more after the upload at a pass's end; print there.
            LastPass = p.Pass;
            Err << "pass " << p.Pass << "/" << GatherPasses << ": quad " << p.Quad << ", "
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
        CheckReplaceable(LightmapFileName(static_cast<int>(n), options.OutFolder));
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
        // Only the process that writes checks where it writes.
        if (options.WritesResults)
            CheckOutputs(options, room);
        // A picture that cannot be read would light the room black.
        CheckRoomPictures(room, SceneFolderToRead(options.SceneFolder));

        HeadlessContext context(PreviewWidth, PreviewHeight);
        InitialGLState();

        // The seed is chosen here, not inside the gathering, so that it can
        // be printed before the work starts.
        const uint32_t seed = options.Seed ? *options.Seed : TimeOfDayMs();
        err << "radiosity: seed " << seed << " (repeat this bake with --seed " << seed << ")\n";

        TProgressPrinter printer(err, terminal);
        TGatherOptions gather;
        gather.SceneFolder = SceneFolderToRead(options.SceneFolder);
        gather.Seed = seed;
        gather.Path = options.Path;
        gather.Threads = options.Threads;
        gather.Share = options.Share;
        gather.MainViewSize = [] { return TViewSize{PreviewWidth, PreviewHeight}; };
        gather.Progress = [&](const TGatherProgress& p) {
            printer.Show(p);
            return true;
        };
        gather.Notice = [&](const std::string& text) {
            printer.Finish();
            err << "radiosity: " << text << "\n";
        };
        TGatherResult result = CreateLightmaps(room, gather);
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
            ReportFailure(err, LightmapFileName(i, options.OutFolder),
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
