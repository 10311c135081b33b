/*
 * Turns the program's arguments into a CommandLine and turns bake options back into a command.
 * ParseCommandLine looks at argv[1] and hands the remaining words to the parser for bake, convert
 * or export. When argv[1] starts with "-", it hands every word from argv[1] on to the window's
 * parser instead. Each parser walks option and value pairs, stops at the first problem with a
 * Kind::Error line, and answers Help as soon as it meets -h or --help. Shared helpers check
 * numbers against the whole word and parse the probe and layout options that several commands
 * accept. BakeCommandText goes the other way, writing non-default options as one shell line with
 * ShellWord quoting each value.
 */
#include "app/commands/cli.h"

#include "app/commands/gltf_export.h"
#include "app/commands/lightmap_files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

namespace {

// Only What and Error are set, so every option field of a failed line keeps its default.
CommandLine Failed(std::string why)
{
    CommandLine line;
    line.What = CommandLine::Kind::Error;
    line.Error = std::move(why);
    return line;
}

// Accepts only text that from_chars uses up entirely, in base 10. "12" gives 12, but "12x" stops
// before 'x', so at != end and the parse fails. "-1" and "+5" fail because from_chars takes no
// sign for an unsigned type, and "4294967296" fails with result_out_of_range.
bool ParseUnsigned32(const std::string& text, uint32_t& value)
{
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value, 10);
    return !text.empty() && error == std::errc() && at == end;
}

// The same whole-word rule applies to a float, so "1e3", "inf" and "nan" all parse here. Callers
// bound the result as !(a < x && x < b), which also turns NaN away, since every comparison with
// NaN is false.
bool ParseFloat(const std::string& text, float& value)
{
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && at == end;
}

// --probe cpu|gl|reference and --threads N, for the bake and the window.
bool ParseProbeOption(const std::string& option, const std::string& value, std::optional<TProbePath>& path,
                      int& threads, std::string& why)
{
    // On an unknown name, path is left empty and false is returned, which makes the caller fail
    // the whole line.
    if (option == "--probe") {
        path = ProbePathNamed(value);
        if (!path)
            why = "--probe takes cpu, gl or reference, not '" + value + "'";
        return path.has_value();
    }
    // Any option other than --probe reaches this point as --threads, because callers pass only
    // those two. The 1..1024 bound keeps the cast to int exact. 0, the field's default meaning the
    // usable cores, cannot be asked for here.
    uint32_t count = 0;
    if (!ParseUnsigned32(value, count) || count < 1 || count > 1024) {
        why = "--threads takes a whole number from 1 to 1024, not '" + value + "'";
        return false;
    }
    threads = static_cast<int>(count);
    return true;
}

// --texels-per-unit D and --atlas-size N, for the bake, the export and the
// window: the lightmaps' layout. The layout itself refuses a density the
// room cannot hold; here only what no room can take.
bool IsLayoutOption(const std::string& option)
{
    return option == "--texels-per-unit" || option == "--atlas-size";
}

bool ParseLayoutOption(const std::string& option, const std::string& value, TLayoutOptions& layout,
                       std::string& why)
{
    if (option == "--texels-per-unit") {
        float density = 0;
        // Rejects 0, negative densities and NaN, as well as anything above a million texels per
        // unit.
        if (!ParseFloat(value, density) || !(density > 0 && density <= 1e6f)) {
            why = "--texels-per-unit takes a number of texels per unit of length above 0, not '" + value + "'";
            return false;
        }
        layout.TexelsPerUnit = density;
        return true;
    }
    uint32_t side = 0;
    // side & (side - 1) clears the lowest set bit, so it is 0 only for a power of two. For
    // example, 1024 & 1023 = 0 passes, while 1000 & 999 = 992 fails. The side < 16 test also
    // rejects 0, which the bit test alone would let through.
    if (!ParseUnsigned32(value, side) || side < 16 || side > static_cast<uint32_t>(LargestAtlasSize) || (side & (side - 1)) != 0) {
        why = "--atlas-size takes a power of two from 16 to " + std::to_string(LargestAtlasSize) + ", not '" + value +
              "'";
        return false;
    }
    layout.AtlasSize = static_cast<int>(side);
    return true;
}

