/*
 * Turns a glTF 2.0 file (JSON or .glb) into a TRoomPlan of faces, surface slots and lamps.
 * ParseGltfRoom runs fixed steps over one TGltfReading. First, tinygltf loads the model through
 * callbacks that read files via TRoomFileAccess and keep pictures undecoded. Then the asset is
 * checked and the chosen scene's node tree is walked with accumulated transforms. Each triangle
 * primitive's material decides whether its triangles become lamp outlines or faces gathered into
 * quads, and equal sources share a slot. Refusals throw ERoomFileError with a JSON path; lesser
 * matters become notices, told once per kind at the end.
 */
#include "scene/gltf_room.h"

#include "image/image_file.h"
#include "image/jpeg.h"
#include "image/png.h"
#include "scene/face_split.h"
#include "scene/gltf_accessors.h"
#include "scene/triangle_groups.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>

namespace {

// A .glb holds its buffers and pictures: larger files than an OBJ's.
constexpr int64_t LargestGltfBytes = 512 << 20;
// Triangles looked at in all, of no area or not: a file that names more
// (a mesh placed by a million nodes, an accessor of zeros of any count) is
// refused before it is walked.
constexpr size_t MostTriangles = 4 * size_t(MaxRoomFaces);
// Extensions the reader follows; a file that requires another is refused.
const std::set<std::string> ReadExtensions = {"KHR_materials_emissive_strength", "KHR_texture_transform",
                                              "KHR_materials_unlit", "KHR_mesh_quantization"};

// A transform of points, column-major as glTF stores it: element (row,
// column) at [column * 4 + row].
using TMatrix = std::array<double, 16>;
// Column-major identity: roots start from it, and a node with no transform of its own keeps it.
constexpr TMatrix Identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Where one of the file's pictures is: a file beside it, or bytes it holds.
struct TPicture {
    // A picture file's path in the spelling first used to read it (FilesRead.LastRead); empty for
    // an embedded picture.
    std::string Path;
    // An embedded picture's bytes, shared with every surface source that uses it; null for a
    // picture file.
    std::shared_ptr<const std::vector<uint8_t>> Bytes;
};

// A surface slot's source: picture file, picture bytes, colour, repeat.
using TSurfaceKey = std::tuple<std::string, const void*, float, float, float, bool>;

// Everything one reading works on, by concern; every step takes it whole.
struct TGltfReading {
    struct TSource {
        std::string Path;  // the glTF file, for messages
        // Passed to tinygltf as the folder that the uris the file names are joined to; empty for a
        // path with no slash (FolderOf).
        std::string Folder;
        // Points at the access that ParseGltfRoom was given, which lives for the whole reading.
        const TRoomFileAccess* Files = nullptr;
    } Source;
    tinygltf::Model Model;
    struct TFilesRead {  // buffers and pictures tinygltf asked for
        // By identity (scene/room_file.h): the path first read, the bytes.
        std::map<std::string, std::pair<std::string, std::string>> OfIdentity;
        std::string LastRead;  // the first spelling of the last file read
        // FailOnLoaderError takes the last entry as a failed buffer; CheckPicturesRead takes the
        // first as the reason for a picture that was not kept.
        std::vector<std::pair<std::string, std::string>> Failed;  // path, why, in order
    } FilesRead;
    // Told before tinygltf's own message, which is less precise about what went wrong.
    std::string PictureProblem;         // what the picture callback refused
    // Filled while tinygltf loads; an image still missing here afterwards is refused by
    // CheckPicturesRead.
    std::map<int, TPicture> Pictures;   // by image
    // Gives each distinct picture, colour and repeat one slot number, so faces that share a source
    // share a slot (SlotOf).
    std::map<TSurfaceKey, int> SlotOfSource;
    // One notice a kind: its text and where it applies, in first-seen order.
    std::vector<std::pair<std::string, std::vector<std::string>>> Notices;
    // A running total over all primitives, checked against MostTriangles before each primitive's
    // triangles are read.
    size_t TrianglesSeen = 0;
    // The result, moved out at the end; faces, slots and lamps are appended in the order the nodes
    // are visited.
    TRoomPlan Plan;
};

// Every refusal ends here; `where` is a JSON path such as "meshes[2].primitives[0].indices", put
// before the problem as "where: problem", or left out when empty.
[[noreturn]] void Fail(const TGltfReading& reading, const std::string& where, const std::string& problem)
{
    throw ERoomFileError(reading.Source.Path, 0, where.empty() ? problem : where + ": " + problem);
}

// Notices are grouped by their exact text: a second notice with the same text only adds its place,
// once. Two mirroring samplers thus give one notice naming samplers[0] and samplers[1].
void Note(TGltfReading& reading, const std::string& what, const std::string& where)
{
    for (auto& [text, places] : reading.Notices)
        if (text == what) {
            if (std::find(places.begin(), places.end(), where) == places.end())
                places.push_back(where);
            return;
        }
    reading.Notices.push_back({what, {where}});
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Builds a JSON path step: Index("nodes", 3) gives "nodes[3]".
std::string Index(const char* array, size_t i) { return std::string(array) + "[" + std::to_string(i) + "]"; }

// "rooms/hall.gltf" gives "rooms", "/hall.gltf" gives "/", and "hall.gltf" gives an empty folder.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : slash == 0 ? "/" : path.substr(0, slash);
}

// ---------------------------------------------------------------------------
// The container: a .glb's chunks checked before tinygltf sees them (it
// would read past a BIN chunk that claims more bytes than the file holds).

constexpr uint32_t JsonChunk = 0x4E4F534A;  // "JSON"
// Both are compared with the Le32 of a chunk's type field, so the four characters read as a
// little-endian word.
constexpr uint32_t BinChunk = 0x004E4942;   // "BIN\0"

// Copies four bytes in the host's order, taken as the .glb's little-endian words; callers make
// sure that the bytes reach at + 4.
uint32_t Le32(const std::string& bytes, size_t at)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// A .glb begins with the four characters glTF; anything else goes to tinygltf's JSON reader.
bool IsBinary(const std::string& bytes) { return bytes.size() >= 4 && bytes.compare(0, 4, "glTF") == 0; }

// The bytes of the .glb that tinygltf reads: up to the length its header
// gives, each chunk checked to lie in it.
size_t CheckedGlbLength(const TGltfReading& reading, const std::string& bytes)
{
    const std::string rule = ": a .glb holds a 12-byte header, then a JSON chunk and maybe a BIN chunk, each an 8-byte "
                             "header and its bytes";
    // 20 bytes hold the 12-byte header and the JSON chunk's 8-byte header, all of which are read
    // below.
    if (bytes.size() < 20)
        Fail(reading, "", "the file is cut short (" + std::to_string(bytes.size()) + " bytes)" + rule);
    // The header holds the magic, then the version at byte 4, then the total length at byte 8.
    const uint32_t version = Le32(bytes, 4), length = Le32(bytes, 8);
    if (version != 2)
        Fail(reading, "", "this is a .glb of version " + std::to_string(version) + ": the program reads glTF 2.0");
    if (length > bytes.size())
        Fail(reading, "", "its header says it holds " + std::to_string(length) + " bytes, but the file holds " +
                              std::to_string(bytes.size()) + rule);
    // Widened to 64 bits, so 20 + jsonLength cannot wrap when a chunk claims close to 4 GiB.
    const uint64_t jsonLength = Le32(bytes, 12);
    if (Le32(bytes, 16) != JsonChunk || 20 + jsonLength > length)
        Fail(reading, "", "its first chunk is not a JSON chunk within the file" + rule);
    const uint64_t binStart = 20 + jsonLength;
    // The BIN chunk is optional and is checked only when its 8-byte header fits after the JSON
    // chunk. With length 100 and jsonLength 60, the header sits at byte 80 and may claim at most
    // 12 bytes.
    if (binStart + 8 <= length) {
        const uint64_t binLength = Le32(bytes, size_t(binStart));
        if (Le32(bytes, size_t(binStart) + 4) != BinChunk || binStart + 8 + binLength > length)
            Fail(reading, "", "its second chunk is not a BIN chunk within the file (it claims " +
                                  std::to_string(binLength) + " bytes from byte " + std::to_string(binStart + 8) +
                                  " of " + std::to_string(length) + ")" + rule);
    }
    // Only this many bytes are handed on, so any bytes after the length the header gives are never
    // seen by tinygltf.
    return length;
}

// ---------------------------------------------------------------------------
// tinygltf reads the buffers and pictures a file names through these: each
// file once whatever its spelling, a failure noted to be told with its
// JSON path.

bool AnyFileExists(const std::string&, void*)
{
    return true;  // the reading says what is missing, with the file system's words
}

// Paths are not expanded: the path tinygltf builds goes to TRoomFileAccess as it stands.
std::string AsItStands(const std::string& path, void*) { return path; }

// Files are cached by IdentityOf, so one file named under two spellings is read once. LastRead
// always gives the first spelling, and KeepPicture relies on it naming the file just read.
bool ReadThroughAccess(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user)
{
    TGltfReading& reading = *static_cast<TGltfReading*>(user);
    TGltfReading::TFilesRead& read = reading.FilesRead;
    try {
        const std::string identity = reading.Source.Files->IdentityOf(path);
        auto known = read.OfIdentity.find(identity);
        if (known == read.OfIdentity.end())
            known = read.OfIdentity.emplace(identity, std::pair{path, reading.Source.Files->ReadText(path)}).first;
        const std::string& bytes = known->second.second;
        out->assign(bytes.begin(), bytes.end());
        // Set on each call, whether the file was cached or read now.
        read.LastRead = known->second.first;
        return true;
    } catch (const EInOutError& error) {
        // The failure is kept to be told later with its JSON path; `err` carries the same text
        // back to tinygltf.
        read.Failed.push_back({path, error.what()});
        *err = error.what();
        return false;
    }
}

// A reading never writes; returning false refuses any write tinygltf might attempt.
bool WriteNothing(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

bool IsPictureBytes(const std::vector<uint8_t>& bytes)
{
    return IsPNGSignature(bytes.data(), bytes.size()) || IsJPEGSignature(bytes.data(), bytes.size());
}

// tinygltf hands every picture it finds to this instead of decoding it:
// an embedded one's bytes are kept, a picture file is named by its path.
bool KeepPicture(tinygltf::Image* image, const int index, std::string*, std::string*, int, int,
                 const unsigned char* bytes, int size, void* user)
{
    TGltfReading& reading = *static_cast<TGltfReading*>(user);
    const std::string where = Index("images", size_t(index));
    // A picture in a buffer view falls through after this check, and its bytes are kept like an
    // embedded picture's.
    if (image->bufferView >= 0) {
        // tinygltf hands the view's bytes on without checking that they lie
        // in the buffer: checked here before they are read.
        const tinygltf::BufferView& view = reading.Model.bufferViews[size_t(image->bufferView)];
        const size_t buffer = reading.Model.buffers[size_t(view.buffer)].data.size();
        // byteOffset is compared first, so the subtraction cannot wrap.
        if (view.byteOffset > buffer || view.byteLength > buffer - view.byteOffset) {
            reading.PictureProblem = where + ": bufferView " + std::to_string(image->bufferView) +
                                     " reaches past the end of buffer " + std::to_string(view.buffer);
            return false;
        }
    } else if (!image->uri.empty()) {
        // A picture file: tinygltf has just read it through ReadThroughAccess, so LastRead holds
        // its path. Its kind is judged by ReadableKindOf on that path, not by its bytes.
        reading.Pictures[index] = {reading.FilesRead.LastRead, nullptr};
        const TReadableKind kind = ReadableKindOf(reading.FilesRead.LastRead);
        if (kind != TReadableKind::PNG && kind != TReadableKind::JPEG) {
            reading.PictureProblem = where + ".uri: the picture " + Quoted(image->uri) +
                                     " is not a .png, .jpg or .jpeg file: glTF pictures are PNG or JPEG";
            return false;
        }
        return true;
    }
    // Data-uri pictures and pictures from checked buffer views end here; a negative size is taken
    // as no bytes.
    auto held = std::make_shared<std::vector<uint8_t>>(bytes, bytes + std::max(size, 0));
    // The bytes are judged by their PNG or JPEG signature; the mimeType is only quoted in the
    // message.
    if (!IsPictureBytes(*held)) {
        reading.PictureProblem = where + ": its bytes are not a PNG or JPEG picture" +
                                 (image->mimeType.empty() ? "" : " (it says " + image->mimeType + ")");
        return false;
    }
    reading.Pictures[index] = {"", std::move(held)};
    return true;
}

// Without a newline, find gives npos and substr takes the whole text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// tinygltf checks that each primitive's indices name an accessor with a
// buffer view, after reading the meshes, but names no primitive: the first
// that fails the check is found here.
void FailOnIndices(const TGltfReading& reading)
{
    const tinygltf::Model& model = reading.Model;
    for (size_t m = 0; m < model.meshes.size(); ++m)
        for (size_t p = 0; p < model.meshes[m].primitives.size(); ++p) {
            const int indices = model.meshes[m].primitives[p].indices;
            const std::string where = Index("meshes", m) + "." + Index("primitives", p) + ".indices";
            // Without indices the vertices are taken in order, so there is nothing to check.
            if (indices < 0)
                continue;
            if (size_t(indices) >= model.accessors.size())
                Fail(reading, where,
                     "accessor " + std::to_string(indices) + " does not exist (the file has " +
                         std::to_string(model.accessors.size()) + ")");
            // An accessor without a buffer view would read as zeros, which tinygltf refuses for
            // indices.
            const int view = model.accessors[size_t(indices)].bufferView;
            if (view < 0 || size_t(view) >= model.bufferViews.size())
                Fail(reading, where,
                     "accessor " + std::to_string(indices) + " names no bufferView of the file's " +
                         std::to_string(model.bufferViews.size()) + ": indices need their bytes");
        }
}

// What stopped tinygltf, with the JSON path where the file tells it.
[[noreturn]] void FailOnLoaderError(const TGltfReading& reading, const std::string& errors)
{
    // A picture that KeepPicture refused also stops tinygltf; its own message is more exact, so it
    // is told first.
    if (!reading.PictureProblem.empty())
        Fail(reading, "", reading.PictureProblem);
    // Buffers are read in order, and tinygltf stops at the first it cannot
    // use: the next one past those read.
    const std::string buffer = Index("buffers", reading.Model.buffers.size());
    // A read error with a recorded failure: the last failure is the buffer file tinygltf could not
    // read.
    if (errors.find("File read error") != std::string::npos && !reading.FilesRead.Failed.empty()) {
        const auto& [path, why] = reading.FilesRead.Failed.back();
        Fail(reading, buffer + ".uri",
             "the buffer file cannot be read (" + path + ": " + why + "): put it beside " + reading.Source.Path +
                 ", named as its uri says");
    }
    // Index problems: FailOnIndices names the primitive; if it finds none, the checks below still
    // run.
    if (errors.find("primitive indices accessor out of bounds") != std::string::npos ||
        errors.find("] invalid bufferView") != std::string::npos)
        FailOnIndices(reading);
    // These phrases of tinygltf's messages point at a buffer, so the message is placed at that
    // buffer's path.
    for (const char* bufferError : {"File size mismatch", "Failed to decode 'uri'", "Invalid `byteLength'",
                                    "'uri' is missing", "Invalid binary data in `Buffer'", "File not found"})
        if (errors.find(bufferError) != std::string::npos)
            Fail(reading, buffer, "tinygltf cannot read it: " + FirstLine(errors));
    // Any other error is told as tinygltf's first line, for the file as a whole.
    Fail(reading, "", "tinygltf cannot read this file: " + FirstLine(errors));
}

void LoadWithTinyGltf(TGltfReading& reading, const std::string& bytes)
{
    tinygltf::TinyGLTF loader;
    // Every callback gets &reading as its user pointer, so all they record goes into this reading.
    loader.SetFsCallbacks({AnyFileExists, AsItStands, ReadThroughAccess, WriteNothing, &reading});
    loader.SetImageLoader(KeepPicture, &reading);
    std::string errors, warnings;
    bool read = false;
    try {
        if (IsBinary(bytes)) {
            // The .glb is checked before tinygltf sees it, and only the length its header gives is
            // passed on.
            const size_t length = CheckedGlbLength(reading, bytes);
            read = loader.LoadBinaryFromMemory(&reading.Model, &errors, &warnings,
                                               reinterpret_cast<const unsigned char*>(bytes.data()),
                                               static_cast<unsigned>(length), reading.Source.Folder);
        } else {
            read = loader.LoadASCIIFromString(&reading.Model, &errors, &warnings, bytes.data(),
                                              static_cast<unsigned>(bytes.size()), reading.Source.Folder);
        }
    } catch (const std::exception& error) {
        // tinygltf lets a few of its own faults out as exceptions (a .glb
        // buffer of no bytes).
        errors = error.what();
    }
    // Error text fails the load even when tinygltf reports success; warnings are never told.
    if (!read || !errors.empty())
        FailOnLoaderError(reading, errors.empty() ? std::string("no reason given") : errors);
}

// Every picture file named has been read: the ones that were not are named
// with the reason, in the order tinygltf tried them.
void CheckPicturesRead(const TGltfReading& reading)
{
    size_t failed = 0;
    for (size_t i = 0; i < reading.Model.images.size(); ++i) {
        const tinygltf::Image& image = reading.Model.images[i];
        // Kept pictures were read; only the first image not kept is told, since Fail throws.
        if (reading.Pictures.count(int(i)))
            continue;
        std::string why = "it could not be read";
        // The first recorded failure gives the reason; when there is none, a plain reason is used.
        if (failed < reading.FilesRead.Failed.size()) {
            const auto& [path, reason] = reading.FilesRead.Failed[failed++];
            why = "it cannot be read (" + path + ": " + reason + ")";
        }
        Fail(reading, Index("images", i) + ".uri",
             "the picture " + Quoted(image.uri) + " is named, but " + why + ": put it beside " + reading.Source.Path +
                 ", named as its uri says");
    }
}

// ---------------------------------------------------------------------------
// The file as a whole

void CheckAsset(TGltfReading& reading)
{
    const tinygltf::Model& model = reading.Model;
    // Any version that starts with "2." passes, such as "2.0" or "2.1"; "1.0" and an empty version
    // are refused.
    if (model.asset.version.rfind("2.", 0) != 0)
        Fail(reading, "asset.version",
             Quoted(model.asset.version) + ": the program reads glTF 2.0 (version \"2.0\")");
    // An extension the reader does not follow is refused when it is required, and only noted when
    // it is merely used.
    for (const std::string& extension : model.extensionsRequired)
        if (!ReadExtensions.count(extension))
            Fail(reading, "extensionsRequired",
                 "the file needs the extension " + extension + ", which the program does not read; export the room "
                 "without it");
    for (const std::string& extension : model.extensionsUsed)
        if (!ReadExtensions.count(extension))
            Note(reading, "extensions the program does not read are passed over", extension);
    for (size_t i = 0; i < model.skins.size(); ++i)
        Note(reading, "skins are not used: meshes are placed as their nodes say, unposed", Index("skins", i));
    for (size_t i = 0; i < model.animations.size(); ++i)
        Note(reading, "animations are not played: the room is lit as it stands", Index("animations", i));
    for (size_t i = 0; i < model.lights.size(); ++i)
        Note(reading, "lights (KHR_lights_punctual) do not light the room: give a lamp's faces an emissive material",
             Index("lights", i));
}

// The default scene, or scene 0 where the file names none.
const tinygltf::Scene& ChosenScene(const TGltfReading& reading)
{
    const tinygltf::Model& model = reading.Model;
    if (model.scenes.empty())
        Fail(reading, "scenes", "the file has no scene: export the room as a scene of nodes with meshes");
    // A defaultScene that is out of range is refused below rather than replaced by scene 0.
    const int chosen = model.defaultScene >= 0 ? model.defaultScene : 0;
    if (size_t(chosen) >= model.scenes.size())
        Fail(reading, "scene",
             "scene " + std::to_string(chosen) + " does not exist (the file has " +
                 std::to_string(model.scenes.size()) + ")");
    return model.scenes[size_t(chosen)];
}

// ---------------------------------------------------------------------------
// Node transforms

TMatrix Multiplied(const TMatrix& a, const TMatrix& b)
{
    // The column-major product a·b: applying it to a point applies b first, then a.
    TMatrix product{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                product[column * 4 + row] += a[k * 4 + row] * b[column * 4 + k];
    return product;
}

void CheckNumbers(const TGltfReading& reading, const std::vector<double>& numbers, size_t count,
                  const std::string& where)
{
    if (numbers.size() != count)
        Fail(reading, where, "holds " + std::to_string(numbers.size()) + " numbers, where " + std::to_string(count) +
                                 " are needed");
    for (double n : numbers)
        if (!std::isfinite(n))
            Fail(reading, where, "holds a number that is not finite");
}

// A node's own transform: its matrix, or translation * rotation * scale.
TMatrix LocalTransform(const TGltfReading& reading, const tinygltf::Node& node, const std::string& where)
{
    // A matrix replaces translation, rotation and scale entirely; the sixteen numbers are copied
    // in column-major order.
    if (!node.matrix.empty()) {
        CheckNumbers(reading, node.matrix, 16, where + ".matrix");
        TMatrix m;
        std::copy(node.matrix.begin(), node.matrix.end(), m.begin());
        return m;
    }
    // Built as T·R·S by multiplying on the left, so a point is scaled first, then turned, then
    // moved.
    TMatrix m = Identity;
    if (!node.scale.empty()) {
        CheckNumbers(reading, node.scale, 3, where + ".scale");
        TMatrix scale = Identity;
        scale[0] = node.scale[0], scale[5] = node.scale[1], scale[10] = node.scale[2];
        m = scale;
    }
    if (!node.rotation.empty()) {
        CheckNumbers(reading, node.rotation, 4, where + ".rotation");
        double x = node.rotation[0], y = node.rotation[1], z = node.rotation[2], w = node.rotation[3];
        // The quaternion is normalized, so one slightly off unit length still gives a pure
        // rotation: [0, 0, 0, 2] becomes [0, 0, 0, 1], no turn.
        const double length = std::sqrt(x * x + y * y + z * z + w * w);
        if (!(length > 0))
            Fail(reading, where + ".rotation", "a rotation of no length: give a unit quaternion, as in [0, 0, 0, 1]");
        x /= length, y /= length, z /= length, w /= length;
        // Written column by column. For a quarter turn about z (z = w = √½), the first column is
        // (0, 1, 0), so the x axis goes to y.
        const TMatrix rotation = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),     0,
                                  2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),     0,
                                  2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y), 0,
                                  0,                       0,                       0,                       1};
        m = Multiplied(rotation, m);
    }
    if (!node.translation.empty()) {
        CheckNumbers(reading, node.translation, 3, where + ".translation");
        // The translation fills the fourth column, elements 12 to 14.
        TMatrix translation = Identity;
        translation[12] = node.translation[0], translation[13] = node.translation[1],
        translation[14] = node.translation[2];
        m = Multiplied(translation, m);
    }
    return m;
}

