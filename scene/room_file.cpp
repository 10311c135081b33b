#include "scene/room_file.h"

#include "image/image_file.h"
#include "platform/file.h"
#include "scene/face_split.h"
#include "scene/obj_lines.h"
#include "scene/polygon_check.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>
#include <vector>

#include <sys/stat.h>

ERoomFileError::ERoomFileError(const std::string& file, int line, const std::string& problem)
    : std::runtime_error(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + problem),
      File(file),
      Line(line),
      Problem(problem)
{
}

namespace {

// tinyobjloader keeps a face's corner count in one byte.
constexpr size_t MostFaceCorners = 255;
// A v line holds x, y, z and at most a weight or a colour (r, g, b); a
// longer one is refused before its words are listed.
constexpr size_t MostVertexNumbers = 7;
// A vt line holds u, and v and w where given.
constexpr size_t MostTexCoordNumbers = 3;

[[noreturn]] void Fail(const std::string& file, int line, const std::string& problem)
{
    throw ERoomFileError(file, line, problem);
}

std::string Quoted(std::string_view text)
{
    std::string quoted(1, '\'');
    quoted.append(text).push_back('\'');
    return quoted;
}

// ---------------------------------------------------------------------------
// Text checks that need a file and line to blame.

void CheckIsText(std::string_view text, const std::string& file, const char* format)
{
    auto bad = std::find_if(text.begin(), text.end(), [](char c) { return !IsTextByte(c); });
    if (bad == text.end())
        return;
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(*bad));
    Fail(file, LineAt(text, bad - text.begin()),
         std::string("this is not a text file: it holds the control byte ") + byte + "; " + format +
             " files are plain text");
}

void CheckExponents(const TTextLine& line, const std::string& file)
{
    std::string_view token = FirstOverlongExponent(line.Text);
    if (!token.empty())
        Fail(file, line.Number,
             "the number " + Quoted(token) + " is out of range: write it with an exponent of at most two digits");
}

// ---------------------------------------------------------------------------
// What a scan of the OBJ's lines finds: the line of every vertex and face,
// which tinyobjloader does not keep, and the material lines.

struct TNamedLine {
    int Line = 0;
    std::string Name;
};

struct TFaceLine {
    int Line = 0;
    size_t Corners = 0;
    std::string_view Arguments;  // its corners, without a comment after them
    std::string_view Comment;    // "# ..." after them, or empty
    bool HasTexCoords = false;   // its corners name vt lines (v/vt, v/vt/vn)
};

struct TObjLines {
    std::vector<int> Vertices;             // line of each v line, in order
    std::vector<int> TexCoords;            // line of each vt line, in order
    std::vector<TFaceLine> Faces;          // each f line, in order
    std::vector<TNamedLine> Libraries;     // mtllib lines
    std::vector<TNamedLine> MaterialUses;  // usemtl lines
};

// Where a material came from, for messages and for what tinyobjloader does
// not tell: whether its block has a Kd line at all.
struct TMaterialOrigin {
    std::string Library;  // the MTL file's path
    int NameLine = 0;     // its newmtl line; 0 in a library without newmtl
    int KdLine = 0;       // its last Kd line; 0 when it has none
    int KeLine = 0;       // its last Ke line; 0 when it has none
    int MapKdLine = 0;    // its last map_Kd line; 0 when it has none
};

// A surface slot's source: picture, scene folder or not, colour, repeat.
using TSurfaceKey = std::tuple<std::string, bool, float, float, float, bool>;

// Everything one reading works on, by concern; every step takes it whole.
struct TRoomReading {
    struct TSource {
        std::string ObjPath;
        const TRoomFileAccess* Files = nullptr;
    } Source;
    TObjLines Lines;
    struct TLoaded {  // what tinyobjloader read, and where its materials came from
        tinyobj::attrib_t Attributes;
        std::vector<tinyobj::shape_t> Shapes;
        std::vector<tinyobj::material_t> Materials;
        std::vector<TMaterialOrigin> Origins;  // one per material
    } Loaded;
    struct TSurfaces {
        std::map<TSurfaceKey, int> SlotOfSource;
        // By material (-1: none) and whether its faces place the picture by
        // their texture coordinates (so that it repeats).
        std::map<std::pair<int, bool>, int> SlotOfMaterial;
    } Surfaces;
    // Files named under several spellings are read once: the first
    // spelling of each file, by its identity (device and inode).
    struct TFilesRead {
        std::map<std::string, std::string> PictureOfIdentity;
        std::set<std::string> LibraryIdentities;
    } FilesRead;
    TRoomPlan Plan;
};

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

// `name` as written in `file`: absolute as it stands, otherwise relative to
// the folder of `file`.
std::string PathBeside(const std::string& file, const std::string& name)
{
    return !name.empty() && name[0] == '/' ? name : PathInFolder(FolderOf(file), name);
}

std::string Trimmed(std::string_view text)
{
    size_t first = text.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string() : std::string(WithoutTrailingSpace(text.substr(first)));
}