bool IsOneOf(const std::string& option, std::initializer_list<const char*> options)
{
    for (const char* known : options)
        if (option == known)
            return true;
    return false;
}

// An option of a command that takes a value: an unknown one is named as
// unknown wherever it stands, a known one at the end of the line as missing
// its value. Empty when the option and its value are there.
std::string OptionProblem(const std::string& command, const std::vector<std::string>& args, size_t i,
                          std::initializer_list<const char*> options)
{
    // An unknown word is called an option when it starts with "-" and an argument otherwise. For
    // example, "bake foo" gives "bake: unknown argument foo". A known option is not checked for
    // what follows it, so "--out --seed" sets the output folder to "--seed".
    const std::string& option = args[i];
    if (!IsOneOf(option, options))
        return command + ": " + (option.rfind("-", 0) == 0 ? "unknown option " : "unknown argument ") + option;
    if (i + 1 >= args.size())
        return command + ": " + option + " needs a value";
    return {};
}

// Options may come in any order. A repeated option keeps its last value, except --lamp-at, which
// adds one lamp place each time. Help wins only if it comes before any error: "bake --help --seed
// x" gives Help, while "bake --seed x --help" fails on the seed.
CommandLine ParseBake(const std::vector<std::string>& args)
{
    CommandLine line;
    line.What = CommandLine::Kind::Bake;
    BakeOptions& bake = line.Bake;
    bool angleGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "-h" || option == "--help") {
            line.What = CommandLine::Kind::Help;
            return line;
        }
        const std::string problem = OptionProblem(
            "bake", args, i,
            {"--room", "--scene", "--out", "--preview", "--gltf", "--lamp", "--seed", "--angle", "--probe", "--threads",
             "--lamp-at", "--rank-timeout", "--texels-per-unit", "--atlas-size"});
        if (!problem.empty())
            return Failed(problem);
        // The increment skips over the value. This cannot run past the end, because OptionProblem
        // has already checked that i + 1 < args.size().
        const std::string& value = args[++i];
        if (option == "--room") {
            bake.RoomFile = value;
        } else if (option == "--scene") {
            bake.SceneFolder = value;
        } else if (option == "--out") {
            bake.OutFolder = value;
        } else if (option == "--preview") {
            bake.PreviewFile = value;
        } else if (option == "--gltf") {
            // The name's ending alone decides whether the glTF file is binary or text, so a name
            // with neither ending is refused here, before any baking.
            if (!GltfFormOf(value))
                return Failed("bake: --gltf takes a " + GltfEndings() + " file name, not '" + value + "'");
            bake.GltfFile = value;
        } else if (option == "--lamp") {
            const std::optional<int32_t> side = LampSideNamed(value);
            if (!side)
                return Failed("bake: --lamp takes ceiling or floor, not '" + value + "'");
            bake.LampSide = *side;
        } else if (option == "--seed") {
            uint32_t seed = 0;
            if (!ParseUnsigned32(value, seed))
                return Failed("bake: --seed takes a whole number from 0 to 4294967295, not '" + value + "'");
            bake.Seed = seed;
        } else if (option == "--angle") {
            float angle = 0;
            if (!ParseFloat(value, angle) || !(angle > -1e6f && angle < 1e6f))
                return Failed("bake: --angle takes a number of degrees, not '" + value + "'");
            bake.PreviewAngle = angle;
            angleGiven = true;
        } else if (option == "--probe" || option == "--threads") {
            std::string why;
            if (!ParseProbeOption(option, value, bake.Path, bake.Threads, why))
                return Failed("bake: " + why);
        } else if (option == "--lamp-at") {
            std::string why;
            // The place is appended before it is parsed. A place that fails to parse never reaches
            // a caller, because the whole line fails.
            if (!ParseLampPlace(value, bake.LampPlaces.emplace_back(), why))
                return Failed("bake: " + why);
        } else if (IsLayoutOption(option)) {
            std::string why;
            if (!ParseLayoutOption(option, value, bake.Layout, why))
                return Failed("bake: " + why);
        } else if (option == "--rank-timeout") {
            float seconds = 0;
            // The bounds are 1 to 10000000 seconds, and a NaN value fails too.
            if (!ParseFloat(value, seconds) || !(seconds >= 1 && seconds <= 1e7f))
                return Failed("bake: --rank-timeout takes a number of seconds from 1 to 10000000, not '" + value + "'");
            bake.RankTimeout = seconds;
        }
    }
    // The angle turns the preview and nothing else.
    if (angleGiven && bake.PreviewFile.empty())
        return Failed("bake: --angle turns the preview: give --preview FILE too");
    return line;
}