// The determinant of the upper-left 3×3 part. It is negative when the transform mirrors, which
// reverses the winding of the triangles (AddPrimitive).
double Determinant3(const TMatrix& m)
{
    return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
           m[8] * (m[1] * m[6] - m[5] * m[2]);
}

// ---------------------------------------------------------------------------
// Materials

struct TMaterialLook {
    // A lamp's triangles become lamp outlines, not faces, and its Surface and TexCoordSet are then
    // not used.
    bool IsLamp = false;
    TVector3 Emission;         // a lamp's colour
    TSurfaceSource Surface;    // a surface's picture and colour (Repeat from its sampler)
    int TexCoordSet = -1;      // the TEXCOORD set its picture is placed by; -1: no picture
    // KHR_texture_transform: u' = a u + b v + c, v' = d u + e v + f.
    std::array<double, 6> Transform = {1, 0, 0, 0, 1, 0};
};

// Falls back when the value is not an object, lacks the key, or holds no number there, so a
// malformed extension reads as its defaults.
double NumberOr(const tinygltf::Value& object, const char* key, double otherwise)
{
    if (!object.IsObject() || !object.Has(key) || !object.Get(key).IsNumber())
        return otherwise;
    return object.Get(key).GetNumberAsDouble();
}

// Each half falls back on its own: [2, "x"] gives {2, otherwise[1]}, and an array that is not of
// length 2 gives `otherwise` whole.
std::array<double, 2> PairOr(const tinygltf::Value& object, const char* key, std::array<double, 2> otherwise)
{
    if (!object.IsObject() || !object.Has(key) || !object.Get(key).IsArray() || object.Get(key).ArrayLen() != 2)
        return otherwise;
    const tinygltf::Value& pair = object.Get(key);
    return {pair.Get(0).IsNumber() ? pair.Get(0).GetNumberAsDouble() : otherwise[0],
            pair.Get(1).IsNumber() ? pair.Get(1).GetNumberAsDouble() : otherwise[1]};
}