// mtllib's names as tinyobjloader splits them: at spaces, a backslash taking
// the next character as it is. Blank names, which the library reader
// passes over, are left out.
std::vector<std::string> LibraryNames(std::string_view arguments)
{
    std::vector<std::string> names;
    std::string name;
    bool escaped = false;
    for (char c : arguments) {
        if (!escaped && c == '\\') {
            escaped = true;
            continue;
        }
        if (!escaped && c == ' ') {
            names.push_back(Trimmed(name));
            name.clear();
        } else {
            name += c;
        }
        escaped = false;
    }
    names.push_back(Trimmed(name));
    std::erase(names, std::string());
    return names;
}

void ScanVertex(TRoomReading& reading, const TTextLine& line)
{
    std::vector<std::string_view> tokens = Tokens(WithoutComment(Arguments(line.Text, "v")), MostVertexNumbers);
    if (tokens.size() < 3)
        Fail(reading.Source.ObjPath, line.Number,
             "this vertex has " + std::to_string(tokens.size()) + " coordinates: write three, as in 'v 1.5 0 -2'");
    if (tokens.size() > MostVertexNumbers)
        Fail(reading.Source.ObjPath, line.Number,
             "this vertex has more than " + std::to_string(MostVertexNumbers) +
                 " numbers: write its three coordinates, as in 'v 1.5 0 -2' (a weight or a colour may follow them)");
    for (int axis = 0; axis < 3; ++axis)
        if (!IsFiniteNumber(tokens[axis]))
            Fail(reading.Source.ObjPath, line.Number,
                 "coordinate " + std::to_string(axis + 1) + " of this vertex, " + Quoted(tokens[axis]) +
                     ", is not a finite number: write decimal numbers, as in 'v 1.5 0 -2'");
    reading.Lines.Vertices.push_back(line.Number);
}

void ScanTexCoord(TRoomReading& reading, const TTextLine& line)
{
    std::string_view arguments = line.Text.size() > 2 ? Arguments(line.Text, "vt") : std::string_view();
    std::vector<std::string_view> tokens = Tokens(WithoutComment(arguments), MostTexCoordNumbers);
    if (tokens.empty() || tokens.size() > MostTexCoordNumbers)
        Fail(reading.Source.ObjPath, line.Number,
             "this texture coordinate has " + std::string(tokens.empty() ? "no" : "more than 3") +
                 " numbers: write u and v, as in 'vt 0.5 1'");
    for (size_t k = 0; k < tokens.size(); ++k)
        if (!IsFiniteNumber(tokens[k]))
            Fail(reading.Source.ObjPath, line.Number,
                 "number " + std::to_string(k + 1) + " of this texture coordinate, " + Quoted(tokens[k]) +
                     ", is not a finite number: write decimal numbers, as in 'vt 0.5 1'");
    reading.Lines.TexCoords.push_back(line.Number);
}

// A face's corners; the bare keyword "f" is a face of none.
void ScanFace(TRoomReading& reading, const TTextLine& line)
{
    std::string_view all = line.Text.size() > 1 ? Arguments(line.Text, "f") : std::string_view();
    std::string_view arguments = WithoutComment(all);
    size_t corners = Tokens(arguments, MostFaceCorners).size();
    if (corners < 3)
        Fail(reading.Source.ObjPath, line.Number,
             "a face of " + std::to_string(corners) + " corners has no area: give it 3 or more corners");
    if (corners > MostFaceCorners)
        Fail(reading.Source.ObjPath, line.Number,
             "a face of more than " + std::to_string(MostFaceCorners) + " corners is more than a face may have: give it "
                 "fewer");
    reading.Lines.Faces.push_back({line.Number, corners, arguments, all.substr(arguments.size())});
}

void ScanLibraryLine(TRoomReading& reading, const TTextLine& line)
{
    std::vector<std::string> names = LibraryNames(Arguments(line.Text, "mtllib"));
    if (names.empty())
        Fail(reading.Source.ObjPath, line.Number,
             "mtllib names no file: write the material library's name, as in 'mtllib room.mtl'");
    if (names.size() > 1)
        Fail(reading.Source.ObjPath, line.Number,
             "this mtllib line names " + std::to_string(names.size()) +
                 " libraries, of which only the first that opens would be read: give each library its own mtllib line");
    reading.Lines.Libraries.push_back({line.Number, names[0]});
}

// usemtl as tinyobjloader takes it: the keyword, then the first word.
void ScanMaterialUse(TRoomReading& reading, const TTextLine& line)
{
    std::vector<std::string_view> tokens = Tokens(line.Text.substr(6));
    reading.Lines.MaterialUses.push_back({line.Number, tokens.empty() ? std::string() : std::string(tokens[0])});
}

void ScanObjLine(TRoomReading& reading, const TTextLine& line)
{
    const std::string& file = reading.Source.ObjPath;
    if (IsComment(line.Text))
        return;
    CheckExponents(line, file);
    if (IsKeyword(line.Text, "v"))
        ScanVertex(reading, line);
    else if (IsKeyword(line.Text, "vt") || WithoutTrailingSpace(line.Text) == "vt")
        ScanTexCoord(reading, line);
    else if (IsKeyword(line.Text, "f") || WithoutTrailingSpace(line.Text) == "f")
        ScanFace(reading, line);
    else if (IsKeyword(line.Text, "mtllib"))
        ScanLibraryLine(reading, line);
    else if (line.Text.substr(0, 6) == "usemtl")
        ScanMaterialUse(reading, line);
    else if (IsKeyword(line.Text, "t"))
        Fail(file, line.Number, "subdivision-surface tags (t lines) are not part of a room: remove this line");
    else if (IsKeyword(line.Text, "vw"))
        Fail(file, line.Number, "skin weights (vw lines) are not part of a room: remove this line");
}