// Help counts only as the sole argument. Otherwise exactly two words are taken as IN and OUT in
// that order, even when they start with "-".
CommandLine ParseConvert(const std::vector<std::string>& args)
{
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
        CommandLine line;
        line.What = CommandLine::Kind::Help;
        return line;
    }
    if (args.size() != 2)
        return Failed("convert takes two file names, IN and OUT");
    CommandLine line;
    line.What = CommandLine::Kind::Convert;
    // The braces fill ConvertOptions in member order: InFile, then OutFile.
    line.Convert = {args[0], args[1]};
    return line;
}

CommandLine ParseExport(const std::vector<std::string>& args)
{
    CommandLine line;
    line.What = CommandLine::Kind::Export;
    ExportOptions& options = line.Export;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "-h" || option == "--help") {
            line.What = CommandLine::Kind::Help;
            return line;
        }
        // A bare word is OUT. Option values are consumed by ++i below, so they are never taken for
        // OUT. Because of this, OptionProblem only ever sees words starting with "-" here, and
        // always reports them as unknown options.
        if (option.rfind("-", 0) != 0) {
            if (!options.OutFile.empty())
                return Failed("export takes one file name, OUT, not '" + options.OutFile + "' and '" + option + "'");
            if (!GltfFormOf(option))
                return Failed("export: OUT is a " + GltfEndings() + " file name, not '" + option + "'");
            options.OutFile = option;
            continue;
        }
        const std::string problem =
            OptionProblem("export", args, i,
                          {"--room", "--scene", "--lights", "--lamp", "--lamp-at", "--texels-per-unit", "--atlas-size"});
        if (!problem.empty())
            return Failed(problem);
        const std::string& value = args[++i];
        if (option == "--room") {
            options.RoomFile = value;
        } else if (option == "--scene") {
            options.SceneFolder = value;
        } else if (option == "--lights") {
            options.LightsFolder = value;
        } else if (option == "--lamp") {
            const std::optional<int32_t> side = LampSideNamed(value);
            if (!side)
                return Failed("export: --lamp takes ceiling or floor, not '" + value + "'");
            options.LampSide = *side;
        } else if (option == "--lamp-at") {
            std::string why;
            if (!ParseLampPlace(value, options.LampPlaces.emplace_back(), why))
                return Failed("export: " + why);
        } else if (IsLayoutOption(option)) {
            std::string why;
            if (!ParseLayoutOption(option, value, options.Layout, why))
                return Failed("export: " + why);
        }
    }
    // OUT may come anywhere on the line, so its absence can only be judged after the last word.
    if (options.OutFile.empty())
        return Failed("export needs the file to write, OUT.glb or OUT.gltf");
    return line;
}