// KHR_texture_transform of a texture: offset, rotation, scale (in that
// order applied last to first), and maybe another TEXCOORD set.
void ReadTextureTransform(const TGltfReading& reading, const tinygltf::TextureInfo& info, const std::string& where,
                          TMaterialLook& look)
{
    auto found = info.extensions.find("KHR_texture_transform");
    if (found == info.extensions.end())
        return;
    const tinygltf::Value& transform = found->second;
    // The defaults leave the coordinates unchanged.
    const std::array<double, 2> offset = PairOr(transform, "offset", {0, 0});
    const std::array<double, 2> scale = PairOr(transform, "scale", {1, 1});
    const double rotation = NumberOr(transform, "rotation", 0);
    for (double n : {offset[0], offset[1], scale[0], scale[1], rotation})
        if (!std::isfinite(n))
            Fail(reading, where + ".extensions.KHR_texture_transform", "holds a number that is not finite");
    // Scale, then rotation, then offset, folded into six coefficients: rotation 0, scale {2, 1}
    // and offset {0.5, 0} give u' = 2u + 0.5 and v' = v.
    const double c = std::cos(rotation), s = std::sin(rotation);
    look.Transform = {c * scale[0], s * scale[1], offset[0], -s * scale[0], c * scale[1], offset[1]};
    // A texCoord here overrides the one in the texture info; without it, the set already read
    // stays.
    const double set = NumberOr(transform, "texCoord", look.TexCoordSet);
    // Only whole numbers from 0 to 99 pass, and NaN fails too, so the cast below is exact: 2
    // passes, while 1.5 and -1 do not.
    if (!(set >= 0 && set <= 99) || set != std::floor(set))
        Fail(reading, where + ".extensions.KHR_texture_transform.texCoord",
             "not the number of a TEXCOORD set (0, 1, ...)");
    look.TexCoordSet = static_cast<int>(set);
}

