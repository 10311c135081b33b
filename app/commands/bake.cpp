#include "app/commands/bake.h"

#include "app/commands/command_errors.h"
#include "app/commands/gltf_export.h"
#include "app/commands/inputs_digest.h"
#include "app/commands/installed_scene.h"
#include "app/commands/lightmap_files.h"
#include "app/commands/number_text.h"
#include "app/commands/preview.h"
#include "app/commands/progress_estimate.h"
#include "app/commands/room_choice.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/folder_lock.h"
#include "platform/headless_gl.h"
#include "platform/held_signals.h"
#include "platform/random.h"
#include "scene/renderer.h"
#include "scene/room.h"
#include "solver/light_passes.h"
#include "solver/probe_renderer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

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

std::string SignalName(int signal)
{
    return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

std::string FolderName(const std::string& folder)
{
    return folder.empty() ? "the working folder" : folder;
}

// Reports the progress: a bar redrawn in place on a terminal, otherwise a
// plain line at the end of each pass. Each line is written whole, so that
// the lines of several processes on one stream never mix.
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
            Write("\r[" + std::string(filled, '#') + std::string(BarWidth - filled, '.') + "] pass " +
                  std::to_string(p.Pass) + "/" + std::to_string(GatherPasses) + ", face " + std::to_string(p.Face) +
                  ", " + GroupThousands(p.ProbesDone) + "/" + GroupThousands(p.ProbesTotal) + " probes, " +
                  Seconds(p.Seconds) + ", " + Seconds(remaining) + " left   ");
            Open = true;
        } else if (p.Pass != LastPass && p.ProbesDone > 0 && p.ProbesTotal > 0 &&
                   p.ProbesDone * GatherPasses % p.ProbesTotal == 0) {
            // Called once more after the upload at a pass's end; print there.
            LastPass = p.Pass;
            Write("pass " + std::to_string(p.Pass) + "/" + std::to_string(GatherPasses) + ": face " +
                  std::to_string(p.Face) + ", " + GroupThousands(p.ProbesDone) + "/" + GroupThousands(p.ProbesTotal) +
                  " probes, " + Seconds(p.Seconds) + " elapsed, " + Seconds(remaining) + " left\n");
        }
    }

    // Ends the bar's line before another line is printed.
    void Finish()
    {
        if (Open)
            Write("\n");
        Open = false;
    }

    void Message(const std::string& text)
    {
        Finish();
        PrintMessage(Err, text);
    }

private:
    void Write(const std::string& text)
    {
        Err.write(text.data(), static_cast<std::streamsize>(text.size()));
        Err.flush();
    }

    std::ostream& Err;
    bool Terminal;
    bool Open = false;
    double LastDrawn = -1;
    int LastPass = 0;
};

// The levels of a folder the bake made, removed again (while empty) when it
// ends without its light files.
class TMadeFolders {
public:
    // Makes `folder` and every missing folder above it.
    void Make(const std::string& folder)
    {
        std::vector<fs::path> missing;
        std::error_code failed;
        for (fs::path level = fs::path(folder).lexically_normal(); !level.empty() && !fs::exists(level, failed);
             level = level.parent_path()) {
            missing.push_back(level);
            if (level == level.parent_path())
                break;
        }
        fs::create_directories(folder, failed);
        if (failed)
            throw std::runtime_error(folder + ": cannot make the folder (" + failed.message() + ")");
        Made = std::move(missing);  // the deepest first
    }

    bool MadeAny() const { return !Made.empty(); }

    void RemoveEmpty() const
    {
        for (const fs::path& folder : Made)
            ::rmdir(folder.c_str());
    }

private:
    std::vector<fs::path> Made;
};

// A file the bake writes or reads, for the check that none is two of them.
struct TNamedFile {
    std::string Name;  // as given
    std::string What;  // "light file 3", "the preview", "the scene picture black.bmp", ...
};

std::vector<TNamedFile> OutputsOf(const BakeOptions& options, const TRoom& room)
{
    std::vector<TNamedFile> outputs;
    const bool atlas = room.Layout.Kind == TLayoutKind::Atlas;
    for (size_t n = 0; n < room.Lightmaps.size(); ++n)
        outputs.push_back({LightmapFileName(room.Layout.Kind, static_cast<int>(n), options.OutFolder),
                           (atlas ? "atlas page " : "light file ") + std::to_string(n)});
    if (!options.PreviewFile.empty())
        outputs.push_back({options.PreviewFile, "the preview (--preview)"});
    if (!options.GltfFile.empty())
        outputs.push_back({options.GltfFile, "the glTF file (--gltf)"});
    return outputs;
}