// What stays Kind::Window. Unlike the other commands, its messages carry no command name. A word
// like -h after other options is reported as an unknown option, because help words are recognised
// only as argv[1].
CommandLine ParseWindow(const std::vector<std::string>& args)
{
    CommandLine line;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        // --room and the layout options are handled here. Any other accepted option is --probe or
        // --threads, which go to ParseProbeOption below.
        if (option != "--room" && option != "--probe" && option != "--threads" && !IsLayoutOption(option))
            return Failed("unknown option " + option);
        if (i + 1 >= args.size())
            return Failed(option + " needs a value");
        const std::string& value = args[++i];
        std::string why;
        // Unlike the bake and export commands, the window refuses a second --room rather than
        // keeping the last one. Its other options keep their last value.
        if (option == "--room" && !line.Window.RoomFile.empty())
            return Failed("--room given twice: the window opens one room");
        if (option == "--room")
            line.Window.RoomFile = value;
        else if (IsLayoutOption(option) && !ParseLayoutOption(option, value, line.Window.Layout, why))
            return Failed(why);
        else if (!IsLayoutOption(option) && !ParseProbeOption(option, value, line.Window.Path, line.Window.Threads, why))
            return Failed(why);
    }
    return line;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv)
{
    // With no arguments, the default CommandLine opens the window on the built-in room with
    // default options.
    if (argc <= 1)
        return {};
    std::string command = argv[1];
    std::vector<std::string> rest(argv + 2, argv + argc);
    if (command == "bake")
        return ParseBake(rest);
    if (command == "convert")
        return ParseConvert(rest);
    if (command == "export")
        return ParseExport(rest);
    if (command == "-h" || command == "--help" || command == "help") {
        CommandLine line;
        line.What = CommandLine::Kind::Help;
        return line;
    }
    // --version counts only when it is the sole argument. "--version x" falls through to the
    // window parser and fails as an unknown option.
    if (command == "--version" && argc == 2) {
        CommandLine line;
        line.What = CommandLine::Kind::Version;
        return line;
    }
    if (command.rfind("-", 0) == 0)
        return ParseWindow(std::vector<std::string>(argv + 1, argv + argc));
    return Failed("unknown command '" + command + "'");
}