// Whether a sampler repeats the picture beyond 0..1 (the program repeats
// both ways or neither).
bool Repeats(TGltfReading& reading, const tinygltf::Texture& texture, size_t index)
{
    // A texture without a sampler is not noted.
    if (texture.sampler < 0)
        return true;  // glTF's default sampler repeats
    if (size_t(texture.sampler) >= reading.Model.samplers.size())
        Fail(reading, Index("textures", index) + ".sampler",
             "sampler " + std::to_string(texture.sampler) + " does not exist (the file has " +
                 std::to_string(reading.Model.samplers.size()) + ")");
    const tinygltf::Sampler& sampler = reading.Model.samplers[size_t(texture.sampler)];
    const std::string where = Index("samplers", size_t(texture.sampler));
    // Anything but CLAMP_TO_EDGE counts as repeating, mirrored repeats included.
    const bool s = sampler.wrapS != TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
    const bool t = sampler.wrapT != TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
    const int mirrored = TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT;
    if (sampler.wrapS == mirrored || sampler.wrapT == mirrored)
        Note(reading, "mirrored repeats are drawn as plain repeats", where);
    if (s != t)
        Note(reading, "a picture that repeats one way and not the other repeats both ways", where);
    // Repeats when either axis does: clamped one way and repeated the other gives true, as the
    // notice above says.
    return s || t;
}