void ScanObjLines(TRoomReading& reading, std::string_view text)
{
    CheckIsText(text, reading.Source.ObjPath, "room (Wavefront OBJ)");
    for (const TTextLine& line : SplitLines(text))
        ScanObjLine(reading, line);
}

// One number of a face's corner ("12" of "12/3/7"): digits with an optional
// sign. tinyobjloader reads it with atoi, which takes 2^32 + k as k and
// "1e20" as 1, so the text is checked here. `value` saturates beyond int64.
bool ParseCornerNumber(std::string_view text, int64_t& value)
{
    std::string_view digits = text.substr(!text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range)
        value = std::numeric_limits<int64_t>::max();
    if (text[0] == '-')
        value = -value;
    return true;
}

// Whether a corner number is one tinyobjloader takes as it is written:
// not 0, and within its int.
bool FitsCornerNumber(int64_t value)
{
    return value != 0 && value >= -std::numeric_limits<int>::max() && value <= std::numeric_limits<int>::max();
}

// Every corner is v, v/vt, v//vn or v/vt/vn of whole numbers that fit, and
// either every corner of a face names a texture coordinate or none does.
void CheckFaceNumbers(TRoomReading& reading)
{
    const std::string& file = reading.Source.ObjPath;
    const std::string vertices = std::to_string(reading.Lines.Vertices.size());
    const std::string numbering = "number the vertices from 1 (or back from -1 for the last one read), as in 'f 1 2 3 4'";
    for (TFaceLine& face : reading.Lines.Faces) {
        std::vector<std::string_view> corners = Tokens(face.Arguments);
        size_t withTexCoords = 0;
        size_t firstWithout = corners.size();
        for (size_t k = 0; k < corners.size(); ++k) {
            const std::string corner = "corner " + std::to_string(k + 1) + " of this face";
            std::string_view token = corners[k];
            std::string_view vertex = token.substr(0, token.find('/'));
            int64_t value = 0;
            if (!ParseCornerNumber(vertex, value) || value == 0)
                Fail(file, face.Line, corner + ", " + Quoted(token) + ", is not a vertex number: " + numbering);
            if (!FitsCornerNumber(value))
                Fail(file, face.Line,
                     corner + " names vertex " + std::string(vertex) + ", which does not exist: the file has " +
                         vertices + " vertices (v lines), numbered from 1, or back from -1 for the last one read");
            // Normal numbers are not used, but must read as written.
            std::string_view rest = token.substr(vertex.size());
            bool hasTexCoord = false;
            for (int part = 0; !rest.empty(); ++part) {
                rest.remove_prefix(1);
                std::string_view number = rest.substr(0, rest.find('/'));
                rest.remove_prefix(number.size());
                hasTexCoord = hasTexCoord || (part == 0 && !number.empty());
                if (part >= 2 || (!number.empty() && (!ParseCornerNumber(number, value) || !FitsCornerNumber(value))))
                    Fail(file, face.Line,
                         corner + ", " + Quoted(token) +
                             ", is not a vertex number with texture and normal numbers: write v, v/vt, v//vn or "
                             "v/vt/vn, each a whole number from 1 (or back from -1), as in 'f 1/1 2/2 3/3 4/4'");
            }
            withTexCoords += hasTexCoord;
            if (!hasTexCoord)
                firstWithout = std::min(firstWithout, k);
        }
        if (withTexCoords > 0 && withTexCoords < corners.size())
            Fail(file, face.Line,
                 "corner " + std::to_string(firstWithout + 1) +
                     " of this face names no texture coordinate while others do: give every corner of a face its "
                     "texture coordinate (v/vt), or none");
        face.HasTexCoords = withTexCoords > 0;
    }
}

// The text tinyobjloader reads: a comment after a face's corners made blank,
// since it would take the comment's words for corners. The lines stay where
// they are.
std::string WithoutFaceComments(std::string_view text, const TObjLines& lines)
{
    std::string copy(text);
    for (const TFaceLine& face : lines.Faces)
        if (!face.Comment.empty())
            copy.replace(static_cast<size_t>(face.Comment.data() - text.data()), face.Comment.size(),
                         face.Comment.size(), ' ');
    return copy;
}

// ---------------------------------------------------------------------------
// Material libraries: tinyobjloader reads each through this reader, which
// fetches the text, checks it and notes where each material's lines are.

// Three numbers: Kd's from 0 to 1, since a surface passes on at most the
// light it receives; Ke's at least finite (a lamp's colour is clamped to 0..1).
void CheckColourLine(const TTextLine& line, std::string_view keyword, const std::string& file)
{
    std::vector<std::string_view> tokens = Tokens(Arguments(line.Text, keyword), 3);
    bool numbers = tokens.size() == 3 && std::all_of(tokens.begin(), tokens.end(), IsFiniteNumber);
    if (keyword == "Kd" && numbers)
        for (std::string_view token : tokens) {
            double value = -1;
            token.remove_prefix(token[0] == '+' ? 1 : 0);
            std::from_chars(token.data(), token.data() + token.size(), value);
            numbers = numbers && value >= 0 && value <= 1;
        }
    if (!numbers)
        Fail(file, line.Number,
             std::string(keyword) +
                 (keyword == "Kd" ? " needs three numbers from 0 to 1 (red, green, blue), as in 'Kd 0.8 0.8 0.8'"
                                  : " needs three finite numbers (red, green, blue; above 1 counts as 1), as in 'Ke 1 "
                                    "1 1'"));
}