// Uses the lightest of three quotings that keeps the word intact. Words made only of the plain
// characters are returned as they are. Otherwise, words with no control byte go in single quotes,
// where each ' becomes '\'' (for example, it's becomes 'it'\''s'). Anything else uses $'...' with
// \xHH escapes. An empty word is never plain and has no control byte, so it becomes ''.
std::string ShellWord(const std::string& word)
{
    const auto plain = [](unsigned char c) { return std::isalnum(c) || std::strchr("_-+./:,=@%", c); };
    // Bytes 0x00-0x1F and DEL count as control bytes. A newline inside a word would otherwise
    // break the command across lines.
    const auto control = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
    if (!word.empty() && std::all_of(word.begin(), word.end(), plain))
        return word;
    if (std::none_of(word.begin(), word.end(), control)) {
        std::string quoted = "'";
        for (char c : word)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }
    std::string quoted = "$'";
    for (unsigned char c : word) {
        char escaped[8];
        // Inside $'...', a backslash starts an escape and ' ends the quote, so both need a
        // backslash in front of them.
        if (c == '\'' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (control(c)) {
            // "\x0a" is four characters plus the terminator, which fits in the eight-byte buffer.
            // The unsigned char keeps bytes above 0x7F from printing as negative numbers.
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            quoted += escaped;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "'";
}

// Options are written in a fixed order, not the order the user typed them. Each value goes through
// ShellWord, so the line can be pasted back into a shell.
std::string BakeCommandText(const BakeOptions& options)
{
    std::string text = "radiosity bake";
    const auto add = [&text](const char* option, const std::string& value) {
        text += std::string(" ") + option + " " + ShellWord(value);
    };
    // to_chars without a precision gives the shortest text that reads back as the same value, for
    // example 30.5f becomes "30.5". If conversion fails, the result is an empty string.
    const auto number = [](auto value) {
        char digits[64];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
        return std::string(digits, error == std::errc() ? end : digits);
    };
    if (!options.RoomFile.empty())
        add("--room", options.RoomFile);
    if (!options.SceneFolder.empty())
        add("--scene", options.SceneFolder);
    if (!options.OutFolder.empty())
        add("--out", options.OutFolder);
    // --lamp is added once for each entry in LampSideNames whose side equals options.LampSide.
    for (const TLampSideName& side : LampSideNames)
        if (side.Side == options.LampSide)
            add("--lamp", side.Name);
    if (options.Seed)
        add("--seed", std::to_string(*options.Seed));
    if (!options.PreviewFile.empty()) {
        add("--preview", options.PreviewFile);
        // --angle is written only together with --preview, because the parser refuses --angle
        // without it.
        if (options.PreviewAngle != BakeOptions().PreviewAngle)
            add("--angle", number(options.PreviewAngle));
    }
    if (options.Path)
        add("--probe", ProbePathName(*options.Path));
    if (options.Threads != 0)
        add("--threads", std::to_string(options.Threads));
    if (!options.GltfFile.empty())
        add("--gltf", options.GltfFile);
    for (const TLampPlace& place : options.LampPlaces)
        add("--lamp-at", LampPlaceText(place));
    // Only a positive density is written.
    if (options.Layout.TexelsPerUnit > 0)
        add("--texels-per-unit", number(options.Layout.TexelsPerUnit));
    if (options.Layout.AtlasSize != TLayoutOptions().AtlasSize)
        add("--atlas-size", std::to_string(options.Layout.AtlasSize));
    // The timeout is printed as a float, the type the parser reads it as.
    if (options.RankTimeout != BakeOptions::DefaultRankTimeout)
        add("--rank-timeout", number(static_cast<float>(options.RankTimeout)));
    return text;
}

TRoomOptions RoomOptionsOf(const BakeOptions& options)
{
    // Braces fill TRoomOptions in member order. Both overloads copy the same four fields, so a
    // bake and an export given the same room options build the same room.
    return {options.RoomFile, options.LampSide, options.LampPlaces, options.Layout};
}

TRoomOptions RoomOptionsOf(const ExportOptions& options)
{
    return {options.RoomFile, options.LampSide, options.LampPlaces, options.Layout};
}

const char* UsageText()
{
    return "usage: radiosity [--room FILE] [--probe cpu|gl|reference] [--threads N] [LAYOUT]    open the window\n"
           "       radiosity bake [--room FILE] [--scene DIR] [--out DIR] [--lamp ceiling|floor]\n"
           "                      [--seed N] [--preview FILE] [--angle DEG] [--probe cpu|gl|reference]\n"
           "                      [--threads N] [--gltf OUT.glb|OUT.gltf] [--lamp-at N:X,Y,Z ...]\n"
           "                      [--rank-timeout SECONDS] [LAYOUT]\n"
           "       radiosity export [--room FILE] [--scene DIR] [--lights DIR] [--lamp ceiling|floor]\n"
           "                        [--lamp-at N:X,Y,Z ...] [LAYOUT] OUT.glb|OUT.gltf\n"
           "                                      the lit room of saved light files as glTF\n"
           "       radiosity convert IN OUT       copy a BMP, TGA, PNG or JPEG picture into a BMP or TGA file\n"
           "       radiosity --version            the program's version\n"
           "FILE is a room: .obj, .gltf or .glb. LAYOUT lays the lightmaps out in one atlas:\n"
           "       [--texels-per-unit D] [--atlas-size N]   D texels per unit of length, pages of at most\n"
           "                                      N x N texels (a power of two, default 1024)\n"
           "README.md, in the program's source folder, describes the window, the commands, rooms of your own and "
           "the messages.\n";
}

const char* VersionText()
{
    // RADIOSITY_VERSION must expand to a string literal, because it is joined to the text around
    // it at compile time.
    return "radiosity " RADIOSITY_VERSION "\n";
}