// The picture of texture `index`, named by where the material uses it.
TSurfaceSource PictureOf(TGltfReading& reading, int index, const std::string& where)
{
    const tinygltf::Model& model = reading.Model;
    if (index < 0 || size_t(index) >= model.textures.size())
        Fail(reading, where + ".index",
             "texture " + std::to_string(index) + " does not exist (the file has " +
                 std::to_string(model.textures.size()) + ")");
    const tinygltf::Texture& texture = model.textures[size_t(index)];
    if (texture.source < 0 || size_t(texture.source) >= model.images.size())
        Fail(reading, Index("textures", size_t(index)) + ".source",
             "the texture has no picture of glTF's own (PNG or JPEG) among the file's " +
                 std::to_string(model.images.size()) + " images; export its picture as PNG or JPEG");
    // CheckPicturesRead has found every image kept by now, so at() finds the texture's source.
    const TPicture& picture = reading.Pictures.at(texture.source);
    TSurfaceSource source;
    // An embedded picture is named by its image path for messages, and NamedAt names the glTF file
    // it came from.
    if (picture.Bytes) {
        source.Bytes = picture.Bytes;
        source.File = Index("images", size_t(texture.source)) + " (embedded)";
        source.NamedAt = reading.Source.Path;
    } else {
        source.File = picture.Path;
        source.NamedAt = reading.Source.Path + ": " + Index("images", size_t(texture.source)) + ".uri";
    }
    source.Repeat = Repeats(reading, texture, size_t(index));
    return source;
}

// Textures the program does not draw with, named in one notice.
void NoteUnusedTextures(TGltfReading& reading, const tinygltf::Material& material, const std::string& where)
{
    if (material.normalTexture.index >= 0 || material.occlusionTexture.index >= 0 ||
        material.pbrMetallicRoughness.metallicRoughnessTexture.index >= 0)
        Note(reading, "normal, occlusion and metal-roughness textures are not used: a surface is its base colour",
             where);
    if (material.alphaMode != "OPAQUE")
        Note(reading, "transparency is not used: every surface is opaque", where);
    if (material.doubleSided)
        Note(reading,
             "double-sided materials are lit and drawn from the front only, the side their triangles run "
             "counter-clockwise",
             where);
}

TMaterialLook LookOf(TGltfReading& reading, int index, const std::string& where)
{
    TMaterialLook look;
    // Other looks are drawn from the material below; each material problem is placed under the
    // material's own path.
    if (index < 0)
        return look;  // glTF's default material: white, no picture
    const tinygltf::Model& model = reading.Model;
    if (size_t(index) >= model.materials.size())
        Fail(reading, where,
             "material " + std::to_string(index) + " does not exist (the file has " +
                 std::to_string(model.materials.size()) + ")");
    const tinygltf::Material& material = model.materials[size_t(index)];
    const std::string path = Index("materials", size_t(index));
    NoteUnusedTextures(reading, material, path);

    // Emission: a lamp where it is of one colour and not black.
    std::vector<double> emission = material.emissiveFactor;
    // An absent emissiveFactor is black, so the material is a lamp only when it gives one above 0.
    if (emission.empty())
        emission = {0, 0, 0};
    CheckNumbers(reading, emission, 3, path + ".emissiveFactor");
    auto strength = material.extensions.find("KHR_materials_emissive_strength");
    // emissiveStrength multiplies the factor, and without the extension it is 1.
    const double times = strength == material.extensions.end()
                             ? 1
                             : NumberOr(strength->second, "emissiveStrength", 1);
    if (!std::isfinite(times) || times < 0)
        Fail(reading, path + ".extensions.KHR_materials_emissive_strength.emissiveStrength",
             "not a finite number of at least 0");
    // Glowing needs a positive strength and some channel above 0: a factor of [0, 0, 0.2] with
    // strength 5 glows, and LampColour gets (0, 0, 1).
    const bool glows = times > 0 && (emission[0] > 0 || emission[1] > 0 || emission[2] > 0);
    // A textured emission makes a surface, not a lamp: it falls through to the base colour below.
    if (glows && material.emissiveTexture.index >= 0)
        Note(reading,
             "an emission that varies over a surface (emissiveTexture) makes no lamp: such a material is drawn as a "
             "surface of its base colour",
             path);
    if (glows && material.emissiveTexture.index < 0) {
        look.IsLamp = true;
        look.Emission = LampColour(emission[0] * times, emission[1] * times, emission[2] * times);
        return look;
    }

    // A surface: its base colour times its picture.
    const tinygltf::PbrMetallicRoughness& pbr = material.pbrMetallicRoughness;
    std::vector<double> base = pbr.baseColorFactor;
    // An absent base colour is white; its fourth number is checked but not used.
    if (base.empty())
        base = {1, 1, 1, 1};
    CheckNumbers(reading, base, 4, path + ".pbrMetallicRoughness.baseColorFactor");
    // Channels are clamped to 0..1: a factor of 1.5 is drawn as 1, and -0.2 as 0.
    auto unit = [](double c) { return static_cast<float>(std::clamp(c, 0.0, 1.0)); };
    const tinygltf::TextureInfo& info = pbr.baseColorTexture;
    if (info.index >= 0) {
        const std::string infoPath = path + ".pbrMetallicRoughness.baseColorTexture";
        look.Surface = PictureOf(reading, info.index, infoPath);
        // The set comes from the texture info unless KHR_texture_transform names another one.
        look.TexCoordSet = info.texCoord;
        ReadTextureTransform(reading, info, infoPath, look);
    }
    // The colour is set after PictureOf, so the picture and its colour end up in one source.
    look.Surface.Colour = {unit(base[0]), unit(base[1]), unit(base[2])};
    return look;
}

// Returns the slot of an equal source, or else makes a new one numbered SurfaceSlots and queues
// its load. The key holds the bytes' address, so two embedded pictures share a slot only when they
// share one bytes object; colours compare exactly.
int SlotOf(TGltfReading& reading, const TSurfaceSource& source)
{
    TRoomPlan& plan = reading.Plan;
    TSurfaceKey key{source.File, source.Bytes.get(), source.Colour.x, source.Colour.y, source.Colour.z,
                    source.Repeat};
    // emplace leaves an existing entry as it is, so `added` tells whether this source is new.
    auto [slot, added] = reading.SlotOfSource.emplace(key, plan.SurfaceSlots);
    if (added) {
        plan.SurfaceLoads.push_back({plan.SurfaceSlots, source});
        ++plan.SurfaceSlots;
    }
    return slot->second;
}