std::vector<TNamedFile> InputsOf(const BakeOptions& options, const TRoom& room, const std::string& sceneFolder)
{
    std::vector<TNamedFile> inputs;
    if (!options.RoomFile.empty())
        inputs.push_back({options.RoomFile, "the room file"});
    if (!room.Lightmaps.empty())
        inputs.push_back({PathInFolder(sceneFolder, "black.bmp"), "the scene picture black.bmp"});
    for (const TSurfaceLoad& load : room.Plan.SurfaceLoads) {
        const TSurfaceSource& source = load.Source;
        if (source.File.empty() || source.Bytes)
            continue;  // a picture held in the room file itself is read with it
        if (source.InSceneFolder)
            inputs.push_back({PathInFolder(sceneFolder, source.File), "the scene picture " + source.File});
        else
            inputs.push_back({source.File, "a picture of the room (" + source.NamedAt + ")"});
    }
    return inputs;
}

// No output may be another output or an input: the later would replace the
// earlier, or the light would be written over a file the next bake reads.
void CheckOutputsApart(const std::vector<TNamedFile>& outputs, const std::vector<TNamedFile>& inputs)
{
    std::vector<std::pair<std::string, const TNamedFile*>> seen;
    for (const TNamedFile& input : inputs) {
        std::error_code failed;
        const fs::path real = fs::weakly_canonical(fs::absolute(input.Name, failed), failed);
        if (!failed)
            seen.emplace_back(real.string(), &input);
    }
    const size_t inputCount = seen.size();
    for (const TNamedFile& output : outputs) {
        const std::string real = ReplacedFile(output.Name);
        for (size_t k = 0; k < seen.size(); ++k) {
            if (seen[k].first != real)
                continue;
            const bool isInput = k < inputCount;
            throw EOutputRefused(output.Name, output.What + " would replace " + seen[k].second->What +
                                                  (isInput ? ", which the bake reads" : "") + ": both are " + real +
                                                  "; give it another name");
        }
        seen.emplace_back(real, &output);
    }
}

// Every file the bake will write, checked before the computation, so that
// a name of the wrong kind, a folder that cannot take it or a name that is
// another file of the bake costs no probe.
void CheckOutputs(const BakeOptions& options, const TRoom& room, const std::string& sceneFolder)
{
    if (!options.PreviewFile.empty() && !IsPreviewKind(options.PreviewFile))
        throw EOutputRefused(options.PreviewFile, "a preview is a " + PreviewEndings() + " file");
    if (!options.GltfFile.empty() && !GltfFormOf(options.GltfFile))
        throw EOutputRefused(options.GltfFile, "a glTF file is named " + GltfEndings());
    const std::vector<TNamedFile> outputs = OutputsOf(options, room);
    for (const TNamedFile& output : outputs)
        CheckReplaceable(output.Name);
    CheckOutputsApart(outputs, InputsOf(options, room, sceneFolder));
}

// The GL of a bake, where it has one, and the probe path it takes.
struct TBakeGl {
    std::unique_ptr<HeadlessContext> Context;
    TProbePath Path = TProbePath::Cpu;
};

// Starts the GL where the bake needs it or must look at it: for the preview,
// for the gl and reference paths, and, where no path is asked for and the
// machine has a graphics device, to see whether it is a software renderer
// (without a device it can only be one). Where it cannot start the cpu path
// draws; a preview is refused before any work.
TBakeGl StartGlIfNeeded(const BakeOptions& options, bool writesPreview, TProgressPrinter& printer)
{
    TBakeGl gl;
    const bool wanted = writesPreview || (options.Path ? *options.Path != TProbePath::Cpu : GraphicsDeviceFound());
    std::string problem;
    if (wanted) {
        try {
            gl.Context = std::make_unique<HeadlessContext>(PreviewWidth, PreviewHeight);
            InitialGLState();
        } catch (const std::exception& error) {
            problem = error.what();
        }
    }
    if (writesPreview && !gl.Context)
        throw EOutputRefused(options.PreviewFile, "a preview is drawn with OpenGL, which cannot start here: " + problem +
                                                      "; bake without --preview, or where OpenGL runs");
    gl.Path = options.Path ? *options.Path : gl.Context ? DefaultProbePath() : TProbePath::Cpu;
    if (gl.Path == TProbePath::Cpu && !writesPreview)
        gl.Context.reset();  // it was only asked what it is
    if (gl.Path != TProbePath::Cpu && !gl.Context) {
        printer.Message(std::string("the ") + ProbePathName(gl.Path) + " probe path needs OpenGL, which cannot start here (" +
                        problem + "); the cpu path draws the probes instead");
        gl.Path = TProbePath::Cpu;
    }
    return gl;
}