// A keyword alone on its line, which tinyobjloader passes over without a
// word: a bare newmtl would add its lines to the material before it.
void CheckNotBare(const TTextLine& line, std::string_view keyword, const std::string& file, const char* example)
{
    if (line.Text == keyword)
        Fail(file, line.Number,
             std::string(keyword) + " names nothing: write what it names, as in '" + example + "'");
}

// The materials of a library in the order tinyobjloader adds them: one per
// newmtl block, or a single nameless one when there is no newmtl.
std::vector<TMaterialOrigin> ScanLibrary(std::string_view text, const std::string& library)
{
    std::vector<TMaterialOrigin> origins;
    TMaterialOrigin current{library};
    bool named = false;
    for (TTextLine line : SplitLines(text)) {
        line.Text = WithoutTrailingSpace(line.Text);
        if (IsComment(line.Text))
            continue;
        CheckExponents(line, library);
        CheckNotBare(line, "newmtl", library, "newmtl brick");
        CheckNotBare(line, "map_Kd", library, "map_Kd brick.bmp");
        if (IsKeyword(line.Text, "newmtl")) {
            if (named)
                origins.push_back(current);
            current = TMaterialOrigin{library, line.Number};
            named = true;
        } else if (IsKeyword(line.Text, "Kd")) {
            CheckColourLine(line, "Kd", library);
            current.KdLine = line.Number;
        } else if (IsKeyword(line.Text, "Ke")) {
            CheckColourLine(line, "Ke", library);
            current.KeLine = line.Number;
        } else if (IsKeyword(line.Text, "map_Kd")) {
            current.MapKdLine = line.Number;
        }
    }
    origins.push_back(current);
    return origins;
}

bool IsFinite(const tinyobj::real_t (&colour)[3])
{
    return std::isfinite(colour[0]) && std::isfinite(colour[1]) && std::isfinite(colour[2]);
}

// Catches what the scan of the text cannot: numbers that pass as text but
// that tinyobjloader reads as infinite or NaN ("0e500").
void CheckColours(const tinyobj::material_t& material, const TMaterialOrigin& origin)
{
    if (!IsFinite(material.diffuse))
        Fail(origin.Library, origin.KdLine, "Kd is not three finite numbers: write them as in 'Kd 0.8 0.8 0.8'");
    if (!IsFinite(material.emission))
        Fail(origin.Library, origin.KeLine, "Ke is not three finite numbers: write them as in 'Ke 1 1 1'");
}

int LibraryLine(const TObjLines& lines, const std::string& name)
{
    for (const TNamedLine& library : lines.Libraries)
        if (library.Name == name)
            return library.Line;
    return 0;
}

std::string ReadLibraryText(const TRoomReading& reading, const std::string& name, const std::string& path)
{
    try {
        return reading.Source.Files->ReadText(path);
    } catch (const EInOutError& error) {
        Fail(reading.Source.ObjPath, LibraryLine(reading.Lines, name),
             "the material library " + Quoted(name) + " cannot be read (" + path + ": " + error.what() +
                 "): put it beside the room file, or name it relative to the room file's folder");
    }
}

class TLibraryReader final : public tinyobj::MaterialReader {
public:
    explicit TLibraryReader(TRoomReading& reading) : Reading(reading) {}

    bool operator()(const std::string& name, std::vector<tinyobj::material_t>* materials,
                    std::map<std::string, int>* materialOfName, std::string* warnings, std::string* errors) override
    {
        std::string trimmed = Trimmed(name);
        if (trimmed.empty())
            return false;  // a tab between two names on the mtllib line
        std::string path = PathBeside(Reading.Source.ObjPath, trimmed);
        // A library named again, under any spelling, holds the materials
        // read the first time.
        if (!Reading.FilesRead.LibraryIdentities.insert(Reading.Source.Files->IdentityOf(path)).second)
            return true;
        std::string text = ReadLibraryText(Reading, trimmed, path);
        std::string_view body = WithoutByteOrderMark(text);
        CheckIsText(body, path, "material library (MTL)");
        std::vector<TMaterialOrigin> origins = ScanLibrary(body, path);

        size_t first = materials->size();
        std::istringstream stream{std::string(body)};
        tinyobj::LoadMtl(materialOfName, materials, &stream, warnings, errors);
        if (materials->size() - first != origins.size())
            Fail(path, 0, "its materials could not be told apart: give each its own newmtl line");
        for (size_t i = 0; i < origins.size(); ++i)
            CheckColours((*materials)[first + i], origins[i]);
        Reading.Loaded.Origins.insert(Reading.Loaded.Origins.end(), origins.begin(), origins.end());
        return true;
    }

private:
    TRoomReading& Reading;
};