// ---------------------------------------------------------------------------
// Primitives

// A primitive's attributes, read through their checked accessors.
struct TPrimitiveData {
    std::string Path;  // "meshes[m].primitives[p]"
    std::unique_ptr<TAccessorValues> Positions;
    std::unique_ptr<TAccessorValues> Picture;    // the TEXCOORD set the picture is placed by
    std::unique_ptr<TAccessorValues> Lightmap;   // TEXCOORD_1
};

// An accessor of a primitive, the problem told with the JSON path of its use.
std::unique_ptr<TAccessorValues> Accessor(const TGltfReading& reading, int index, const std::string& where,
                                          std::initializer_list<int> types, std::initializer_list<int> components)
{
    // An accessor problem is told with `where` put in front; Fail never returns, so the catch
    // yields no value.
    try {
        return std::make_unique<TAccessorValues>(reading.Model, index, types, components);
    } catch (const EAccessorProblem& problem) {
        Fail(reading, where, problem.what());
    }
}

constexpr std::initializer_list<int> TexCoordComponents = {
    TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT};

std::unique_ptr<TAccessorValues> TexCoords(const TGltfReading& reading, const tinygltf::Primitive& primitive,
                                           int set, const std::string& where, size_t vertices)
{
    const std::string name = "TEXCOORD_" + std::to_string(set);
    auto found = primitive.attributes.find(name);
    // A missing set is not a problem here: the caller decides whether it needs one.
    if (found == primitive.attributes.end())
        return nullptr;
    auto values = Accessor(reading, found->second, where + ".attributes." + name, {TINYGLTF_TYPE_VEC2},
                           TexCoordComponents);
    // Every texture coordinate must belong to one vertex, so its count must equal POSITION's.
    if (values->Count() != vertices)
        Fail(reading, where + ".attributes." + name,
             "accessor " + std::to_string(found->second) + " holds " + std::to_string(values->Count()) +
                 " elements, POSITION's " + std::to_string(vertices) +
                 ": every attribute of a primitive has one element a vertex");
    return values;
}

// The vertex numbers of each of a primitive's triangles, counter-clockwise
// seen from its front, as its mode lists them, handed to `take` one by one.
void ForEachTriangle(TGltfReading& reading, const tinygltf::Primitive& primitive, const std::string& where,
                     size_t vertices, const std::function<void(uint32_t a, uint32_t b, uint32_t c)>& take)
{
    // Without indices, the vertices are taken as 0, 1, 2, ..., and the count is POSITION's.
    size_t count = vertices;
    std::unique_ptr<TAccessorValues> indices;
    if (primitive.indices >= 0) {
        indices = Accessor(reading, primitive.indices, where + ".indices", {TINYGLTF_TYPE_SCALAR},
                           {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                            TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT});
        count = indices->Count();
    }
    const std::string what = primitive.mode == TINYGLTF_MODE_TRIANGLES        ? "triangles"
                             : primitive.mode == TINYGLTF_MODE_TRIANGLE_STRIP ? "a triangle strip"
                                                                              : "a triangle fan";
    // TRIANGLES needs a multiple of 3 corners, strips and fans at least 3: 7 corners make 5
    // triangles of a strip but are refused as TRIANGLES.
    if (primitive.mode == TINYGLTF_MODE_TRIANGLES ? count % 3 != 0 : count < 3)
        Fail(reading, where,
             "it lists " + std::to_string(count) + " corners of " + what +
                 (primitive.mode == TINYGLTF_MODE_TRIANGLES ? ", not a multiple of 3" : ", fewer than 3"));
    const size_t triangles = primitive.mode == TINYGLTF_MODE_TRIANGLES ? count / 3 : count - 2;
    // Triangles are counted before any is read, so a huge claimed count is refused without being
    // walked.
    reading.TrianglesSeen += triangles;
    if (reading.TrianglesSeen > MostTriangles)
        Fail(reading, where,
             "the file's scene holds more than " + std::to_string(MostTriangles) +
                 " triangles, more than a room can be made of");
    // Indices are checked as they are read, and a vertex past POSITION's count fails, naming its
    // place in the list.
    auto vertex = [&](size_t k) {
        const uint32_t v = indices ? indices->Whole(k) : static_cast<uint32_t>(k);
        if (v >= vertices)
            Fail(reading, where + ".indices",
                 "index " + std::to_string(k) + " names vertex " + std::to_string(v) + ", but the primitive has " +
                     std::to_string(vertices) + " (POSITION's count)");
        return v;
    };
    for (size_t t = 0; t < triangles; ++t) {
        size_t a = 3 * t, b = 3 * t + 1, c = 3 * t + 2;
        // In a strip, odd triangles swap their last two corners to keep the winding: t = 0 gives
        // (0, 1, 2), t = 1 gives (1, 3, 2) and t = 2 gives (2, 3, 4). In a fan, t = 0 gives (1, 2,
        // 0).
        if (primitive.mode == TINYGLTF_MODE_TRIANGLE_STRIP)
            a = t, b = t + 1 + t % 2, c = t + 2 - t % 2;
        else if (primitive.mode == TINYGLTF_MODE_TRIANGLE_FAN)
            a = t + 1, b = t + 2, c = 0;
        take(vertex(a), vertex(b), vertex(c));
    }
}

// Applies the column-major matrix to a point with w = 1, the translation coming from elements 12
// to 14. Narrowing to float can overflow to infinity, which CornerOf refuses.
TVector3 Placed(const TMatrix& m, double x, double y, double z)
{
    return {static_cast<float>(m[0] * x + m[4] * y + m[8] * z + m[12]),
            static_cast<float>(m[1] * x + m[5] * y + m[9] * z + m[13]),
            static_cast<float>(m[2] * x + m[6] * y + m[10] * z + m[14])};
}

// A picture's place in the program's terms: s across, t up from its
// bottom row; glTF counts v down from its top row.
TTexCoord FromGltf(double u, double v) { return {static_cast<float>(u), static_cast<float>(1 - v)}; }