// The computation: the room lit on the path chosen. Every process of a team
// checks, before its first exchange, that it holds the first process's
// inputs.
TGatherResult Compute(TRoom& room, const BakeOptions& options, uint32_t seed, TProbePath path, TBakeTeam* team,
                      TProgressPrinter& printer, bool prints)
{
    if (team)
        team->CheckSameInputs(InputsDigest(room, seed, path));
    TPassOptions gather;
    gather.Seed = seed;
    gather.Path = path;
    gather.Threads = options.Threads;
    gather.Share = team ? &team->Share() : nullptr;
    gather.Progress = [&](const TGatherProgress& p) {
        StopIfSignalled();
        if (prints)
            printer.Show(p);
        return true;
    };
    gather.Notice = [&](const std::string& text) { printer.Message(text); };
    return GatherLight(room, gather);
}

void PrintResult(TProgressPrinter& printer, const TGatherResult& result)
{
    const double rate = result.Seconds > 0 ? result.Probes / result.Seconds : 0;
    printer.Message(GroupThousands(result.Probes) + " probes in " + Seconds(result.Seconds) + ", " +
                    GroupThousands(std::llround(rate)) + " probes/s (" + ProbePathName(result.PathUsed) +
                    " path; drawing " + Seconds(result.Times.Drawing) + ", reading back " +
                    Seconds(result.Times.Reading) + ", averaging " + Seconds(result.Times.Averaging) + ", uploading " +
                    Seconds(result.Times.Uploading) + ")");
}

// What a team is told of the results while they are written: their
// start, and their end however it comes.
class TWritingResults {
public:
    explicit TWritingResults(TBakeTeam* team) : Team(team)
    {
        if (Team)
            Team->Writing();
    }
    ~TWritingResults()
    {
        if (Team)
            Team->WritingEnded(Written);
    }
    TWritingResults(const TWritingResults&) = delete;
    TWritingResults& operator=(const TWritingResults&) = delete;

    bool Written = false;

private:
    TBakeTeam* Team;
};

// The light files, the preview and the glTF file, in place together.
void WriteOutputs(TRoom& room, const BakeOptions& options, const TFileWriter& writer, TBakeTeam* team)
{
    TWritingResults writing(team);  // made first: it outlasts the set's temporaries
    TAtomicFileSet outputs(writer);
    WriteLightmaps(outputs, room, options.OutFolder);
    if (!options.PreviewFile.empty())
        WritePreview(outputs, room, options.PreviewFile, options.PreviewAngle);
    if (!options.GltfFile.empty())
        WriteLitRoom(outputs, room, options.GltfFile);
    outputs.Commit();
    writing.Written = true;
}

