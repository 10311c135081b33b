/*
 * Runs a bake with no window and reports to an error stream. It builds the room from a room file
 * or the built-in plan, places the lamps and makes the out folder. It then opens a headless GL
 * context and chooses and prints a seed. CreateLightmaps runs with a progress printer and then the
 * lightmaps, an optional preview and an optional glTF file are written. Each file error or other
 * exception is turned into a message and exit status 1.
 */
#include "app/bake.h"

#include "app/gltf_export.h"
#include "app/installed_scene.h"
#include "app/lightmap_files.h"
#include "app/number_text.h"
#include "app/preview.h"
#include "image/image_file.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/headless_gl.h"
#include "scene/renderer.h"
#include "scene/room.h"
#include "scene/room_file.h"
#include "solver/gather.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

// One decimal place: 2.345 gives "2.3 s".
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
        // Extrapolates linearly from the pace so far: 10 s for 250 of 1000 probes gives 10 * 750 /
        // 250 = 30 s left. Before the first probe it shows 0.
        double remaining = p.ProbesDone > 0 ? p.Seconds * (p.ProbesTotal - p.ProbesDone) / p.ProbesDone : 0;
        if (Terminal) {
            // Redraws at most every 0.1 s, but the call with all probes done always draws, so the
            // bar ends full.
            if (p.Seconds - LastDrawn < 0.1 && p.ProbesDone < p.ProbesTotal)
                return;
            LastDrawn = p.Seconds;
            constexpr int BarWidth = 24;
            // The filled width is a share of 24 characters: 600 of 1000 probes gives 14 '#' and 10
            // '.'.
            int filled = p.ProbesTotal > 0 ? static_cast<int>(BarWidth * p.ProbesDone / p.ProbesTotal) : 0;
            Err << "\r[" << std::string(filled, '#') << std::string(BarWidth - filled, '.') << "] pass " << p.Pass
                << "/" << GatherPasses << ", quad " << p.Quad << ", " << GroupThousands(p.ProbesDone) << "/"
                << GroupThousands(p.ProbesTotal) << " probes, " << Seconds(p.Seconds) << ", " << Seconds(remaining)
                << " left   " << std::flush;
            // Marks the bar's line as unended, so Finish must end it before any other line.
            Open = true;
        } else if (p.Pass != LastPass && p.ProbesDone > 0 && p.ProbesTotal > 0 &&
                   p.ProbesDone * GatherPasses % p.ProbesTotal == 0) {
            // Called once more after the upload at a pass's end; print there.
            LastPass = p.Pass;
            // Prints only where ProbesDone * GatherPasses is a multiple of ProbesTotal, that is,
            // at a pass boundary. With 1000 probes and 4 passes that is at 250, 500, 750 and 1000.
            // LastPass stops a second print for the same pass.
            Err << "pass " << p.Pass << "/" << GatherPasses << ": quad " << p.Quad << ", "
                << GroupThousands(p.ProbesDone) << "/" << GroupThousands(p.ProbesTotal) << " probes, " << Seconds(p.Seconds)
                << " elapsed, " << Seconds(remaining) << " left\n";
        }
    }

    void Finish()
    {
        // Adds the newline only when a bar is drawn, so plain-line output gets no blank line.
        if (Open)
            Err << "\n";
        Open = false;
    }

private:
    std::ostream& Err;
    bool Terminal;
    bool Open = false;
    // Starting at -1 means the first call is always at least 0.1 s past it and draws.
    double LastDrawn = -1;
    // Starting at 0 lets every pass numbered otherwise print at its first boundary.
    int LastPass = 0;
};

// Returns the exit status so a catch can return the call directly.
int FileError(std::ostream& err, const EInOutError& error)
{
    err << "radiosity: " << error.FileName << ": " << error.what() << "\n";
    return 1;
}

// Goes on after a failed save so every lightmap is tried. It returns false if any one failed.
bool WriteLightmaps(TRoom& room, const std::string& folder, std::ostream& err)
{
    bool allWritten = true;
    for (size_t i = 0; i < room.Lightmaps.size(); ++i) {
        std::string name = LightmapFileName(static_cast<int>(i), folder);
        if (!SaveImageFile(room.Lightmaps[i], name)) {
            err << "radiosity: " << name << ": not written (the lightmap holds no picture)\n";
            allWritten = false;
        }
    }
    return allWritten;
}

}  // namespace

int RunBake(const BakeOptions& options, std::ostream& err)
{
    // Only the real std::cerr on a terminal gets the redrawn bar. Any other stream gets plain
    // lines.
    const bool terminal = &err == &std::cerr && isatty(STDERR_FILENO);
    try {
        // A room file is read, and refused, before anything is written.
        TRoom room = MakeRoom(options.RoomFile.empty() ? BuiltInRoomPlan() : ReadRoomFile(options.RoomFile));
        room.LampSide = options.LampSide;
        PlaceLamps(room, options.LampPlaces);
        // An empty folder name writes into the working folder, so nothing is made. With an
        // error_code, create_directories reports instead of throwing, and a folder that already
        // exists is no error.
        if (!options.OutFolder.empty() && options.WritesResults) {
            std::error_code failed;
            std::filesystem::create_directories(options.OutFolder, failed);
            if (failed) {
                err << "radiosity: " << options.OutFolder << ": cannot make the folder (" << failed.message()
                    << ")\n";
                return 1;
            }
        }

        // The context lives until RunBake returns, which covers the gathering and the preview
        // drawn after it.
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
        // Ends any open bar line first, so a notice starts on its own line.
        gather.Notice = [&](const std::string& text) {
            printer.Finish();
            err << "radiosity: " << text << "\n";
        };
        TGatherResult result = CreateLightmaps(room, gather);
        printer.Finish();

        // With WritesResults false the light is still computed, but nothing is reported or
        // written.
        if (!options.WritesResults)
            return 0;
        for (int i : result.SkippedLightmaps)
            err << "radiosity: lightmap " << i
                << " has a size but no pixels (its start image was refused); left out of the gathering\n";
        // Guards a zero duration: 1,200,000 probes in 40 s gives 30,000 probes/s.
        double rate = result.Seconds > 0 ? result.Probes / result.Seconds : 0;
        err << "radiosity: " << GroupThousands(result.Probes) << " probes in " << Seconds(result.Seconds) << ", "
            << GroupThousands(std::llround(rate)) << " probes/s ("
            << ProbePathName(result.PathUsed) << " path; drawing "
            << Seconds(result.Times.Drawing) << ", reading back " << Seconds(result.Times.Reading)
            << ", averaging " << Seconds(result.Times.Averaging) << ", uploading "
            << Seconds(result.Times.Uploading) << ")\n";

        // Failures add up in ok, so the preview and glTF file are still tried after a lightmap
        // fails.
        bool ok = WriteLightmaps(room, options.OutFolder, err);
        if (!options.PreviewFile.empty()) {
            if (!SavePreview(room, options.PreviewFile, options.PreviewAngle)) {
                err << "radiosity: " << options.PreviewFile
                    << ": not written (a preview is a .png, .bmp or .tga file)\n";
                ok = false;
            }
        }
        if (!options.GltfFile.empty() && !SaveLitRoom(room, options.GltfFile)) {
            err << "radiosity: " << options.GltfFile << ": not written (a glTF file is named .glb or .gltf)\n";
            ok = false;
        }
        return ok ? 0 : 1;
    } catch (const EInOutError& error) {
        return FileError(err, error);
    } catch (const std::exception& error) {
        err << "radiosity: " << error.what() << "\n";
        return 1;
    }
}