// Accessor problems met while reading a vertex are told with the primitive's path.
TTriangleCorner CornerOf(const TGltfReading& reading, const TPrimitiveData& data, const TMaterialLook& look,
                         const TMatrix& world, uint32_t v)
{
    try {
        TTriangleCorner corner;
        const TAccessorValues& p = *data.Positions;
        corner.Position = Placed(world, p.Get(v, 0), p.Get(v, 1), p.Get(v, 2));
        // The doubles were finite, but the placed point is checked after narrowing to float.
        if (!std::isfinite(corner.Position.x) || !std::isfinite(corner.Position.y) || !std::isfinite(corner.Position.z))
            Fail(reading, data.Path,
                 "vertex " + std::to_string(v) + " lies beyond the range of single precision where its nodes place it");
        // The material's texture transform is applied before v is flipped: (0.25, 0.25) with no
        // transform gives (0.25, 0.75).
        if (data.Picture) {
            const double u = data.Picture->Get(v, 0), w = data.Picture->Get(v, 1);
            const auto& m = look.Transform;
            corner.Surface = FromGltf(m[0] * u + m[1] * w + m[2], m[3] * u + m[4] * w + m[5]);
        }
        if (data.Lightmap)
            corner.Lightmap = FromGltf(data.Lightmap->Get(v, 0), data.Lightmap->Get(v, 1));
        // Checked after narrowing, since a finite double beyond float's range becomes infinite
        // here.
        for (const TTexCoord& c : {corner.Surface, corner.Lightmap})
            if (!std::isfinite(c.S) || !std::isfinite(c.T))
                Fail(reading, data.Path,
                     "the texture coordinates of vertex " + std::to_string(v) +
                         " lie beyond the range of single precision (with its texture's transform)");
        return corner;
    } catch (const EAccessorProblem& problem) {
        Fail(reading, data.Path, problem.what());
    }
}

// Judged by SplitFace's NoArea, so the triangles kept are ones it does not refuse for having no
// area.
bool HasNoArea(const TCornerTriangle& triangle)
{
    return SplitFace({triangle[0].Position, triangle[1].Position, triangle[2].Position}).NoArea;
}

// LampOutlines joins the triangles into outlines, and each outline becomes a lamp of the
// material's emission, up to MaxRoomLamps over the whole room.
void AddLamps(TGltfReading& reading, const std::vector<TCornerTriangle>& triangles, const TMaterialLook& look,
              const std::string& where)
{
    std::vector<TPositionTriangle> shapes;
    for (const TCornerTriangle& t : triangles)
        shapes.push_back({t[0].Position, t[1].Position, t[2].Position});
    for (std::vector<TVector3>& outline : LampOutlines(shapes)) {
        if (reading.Plan.Lamps.size() >= size_t(MaxRoomLamps))
            Fail(reading, where,
                 "a room holds at most " + std::to_string(MaxRoomLamps) +
                     " lamps, and its emissive triangles make more: model each lamp as one flat convex polygon");
        reading.Plan.Lamps.push_back({std::move(outline), look.Emission});
    }
}

// A face with its corners the other way round, its first corner kept, so
// that a quad still splits along the diagonal from its first corner.
void TurnRound(TGatheredFace& face)
{
    // Corners 1, 2, 3, 4 become 1, 4, 3, 2, and a triangle 1, 2, 3 becomes 1, 3, 2.
    std::reverse(face.Corners.begin() + 1, face.Corners.begin() + face.CornerCount);
}

// Adds a primitive's kept triangles as faces of one surface slot, joined where GatherQuads can.
// Each face gets either its picture coordinates or fixed corner ones, and the primitive's lightmap
// coordinates.
void AddSurfaces(TGltfReading& reading, const std::vector<TCornerTriangle>& triangles, const TMaterialLook& look,
                 bool hasLightmap, bool mirrored, const std::string& where)
{
    // Only one of the two slots is made: a picture gets its own slot, and without one (TexCoordSet
    // -1) the face uses a plain-colour slot.
    const int slot = look.TexCoordSet >= 0 ? SlotOf(reading, look.Surface) : -1;
    TSurfaceSource plain = look.Surface;
    plain.File.clear();
    plain.Bytes.reset();
    plain.Repeat = false;
    // The plain source has its picture and repeat cleared, so all plain faces of one colour share
    // one slot.
    const int plainSlot = look.TexCoordSet >= 0 ? -1 : SlotOf(reading, plain);
    for (TGatheredFace& gathered : GatherQuads(triangles)) {
        // A mirroring transform has reversed the file's winding, so reversing the corners restores
        // the front the file meant.
        if (mirrored)
            TurnRound(gathered);
        // The limit counts triangles and quads alike, over the whole room.
        if (reading.Plan.Faces.size() >= size_t(MaxRoomFaces))
            Fail(reading, where, "a room holds at most " + std::to_string(MaxRoomFaces) +
                                     " faces (triangles and quads), and the file's scene holds more");
        TFacePlan face;
        face.CornerCount = gathered.CornerCount;
        face.Surface = slot >= 0 ? slot : plainSlot;
        face.HasLightmapCoords = hasLightmap;
        for (int k = 0; k < gathered.CornerCount; ++k) {
            face.Corners[size_t(k)] = gathered.Corners[size_t(k)].Position;
            // Without a picture, the corners take QuadCornerCoords by their place in the face.
            face.SurfaceCoords[size_t(k)] =
                slot >= 0 ? gathered.Corners[size_t(k)].Surface : QuadCornerCoords[size_t(k)];
            face.LightmapCoords[size_t(k)] = gathered.Corners[size_t(k)].Lightmap;
        }
        reading.Plan.Faces.push_back(face);
    }
}

void AddPrimitive(TGltfReading& reading, const tinygltf::Primitive& primitive, const TMatrix& world,
                  const std::string& where)
{
    // Only the three triangle modes make faces.
    if (primitive.mode != TINYGLTF_MODE_TRIANGLES && primitive.mode != TINYGLTF_MODE_TRIANGLE_STRIP &&
        primitive.mode != TINYGLTF_MODE_TRIANGLE_FAN) {
        // Modes from POINTS to LINE_STRIP are passed over with a notice; any other mode is
        // refused.
        if (primitive.mode >= TINYGLTF_MODE_POINTS && primitive.mode <= TINYGLTF_MODE_LINE_STRIP)
            return Note(reading, "points and lines are not drawn: a room is made of triangles", where);
        Fail(reading, where + ".mode", std::to_string(primitive.mode) + " is no mode of glTF (0 to 6)");
    }
    if (!primitive.targets.empty())
        Note(reading, "morph targets are not used: meshes are drawn as their positions place them", where);
    // The material is read first, so that a lamp skips the picture's texture coordinates.
    const TMaterialLook look = LookOf(reading, primitive.material, where + ".material");

    TPrimitiveData data;
    data.Path = where;
    auto position = primitive.attributes.find("POSITION");
    if (position == primitive.attributes.end())
        Fail(reading, where + ".attributes", "the primitive has no POSITION: give its vertices their places");
    // Positions must be VEC3; the integer component types are allowed as well as FLOAT.
    data.Positions = Accessor(reading, position->second, where + ".attributes.POSITION", {TINYGLTF_TYPE_VEC3},
                              {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_BYTE,
                               TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_SHORT,
                               TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT});
    const size_t vertices = data.Positions->Count();
    if (!look.IsLamp && look.TexCoordSet >= 0) {
        data.Picture = TexCoords(reading, primitive, look.TexCoordSet, where, vertices);
        if (!data.Picture)
            Fail(reading, where + ".attributes",
                 "its material's picture is placed by TEXCOORD_" + std::to_string(look.TexCoordSet) +
                     ", which the primitive does not have");
    }
    // TEXCOORD_1 is read as the lightmap whatever the material uses; if the picture also uses set
    // 1, both read the same accessor.
    data.Lightmap = TexCoords(reading, primitive, 1, where, vertices);

    // Triangles in the room's coordinates, in the file's winding; a
    // transform that mirrors turns their faces round (AddSurfaces).
    std::vector<TCornerTriangle> triangles;
    size_t withoutArea = 0;
    ForEachTriangle(reading, primitive, where, vertices, [&](uint32_t a, uint32_t b, uint32_t c) {
        const TCornerTriangle triangle = {CornerOf(reading, data, look, world, a),
                                          CornerOf(reading, data, look, world, b),
                                          CornerOf(reading, data, look, world, c)};
        // Triangles of no area are counted and left out, so a primitive made only of such
        // triangles adds nothing.
        if (HasNoArea(triangle))
            ++withoutArea;
        else
            triangles.push_back(triangle);
    });
    if (withoutArea > 0)
        Note(reading, "triangles of no area (corners on a line or at one place) are left out", where);
    // A negative determinant means the transform mirrors, and AddSurfaces then turns the faces
    // round.
    if (look.IsLamp)
        AddLamps(reading, triangles, look, where);
    else
        AddSurfaces(reading, triangles, look, data.Lightmap != nullptr, Determinant3(world) < 0, where);
}

