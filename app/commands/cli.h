// The command line: what the user asked for, parsed without side effects so
// that the parsing has tests of its own.
#pragma once

#include "app/commands/room_choice.h"
#include "scene/lamp_place.h"
#include "solver/probe_path.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct BakeOptions {
    std::string RoomFile;     // a room of one's own (.obj, .gltf, .glb); "" = the built-in room
    std::string SceneFolder;  // holds black.bmp, white.bmp, red.bmp, green.bmp; "" = here
    std::string OutFolder;    // receives the light files (light<n>.bmp or lightmap<n>.bmp); "" = here
    int32_t LampSide = 1;     // +1 ceiling, -1 floor
    std::optional<uint32_t> Seed;  // none: seeded from the clock
    std::string PreviewFile;  // "" = no preview
    float PreviewAngle = 30;  // degrees the room is turned in the preview
    std::optional<TProbePath> Path;  // how the probe views are rendered; none: the default here
    int Threads = 0;                 // threads of the cpu path; 0 = the usable cores
    std::string GltfFile;     // "" = none; else the lit room as .glb or .gltf
    std::vector<TLampPlace> LampPlaces;  // --lamp-at, in order, after the lamp side
    TLayoutOptions Layout;               // --texels-per-unit, --atlas-size
    // Under an MPI launcher: how long a process may be silent before the
    // bake ends, naming it (never less than ten times the slowest pass).
    double RankTimeout = DefaultRankTimeout;
    static constexpr double DefaultRankTimeout = 300;
};

struct ConvertOptions {
    std::string InFile;
    std::string OutFile;
};

struct ExportOptions {
    std::string RoomFile;      // a room of one's own (.obj, .gltf, .glb); "" = the built-in room
    std::string SceneFolder;   // the scene pictures; "" = here
    std::string LightsFolder;  // the light files; "" = the scene folder
    int32_t LampSide = 1;      // +1 ceiling, -1 floor
    std::vector<TLampPlace> LampPlaces;  // --lamp-at, as the bake takes them
    TLayoutOptions Layout;               // as the bake that wrote the light files laid it out
    std::string OutFile;       // .glb or .gltf
};

// The room the options of a command ask for.
TRoomOptions RoomOptionsOf(const BakeOptions& options);
TRoomOptions RoomOptionsOf(const ExportOptions& options);

struct WindowOptions {
    std::string RoomFile;  // a room of one's own (.obj, .gltf, .glb); "" = the built-in room
    std::optional<TProbePath> Path;  // how Create renders the probe views; none: the default here
    int Threads = 0;                 // threads of the cpu path; 0 = the usable cores
    TLayoutOptions Layout;           // --texels-per-unit, --atlas-size
};

struct CommandLine {
    enum class Kind { Window, Bake, Convert, Export, Help, Version, Error } What = Kind::Window;
    WindowOptions Window;
    BakeOptions Bake;
    ConvertOptions Convert;
    ExportOptions Export;
    std::string Error;  // what was wrong, for Kind::Error
};

// argv[1..] of the program. No arguments (or only --room FILE): the window.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The bake command that ParseCommandLine reads back to `options`:
// "radiosity bake [--room FILE] ... --lamp ceiling|floor [--seed N] ...
// [--lamp-at N:X,Y,Z ...] [--texels-per-unit D] ...", every option that differs from its default, and
// the lamp side always. Each word is quoted for a shell where it needs it
// (ShellWord). The window prints the light it shows this way.
std::string BakeCommandText(const BakeOptions& options);
// One word for a shell: as it is when it holds only characters no shell
// treats specially; in single quotes when it holds others; in the $'...'
// quotes of bash and zsh when it holds a control character (a newline in a
// file name), so that the command stays one line.
std::string ShellWord(const std::string& word);

// The usage text, ending in a newline; it says where the README is.
const char* UsageText();
// "radiosity VERSION\n": the version the build was made as (CMake's
// project version).
const char* VersionText();