// The bake, from its options to its files; what it made and what stopped it
// are handled by RunBake.
int Bake(const BakeOptions& options, std::ostream& err, const TFileWriter& writer, TBakeTeam* team,
         TMadeFolders& made, bool& written)
{
    const bool writes = !team || team->WritesResults();
    const bool terminal = &err == &std::cerr && isatty(STDERR_FILENO);
    TProgressPrinter printer(err, terminal);

    // A room file is read, and refused, before anything is written. What a
    // room file holds that the program leaves out is told once, by the
    // process that writes.
    TRoom room = ChosenRoom(RoomOptionsOf(options), [&](const std::string& notice) {
        if (writes)
            printer.Message(notice);
    });
    const std::string sceneFolder = SceneFolderToRead(options.SceneFolder);
    TFolderLock lock;
    if (writes) {
        if (!options.OutFolder.empty())
            made.Make(options.OutFolder);
        // One bake or Save at a time writes into a folder.
        lock = TFolderLock(options.OutFolder);
    }
    const bool writesPreview = writes && !options.PreviewFile.empty();

    // Pictures that cannot be read would light the room black; a room that
    // cannot fit in memory would run out of it later. The GL counts where it
    // may start.
    const bool mayUseGl = writesPreview || !options.Path || *options.Path != TProbePath::Cpu;
    CheckRoomBuildable(room, sceneFolder, options.Threads, mayUseGl);
    // The pictures in memory and the lightmaps laid out: an atlas's pages,
    // and so its files, are known from here on.
    const double start = SecondsNow();
    LoadRoom(room, sceneFolder);
    if (writes) {
        for (const std::string& notice : room.Layout.Notices)
            printer.Message(notice);
        CheckOutputs(options, room, sceneFolder);
        if (const std::string notice = ExtraLightFilesNotice(options.OutFolder, room.Layout.Kind, room.Lightmaps.size());
            !notice.empty())
            printer.Message(notice);
    }

    // The seed and the path, the first process's for every process: only it
    // looks at the GL to choose; the others start one only for a GL path.
    uint32_t seed = ChosenSeed(options.Seed);
    TBakeGl gl;
    if (writes)
        gl = StartGlIfNeeded(options, writesPreview, printer);
    if (team)
        team->AgreeOnStart(seed, gl.Path);
    if (!writes && gl.Path != TProbePath::Cpu) {
        gl.Context = std::make_unique<HeadlessContext>(PreviewWidth, PreviewHeight);
        InitialGLState();
    }
    if (writes) {
        for (const std::string& notice : RoomNotices(room))
            printer.Message(notice);
        printer.Message("seed " + std::to_string(seed) + " (repeat this bake with --seed " + std::to_string(seed) + ")");
    }
    StopIfSignalled();

    TGatherResult result = Compute(room, options, seed, gl.Path, team, printer, writes);
    // The whole computation, the room's loading included.
    result.Seconds = SecondsNow() - start;
    printer.Finish();
    if (!writes)
        return 0;
    PrintResult(printer, result);
    // A set with a lightmap left out would not belong together.
    for (int i : result.SkippedLightmaps)
        ReportFailure(err, LightmapFileName(room.Layout.Kind, i, options.OutFolder),
                      "not written: its lightmap has a size but no pixels (its start picture was refused); no "
                      "light file was written");
    if (!result.SkippedLightmaps.empty())
        return 1;
    StopIfSignalled();
    WriteOutputs(room, options, writer, team);
    written = true;
    return 0;
}

}  // namespace

int RunBake(const BakeOptions& options, std::ostream& err, const TFileWriter& writer, TBakeTeam* team)
{
    // A stopping signal is noted and ends the bake at its next batch, so
    // that it can say what the folder holds and remove what it made; it
    // then takes its effect as this hold ends.
    THeldSignals held;
    TMadeFolders made;
    bool written = false;
    int status = 1;
    int stoppedBy = 0;
    try {
        status = Bake(options, err, writer, team, made, written);
    } catch (const EStopSignal& stopped) {
        stoppedBy = stopped.Signal;
    } catch (const EInOutError& error) {
        // A set interrupted before its renames says so with EINTR.
        if (error.Code == EINTR && HeldSignal())
            stoppedBy = HeldSignal();
        else
            status = ReportFailure(err, std::current_exception());
    } catch (...) {
        status = ReportFailure(err, std::current_exception());
    }
    if (!stoppedBy)
        stoppedBy = HeldSignal();
    const bool writes = !team || team->WritesResults();
    if (stoppedBy && writes) {
        const std::string folder = FolderName(options.OutFolder);
        std::string onDisk;
        if (written)
            onDisk = " once the light files were written: " + folder + " holds the new ones";
        else if (made.MadeAny())
            onDisk = " before any light file was written: " + folder + ", which it made, is removed again";
        else
            onDisk = " before any light file was written: " + folder + " holds what it held before";
        PrintMessage(err, "stopped by " + SignalName(stoppedBy) + onDisk);
    }
    if (!written)
        made.RemoveEmpty();
    return stoppedBy ? 1 : status;
}