// ---------------------------------------------------------------------------
// tinyobjloader's own messages. Its errors stop the reading; a warning that
// something is missing or left out is an error here too.

// The line a message of tinyobjloader names ("... line 12.)"), or 0.
int LineNamedIn(const std::string& message)
{
    int line = 0;
    for (size_t at = message.find("line"); at != std::string::npos; at = message.find("line", at + 4)) {
        size_t digits = message.find_first_not_of(" :", at + 4);
        if (digits != std::string::npos && digits > at + 4 && std::isdigit(static_cast<unsigned char>(message[digits])))
            line = std::atoi(message.c_str() + digits);
    }
    return line;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

[[noreturn]] void FailOnLoaderError(const TRoomReading& reading, const std::string& errors)
{
    const std::string& file = reading.Source.ObjPath;
    int line = LineNamedIn(errors);
    if (errors.find("`f' line") != std::string::npos)
        Fail(file, line,
             "a corner of this face is not a vertex number: number the vertices from 1 (or back from -1 for the "
             "last one read), as in 'f 1 2 3 4'");
    Fail(file, line, "tinyobjloader cannot read this: " + FirstLine(errors));
}

bool IsHarmlessWarning(const std::string& warning)
{
    // Vertex and texture coordinate numbers out of range are reported face
    // by face below; normals, dissolve and group names are not used.
    static const char* const harmless[] = {
        "Vertex indices out of bounds",
        "Vertex normal indices out of bounds",
        "Vertex texcoord indices out of bounds",
        "Both `d` and `Tr`",
        "Empty group name",
    };
    if (warning.empty() || warning == ".")
        return true;
    return std::any_of(std::begin(harmless), std::end(harmless),
                       [&](const char* start) { return warning.rfind(start, 0) == 0; });
}

// "material [ 'NAME' ] not found in .mtl": NAME, or "" for another warning.
bool IsMissingMaterial(const std::string& warning, std::string& name)
{
    static const std::string start = "material [ '";
    static const std::string end = "' ] not found";
    size_t close = warning.rfind(end);
    if (warning.rfind(start, 0) != 0 || close == std::string::npos || close < start.size())
        return false;
    name = warning.substr(start.size(), close - start.size());
    return true;
}

int MaterialUseLine(const TObjLines& lines, const std::string& name)
{
    for (const TNamedLine& use : lines.MaterialUses)
        if (use.Name == name)
            return use.Line;
    return 0;
}

void CheckLoaderWarnings(const TRoomReading& reading, const std::string& warnings)
{
    const std::string& file = reading.Source.ObjPath;
    std::istringstream lines(warnings);
    for (std::string warning; std::getline(lines, warning);) {
        if (IsHarmlessWarning(warning))
            continue;
        std::string name;
        if (IsMissingMaterial(warning, name))
            Fail(file, MaterialUseLine(reading.Lines, name),
                 "usemtl names the material " + Quoted(name) +
                     ", which no material library read before this line defines: define it with newmtl in the "
                     "library that an mtllib line above names");
        Fail(file, LineNamedIn(warning), "tinyobjloader: " + warning);
    }
}

void LoadWithTinyObj(TRoomReading& reading, std::string_view text)
{
    std::istringstream stream{std::string(text)};
    TLibraryReader libraries(reading);
    std::string warnings, errors;
    TRoomReading::TLoaded& loaded = reading.Loaded;
    bool read = tinyobj::LoadObj(&loaded.Attributes, &loaded.Shapes, &loaded.Materials, &warnings, &errors, &stream,
                                 &libraries, /*triangulate=*/false, /*default_vcols_fallback=*/false);
    if (!read || !errors.empty())
        FailOnLoaderError(reading, errors);
    CheckLoaderWarnings(reading, warnings);
}

// ---------------------------------------------------------------------------
// Faces: each is a lamp, a quad or triangles, in file order.

struct TFace {
    int Line = 0;
    std::vector<TVector3> Corners;
    std::vector<TTexCoord> Coords;  // one per corner where the face names vt lines, else none
    int Material = -1;              // -1: before any usemtl
};

float Clamped01(tinyobj::real_t value)
{
    if (!(value > 0))
        return 0;
    return value > 1 ? 1.0f : static_cast<float>(value);
}

TVector3 ClampedColour(const tinyobj::real_t (&colour)[3])
{
    return {Clamped01(colour[0]), Clamped01(colour[1]), Clamped01(colour[2])};
}

std::string ColourText(const tinyobj::real_t (&colour)[3])
{
    std::ostringstream text;
    text << colour[0] << ' ' << colour[1] << ' ' << colour[2];
    return text.str();
}

bool IsLampMaterial(const TRoomReading& reading, int material)
{
    if (material < 0)
        return false;
    const tinyobj::real_t* emission = reading.Loaded.Materials[material].emission;
    return emission[0] > 0 || emission[1] > 0 || emission[2] > 0;
}

void CheckMapOptions(const tinyobj::texture_option_t& options, const TMaterialOrigin& origin)
{
    bool moved = false;
    for (int i = 0; i < 3; ++i)
        moved = moved || options.origin_offset[i] != 0 || options.scale[i] != 1 || options.turbulence[i] != 0;
    if (moved || options.brightness != 0 || options.contrast != 1)
        Fail(origin.Library, origin.MapKdLine,
             "map_Kd's options -o, -s, -t and -mm are not supported: a picture is placed by its faces' texture "
             "coordinates (vt) alone; remove them");
}

// The picture of a material, checked to be a picture file of a kind the
// program reads that opens. A file named before under another spelling
// keeps its first one, so that it is read once.
std::string PictureOf(TRoomReading& reading, const tinyobj::material_t& material, const TMaterialOrigin& origin)
{
    const std::string& name = material.diffuse_texname;
    if (name.empty())
        Fail(origin.Library, origin.MapKdLine,
             "map_Kd names no picture: write its file name, as in 'map_Kd brick.bmp'");
    CheckMapOptions(material.diffuse_texopt, origin);
    if (ReadableKindOf(name) == TReadableKind::None)
        Fail(origin.Library, origin.MapKdLine,
             "the picture " + Quoted(name) + " is not a " + ReadableEndings() +
                 " file: save it as BMP, TGA, PNG or JPEG and name that file");
    std::string path = PathBeside(origin.Library, name);
    auto [known, added] = reading.FilesRead.PictureOfIdentity.emplace(reading.Source.Files->IdentityOf(path), path);
    if (!added)
        return known->second;
    try {
        reading.Source.Files->CheckReadable(path);
    } catch (const EInOutError& error) {
        Fail(origin.Library, origin.MapKdLine,
             "the picture " + Quoted(name) + " cannot be opened (" + path + ": " + error.what() +
                 "): put it beside the material library, or name it relative to the library's folder");
    }
    return path;
}

TSurfaceSource SurfaceOf(TRoomReading& reading, int materialId)
{
    if (materialId < 0) {
        TSurfaceSource white;
        white.File = "white.bmp";
        white.InSceneFolder = true;
        return white;
    }
    const tinyobj::material_t& material = reading.Loaded.Materials[materialId];
    const TMaterialOrigin& origin = reading.Loaded.Origins[materialId];
    if (origin.KdLine == 0 && origin.MapKdLine == 0 && origin.KeLine != 0)
        Fail(origin.Library, origin.KeLine,
             "Ke " + ColourText(material.emission) + " gives no light (a lamp needs a channel above 0), and the "
                 "material " + Quoted(material.name) + " has no Kd line to be a surface: give Ke a channel above 0 "
                 "for a lamp, as in 'Ke 1 1 1', or the surface a colour, as in 'Kd 0.8 0.8 0.8'");
    if (origin.KdLine == 0 && origin.MapKdLine == 0)
        Fail(origin.Library, origin.NameLine,
             "the material " + Quoted(material.name) +
                 " has no Kd line: give its surface colour, as in 'Kd 0.8 0.8 0.8', or a picture with map_Kd");
    TSurfaceSource source;
    // A picture without Kd shows as it is, as other viewers show it
    // (tinyobjloader would make its colour 0.6, or that of the material
    // before it).
    if (origin.KdLine != 0)
        source.Colour = ClampedColour(material.diffuse);
    if (origin.MapKdLine != 0) {
        source.File = PictureOf(reading, material, origin);
        source.NamedAt = origin.Library + ":" + std::to_string(origin.MapKdLine);
    }
    return source;
}

// Slots are numbered in order of first use; equal sources share one. The
// faces of a material that place its picture by texture coordinates have a
// slot of their own whose picture repeats.
int SlotOf(TRoomReading& reading, int materialId, bool repeat)
{
    auto known = reading.Surfaces.SlotOfMaterial.find({materialId, repeat});
    if (known != reading.Surfaces.SlotOfMaterial.end())
        return known->second;
    TSurfaceSource source = SurfaceOf(reading, materialId);
    // A surface of one colour looks the same repeated or not.
    repeat = repeat && !source.File.empty();
    source.Repeat = repeat;
    TRoomPlan& plan = reading.Plan;
    TSurfaceKey key{source.File, source.InSceneFolder, source.Colour.x, source.Colour.y, source.Colour.z, repeat};
    auto [slot, added] = reading.Surfaces.SlotOfSource.emplace(key, plan.SurfaceSlots);
    if (added) {
        plan.SurfaceLoads.push_back({plan.SurfaceSlots, source});
        ++plan.SurfaceSlots;
    }
    reading.Surfaces.SlotOfMaterial.emplace(std::pair{materialId, repeat}, slot->second);
    return slot->second;
}

void AddLamp(TRoomReading& reading, const TFace& face)
{
    if (reading.Plan.Lamps.size() >= size_t(MaxRoomLamps))
        Fail(reading.Source.ObjPath, face.Line,
             "a room holds at most " + std::to_string(MaxRoomLamps) +
                 " lamps and this is one more: join small lamps into larger ones");
    const std::string problem = PolygonProblem(face.Corners, false);
    if (!problem.empty())
        Fail(reading.Source.ObjPath, face.Line, problem);
    const tinyobj::real_t* emission = reading.Loaded.Materials[face.Material].emission;
    TLamp lamp;
    lamp.Corners = face.Corners;
    lamp.Colour = LampColour(emission[0], emission[1], emission[2]);
    reading.Plan.Lamps.push_back(std::move(lamp));
}

void CheckFaceRoom(const TRoomReading& reading, const TFace& face, size_t more)
{
    if (reading.Plan.Faces.size() + more > size_t(MaxRoomFaces))
        Fail(reading.Source.ObjPath, face.Line,
             "a room holds at most " + std::to_string(MaxRoomFaces) +
                 " faces (triangles and quads) and this face makes more: join small faces into larger ones");
}

// A flat convex quad stays whole; any other face becomes the triangles of
// SplitFace, each with its corners' places in the picture: the file's
// texture coordinates, or without them the quad's corner rule or the
// picture spanning the face's box in its plane (PlaneBoxCoords).
void AddSurfaceFace(TRoomReading& reading, const TFace& face)
{
    const TFaceSplit split = SplitFace(face.Corners);
    if (!split.Problem.empty())
        Fail(reading.Source.ObjPath, face.Line, split.Problem);
    const bool placed = !face.Coords.empty();
    TFacePlan plan;
    plan.Surface = SlotOf(reading, face.Material, placed);
    plan.Line = face.Line;
    if (split.IsQuad) {
        CheckFaceRoom(reading, face, 1);
        std::copy(face.Corners.begin(), face.Corners.end(), plan.Corners.begin());
        if (placed)
            std::copy(face.Coords.begin(), face.Coords.end(), plan.SurfaceCoords.begin());
        reading.Plan.Faces.push_back(plan);
        return;
    }
    CheckFaceRoom(reading, face, split.Triangles.size());
    const std::vector<TTexCoord> coords = placed ? face.Coords : PlaneBoxCoords(face.Corners);
    plan.CornerCount = 3;
    for (const auto& triangle : split.Triangles) {
        for (int k = 0; k < 3; ++k) {
            plan.Corners[k] = face.Corners[static_cast<size_t>(triangle[k])];
            plan.SurfaceCoords[k] = coords[static_cast<size_t>(triangle[k])];
        }
        plan.Corners[3] = {};
        plan.SurfaceCoords[3] = {};
        reading.Plan.Faces.push_back(plan);
    }
}

void AddFace(TRoomReading& reading, const TFace& face)
{
    if (IsLampMaterial(reading, face.Material))
        AddLamp(reading, face);
    else
        AddSurfaceFace(reading, face);
}

[[noreturn]] void FailInconsistent(const TRoomReading& reading)
{
    Fail(reading.Source.ObjPath, 0, "its lines and what tinyobjloader read from them do not match: is it an OBJ file?");
}

// The numbers tinyobjloader read for the v or vt lines, `perLine` a line:
// as many as the lines hold, each finite (text such as "0e500" passes the
// scan of the words but reads as infinite).
void CheckNumbersRead(const TRoomReading& reading, const std::vector<tinyobj::real_t>& numbers,
                      const std::vector<int>& lines, size_t perLine, const std::string& what, const char* example)
{
    if (numbers.size() != perLine * lines.size())
        FailInconsistent(reading);
    for (size_t i = 0; i < numbers.size(); ++i)
        if (!std::isfinite(numbers[i]))
            Fail(reading.Source.ObjPath, lines[i / perLine],
                 what + " " + std::to_string(i % perLine + 1) + " of this " +
                     (perLine == 3 ? "vertex" : "texture coordinate") +
                     " is not a finite number: write decimal numbers, as in '" + example + "'");
}

void CheckVertices(const TRoomReading& reading)
{
    const tinyobj::attrib_t& read = reading.Loaded.Attributes;
    CheckNumbersRead(reading, read.vertices, reading.Lines.Vertices, 3, "coordinate", "v 1.5 0 -2");
    CheckNumbersRead(reading, read.texcoords, reading.Lines.TexCoords, 2, "number", "vt 0.5 1");
}

// Where corner `corner` lies in its picture: u across, v up, as OBJ files
// and the program's texture coordinates both count them.
TTexCoord TexCoordOf(const TRoomReading& reading, const tinyobj::index_t& index, size_t corner, int line)
{
    const std::vector<tinyobj::real_t>& coordinates = reading.Loaded.Attributes.texcoords;
    size_t count = coordinates.size() / 2;
    if (index.texcoord_index < 0 || size_t(index.texcoord_index) >= count)
        Fail(reading.Source.ObjPath, line,
             "corner " + std::to_string(corner + 1) +
                 " of this face names a texture coordinate that does not exist: the file has " +
                 std::to_string(count) +
                 " texture coordinates (vt lines), numbered from 1, or back from -1 for the last one read");
    const tinyobj::real_t* t = &coordinates[2 * size_t(index.texcoord_index)];
    return {t[0], t[1]};
}

TVector3 CornerOf(const TRoomReading& reading, const tinyobj::index_t& index, size_t corner, int line)
{
    const std::vector<tinyobj::real_t>& coordinates = reading.Loaded.Attributes.vertices;
    size_t vertices = coordinates.size() / 3;
    if (index.vertex_index < 0 || size_t(index.vertex_index) >= vertices)
        Fail(reading.Source.ObjPath, line,
             "corner " + std::to_string(corner + 1) +
                 " of this face names a vertex that does not exist: the file has " + std::to_string(vertices) +
                 " vertices (v lines), numbered from 1, or back from -1 for the last one read");
    const tinyobj::real_t* v = &coordinates[3 * size_t(index.vertex_index)];
    return {v[0], v[1], v[2]};
}

void AddFaces(TRoomReading& reading)
{
    const TObjLines& lines = reading.Lines;
    size_t face = 0;
    for (const tinyobj::shape_t& shape : reading.Loaded.Shapes) {
        const tinyobj::mesh_t& mesh = shape.mesh;
        size_t first = 0;
        for (size_t f = 0; f < mesh.num_face_vertices.size(); ++f, ++face) {
            size_t corners = mesh.num_face_vertices[f];
            int material = f < mesh.material_ids.size() ? mesh.material_ids[f] : -1;
            if (face >= lines.Faces.size() || lines.Faces[face].Corners != corners ||
                first + corners > mesh.indices.size() || material >= int(reading.Loaded.Materials.size()) ||
                reading.Loaded.Materials.size() != reading.Loaded.Origins.size())
                FailInconsistent(reading);
            TFace one{lines.Faces[face].Line, {}, {}, std::max(material, -1)};
            for (size_t k = 0; k < corners; ++k) {
                one.Corners.push_back(CornerOf(reading, mesh.indices[first + k], k, one.Line));
                if (lines.Faces[face].HasTexCoords)
                    one.Coords.push_back(TexCoordOf(reading, mesh.indices[first + k], k, one.Line));
            }
            AddFace(reading, one);
            first += corners;
        }
    }
    if (face != lines.Faces.size())
        FailInconsistent(reading);
}

void CheckRoomComplete(const TRoomReading& reading)
{
    if (reading.Plan.Faces.empty())
        Fail(reading.Source.ObjPath, 0,
             "this room has no faces to light: give it faces of 3 or more corners (floor, walls, ceiling) with "
             "materials that have no Ke");
    if (reading.Plan.Lamps.empty())
        Fail(reading.Source.ObjPath, 0,
             "this room has no lamp: give at least one face a material with an emission, as in 'Ke 1 1 1'");
}

EInOutError NotFound(const std::string& path) { return EInOutError::FromErrno(ENOENT, path); }

// A file's device and inode; its path where it cannot be looked at (its
// reading will say why).
std::string DiskIdentity(const std::string& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return "path " + path;
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

EInOutError TooLarge(const std::string& path, const std::string& size, int64_t largest)
{
    return EInOutError("File too large (" + size + " MB; the program reads at most " +
                           std::to_string(largest >> 20) + " MB)",
                       path, EFBIG);
}

}  // namespace

std::string ReadWholeFile(TFile& file, const std::string& path, int64_t largestBytes)
{
    if (file.IsRegular()) {
        int64_t size = file.Size();
        if (size > largestBytes)
            throw TooLarge(path, std::to_string(size >> 20), largestBytes);
        std::string text(static_cast<size_t>(size), '\0');
        file.ReadExact(text.data(), text.size());
        return text;
    }
    std::string text;
    char chunk[1 << 16];
    for (size_t n = sizeof chunk; n == sizeof chunk;) {
        n = file.Read(chunk, sizeof chunk);
        text.append(chunk, n);
        if (text.size() > size_t(largestBytes))
            throw TooLarge(path, "more than " + std::to_string(largestBytes >> 20), largestBytes);
    }
    return text;
}

TRoomFileAccess DiskFileAccess(int64_t largestBytes)
{
    // Files a room file names: regular files only, so that a FIFO cannot
    // hold the reading up.
    return {[largestBytes](const std::string& path) {
                TFile file = TFile::OpenRead(path);
                return ReadWholeFile(file, path, largestBytes);
            },
            [](const std::string& path) { TFile::OpenRead(path); }, DiskIdentity};
}

TRoomFileAccess MemoryFileAccess(std::map<std::string, std::string> files)
{
    auto held = std::make_shared<const std::map<std::string, std::string>>(std::move(files));
    return {[held](const std::string& path) {
                auto file = held->find(path);
                if (file == held->end())
                    throw NotFound(path);
                return file->second;
            },
            [held](const std::string& path) {
                if (!held->count(path))
                    throw NotFound(path);
            },
            [](const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }};
}

TRoomPlan ParseRoom(const std::string& objText, const std::string& objPath, const TRoomFileAccess& files)
{
    TRoomReading reading;
    reading.Source = {objPath, &files};
    reading.Plan.File = objPath;
    std::string_view text = WithoutByteOrderMark(objText);

    // Check the text and note the lines of its vertices, faces and materials.
    ScanObjLines(reading, text);
    CheckFaceNumbers(reading);
    // Let tinyobjloader read it and the material libraries it names.
    LoadWithTinyObj(reading, WithoutFaceComments(text, reading.Lines));
    CheckVertices(reading);
    // Every face becomes a lamp, a quad or triangles, in file order.
    AddFaces(reading);
    CheckRoomComplete(reading);
    return std::move(reading.Plan);
}

TRoomPlan ReadRoomFile(const std::string& objPath)
{
    std::string text;
    try {
        // The room file itself may be a pipe.
        TFile file = TFile::OpenStream(objPath);
        text = ReadWholeFile(file, objPath, LargestRoomFileBytes);
    } catch (const EInOutError& error) {
        Fail(objPath, 0, std::string("cannot read the room file: ") + error.what());
    }
    return ParseRoom(text, objPath, DiskFileAccess());
}