// ---------------------------------------------------------------------------
// The scene's node tree

void AddMesh(TGltfReading& reading, int index, const TMatrix& world, const std::string& nodePath)
{
    const tinygltf::Model& model = reading.Model;
    // AddNodes calls this only for a mesh index of 0 or more, so only the upper bound is checked.
    if (size_t(index) >= model.meshes.size())
        Fail(reading, nodePath + ".mesh",
             "mesh " + std::to_string(index) + " does not exist (the file has " + std::to_string(model.meshes.size()) +
                 ")");
    const tinygltf::Mesh& mesh = model.meshes[size_t(index)];
    for (size_t p = 0; p < mesh.primitives.size(); ++p)
        AddPrimitive(reading, mesh.primitives[p],
                     world, Index("meshes", size_t(index)) + "." + Index("primitives", p));
}

// Every node under the scene's roots, each with the product of its own
// transform and those above it; a node reached twice (a node of two
// parents, a loop) is refused, as glTF's nodes form trees.
void AddNodes(TGltfReading& reading, const tinygltf::Scene& scene)
{
    const tinygltf::Model& model = reading.Model;
    std::vector<std::pair<int, TMatrix>> waiting;
    // Roots and children are pushed in reverse, so the stack pops them in the file's order: nodes
    // are visited depth first in file order, and faces keep that order.
    for (auto root = scene.nodes.rbegin(); root != scene.nodes.rend(); ++root)
        waiting.push_back({*root, Identity});
    // One flag per node of the file, set the first time a node is reached from the chosen scene.
    std::vector<bool> reached(model.nodes.size());
    while (!waiting.empty()) {
        const auto [index, above] = waiting.back();
        waiting.pop_back();
        if (index < 0 || size_t(index) >= model.nodes.size())
            Fail(reading, "nodes", "node " + std::to_string(index) + " is named, but the file has " +
                                       std::to_string(model.nodes.size()) + " nodes");
        const std::string path = Index("nodes", size_t(index));
        // A root listed twice in the scene, or a child that is also a root, fails here as well.
        if (reached[size_t(index)])
            Fail(reading, path,
                 "the node is reached twice from the scene (it has two parents, or is its own ancestor): each node "
                 "belongs to one tree");
        reached[size_t(index)] = true;
        const tinygltf::Node& node = model.nodes[size_t(index)];
        // world = above · local, so the parent's transform is applied after the node's own.
        const TMatrix world = Multiplied(above, LocalTransform(reading, node, path));
        if (node.skin >= 0)
            Note(reading, "skins are not used: meshes are placed as their nodes say, unposed", path);
        if (node.mesh >= 0)
            AddMesh(reading, node.mesh, world, path);
        for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
            waiting.push_back({*child, world});
    }
}

// A room needs both a face and a lamp: a scene of only lamps, or only surfaces, is refused.
void CheckRoomComplete(const TGltfReading& reading)
{
    if (reading.Plan.Faces.empty())
        Fail(reading, "", "the scene has no faces to light: give it meshes of triangles with materials that do not "
                          "glow (an emissiveFactor of 0)");
    if (reading.Plan.Lamps.empty())
        Fail(reading, "", "the scene has no lamp: give at least one mesh a material with an emissiveFactor above 0");
}

void TellNotices(const TGltfReading& reading, const TRoomNotice& notice)
{
    // Without a notice callback, notices are gathered but never told.
    if (!notice)
        return;
    constexpr size_t Named = 4;
    for (const auto& [what, places] : reading.Notices) {
        std::string text = reading.Source.Path + ": " + what + " (";
        // At most four places are listed: seven places give the first four, then " and 3 more".
        for (size_t i = 0; i < std::min(places.size(), Named); ++i)
            text += (i ? ", " : "") + places[i];
        if (places.size() > Named)
            text += " and " + std::to_string(places.size() - Named) + " more";
        notice(text + ")");
    }
}

}  // namespace

// The steps must run in this order. Pictures are checked against the failures recorded during
// loading, and materials look pictures up in Pictures, which fills during loading.
TRoomPlan ParseGltfRoom(const std::string& bytes, const std::string& path, const TRoomFileAccess& files,
                        const TRoomNotice& notice)
{
    TGltfReading reading;
    reading.Source = {path, FolderOf(path), &files};
    reading.Plan.File = path;

    // tinygltf reads the file, its buffers and its pictures' bytes.
    LoadWithTinyGltf(reading, bytes);
    // Runs before CheckAsset, so a missing picture file is told even when the asset would also be
    // refused.
    CheckPicturesRead(reading);
    CheckAsset(reading);
    // Every mesh of the scene becomes faces and lamps, node by node.
    AddNodes(reading, ChosenScene(reading));
    CheckRoomComplete(reading);
    TellNotices(reading, notice);
    // Notices are told only after the room is complete, so a refused file tells none.
    return std::move(reading.Plan);
}

TRoomPlan ReadGltfRoom(const std::string& path, const TRoomNotice& notice)
{
    std::string bytes;
    try {
        // The glTF file itself may be a pipe; the files it names may not.
        TFile file = TFile::OpenStream(path);
        // Reads at most LargestGltfBytes; the buffers and pictures the file names go through
        // DiskFileAccess with the same limit.
        bytes = ReadWholeFile(file, path, LargestGltfBytes);
    } catch (const EInOutError& error) {
        throw ERoomFileError(path, 0, std::string("cannot read the room file: ") + error.what());
    }
    return ParseGltfRoom(bytes, path, DiskFileAccess(LargestGltfBytes), notice);
}
