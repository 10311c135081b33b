/*
 * Builds BMP and TGA bytes field by field, converts texture records to and from raw RGBA, and
 * makes a distinctive test picture. It also runs ImageMagick's convert and identify through the
 * shell. AsUnprivileged runs a callback as the user nobody when the tests run as root and passes
 * its text back over a pipe. Every multi-byte header field is written little-endian.
 */
#include "tests/support/image_builder.h"

#include "image/image_codec.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Writes the low 16 bits, least significant byte first; higher bits are dropped.
void Append16(std::vector<uint8_t>& bytes, uint32_t value)
{
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void Append32(std::vector<uint8_t>& bytes, uint32_t value)
{
    Append16(bytes, value);
    Append16(bytes, value >> 16);
}

// Wraps text in single quotes for sh and turns each embedded quote into '\'' (close, escaped
// quote, reopen), so the shell interprets no character inside.
std::string ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string ReadCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char chunk[65536];
    size_t n;
    // Reads until EOF. A nonzero status from pclose empties the output, so callers treat a failed
    // command like one with no output.
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, n);
    if (pclose(pipe) != 0)
        output.clear();
    return output;
}

}  // namespace

std::vector<uint8_t> BuildBmp(const TBmpBytes& fields)
{
    // Masks after a 40-byte header take room of their own; in a longer
    // header they stand at 54 inside it.
    uint32_t masksAfter = fields.InfoSize <= 40 ? uint32_t(fields.Masks.size()) * 4 : 0;
    // Pixel data starts after the 14-byte file header, the info header, any masks stored after a
    // 40-byte header, and 4 bytes per palette entry. Example: a 40-byte header with three masks
    // and no palette gives 14 + 40 + 12 = 66.
    uint32_t offBits = 14 + fields.InfoSize + masksAfter + uint32_t(fields.Palette.size()) * 4;
    std::vector<uint8_t> bytes;
    Append16(bytes, fields.Signature);
    // The file size field counts the header bytes plus PixelData, whatever SizeImage says.
    Append32(bytes, offBits + uint32_t(fields.PixelData.size()));
    // The two reserved 16-bit fields, written as one zero 32-bit value.
    Append32(bytes, 0);
    Append32(bytes, offBits);
    Append32(bytes, fields.InfoSize);
    Append32(bytes, static_cast<uint32_t>(fields.Width));
    Append32(bytes, static_cast<uint32_t>(fields.Height));
    // The planes count, fixed at 1.
    Append16(bytes, 1);
    Append16(bytes, fields.Bits);
    Append32(bytes, fields.Compression);
    Append32(bytes, fields.SizeImage.value_or(uint32_t(fields.PixelData.size())));
    Append32(bytes, 2835);  // 72 dots per inch
    Append32(bytes, 2835);
    Append32(bytes, fields.ColorsUsed);
    Append32(bytes, 0);
    // The masks follow the 54 bytes written so far. After a 40-byte header they take room of their
    // own; inside a longer header they fill its first mask fields.
    for (uint32_t mask : fields.Masks)
        Append32(bytes, mask);
    // Zero-fills the rest of a longer info header (108 or 124 bytes) so the palette starts where
    // offBits says.
    if (bytes.size() < 14 + fields.InfoSize)
        bytes.resize(14 + fields.InfoSize, 0);
    for (const auto& entry : fields.Palette)
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    bytes.insert(bytes.end(), fields.PixelData.begin(), fields.PixelData.end());
    return bytes;
}

std::vector<uint8_t> BuildTga(const TTgaBytes& fields)
{
    // The header starts as 18 zero bytes, so the colour map fields and the origin stay 0.
    std::vector<uint8_t> bytes(18, 0);
    bytes[0] = fields.IdLength;
    bytes[1] = fields.ColorMapType;
    bytes[2] = fields.ImageType;
    PutLE16(&bytes[12], fields.Width);
    PutLE16(&bytes[14], fields.Height);
    bytes[16] = fields.Bits;
    bytes[17] = fields.Descriptor;
    for (uint8_t byte : fields.PixelData)
        bytes.push_back(byte);
    return bytes;
}

std::vector<uint8_t> PixelBytesOf(const TTextureImage& image)
{
    if (!image.Pixels)
        return {};
    const uint8_t* pixels = image.Pixels.get();
    // Copies Width * Height * 4 bytes, one RGBA quad per pixel.
    return {pixels, pixels + size_t(image.Width) * size_t(image.Height) * 4};
}

TTextureImage ImageWithPixels(int32_t width, int32_t height, const std::vector<uint8_t>& rgba)
{
    TTextureImage image;
    image.Width = width;
    image.Height = height;
    AllocPixels(image);
    // rgba must hold at least width * height * 4 bytes; only that many are copied.
    std::memcpy(image.Pixels.get(), rgba.data(), size_t(width) * size_t(height) * 4);
    return image;
}

std::vector<uint8_t> TestPicture(int32_t width, int32_t height, bool withAlpha)
{
    std::vector<uint8_t> rgba;
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t column = 0; column < width; ++column) {
            // i is the pixel's index in row order, and the uint8_t casts wrap each channel modulo
            // 256. Example: row 1, column 2 of width 5 gives i = 7: red 151, green 100, blue 36,
            // alpha 136.
            int i = row * width + column;
            rgba.push_back(static_cast<uint8_t>(200 - 7 * i));      // red
            rgba.push_back(static_cast<uint8_t>(40 + 60 * row));     // green
            rgba.push_back(static_cast<uint8_t>(10 + 13 * column));  // blue
            rgba.push_back(withAlpha ? static_cast<uint8_t>(255 - 17 * i) : 255);
        }
    }
    return rgba;
}

bool HaveImageMagick()
{
    // command -v exits with 0 only when convert is found; its output is discarded.
    return std::system("command -v convert >/dev/null 2>&1") == 0;
}

bool Magick(const std::vector<std::string>& args)
{
    std::string command = "convert";
    for (const std::string& arg : args)
        command.append(1, ' ').append(ShellQuote(arg));
    // convert's error output is discarded; only its exit status is reported.
    command += " 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

std::optional<std::vector<uint8_t>> MagickRgba(const std::string& file, int32_t& width,
                                               int32_t& height)
{
    // The [0] suffix picks the first frame, so a file holding several images gives one size and
    // one pixel block.
    std::string size = ReadCommand("identify -format '%w %h' " + ShellQuote(file + "[0]") +
                                   " 2>/dev/null");
    if (std::sscanf(size.c_str(), "%d %d", &width, &height) != 2)
        return std::nullopt;
    std::string rgba =
        ReadCommand("convert " + ShellQuote(file + "[0]") + " -auto-orient -depth 8 rgba:- 2>/dev/null");
    // Refuses output that is not exactly width * height * 4 bytes, including the empty result of a
    // failed command.
    if (rgba.size() != size_t(width) * size_t(height) * 4)
        return std::nullopt;
    return std::vector<uint8_t>(rgba.begin(), rgba.end());
}

std::string AsUnprivileged(const std::function<std::string()>& body)
{
    // Only root is switched to another user; anyone else runs body in this process.
    if (::geteuid() != 0)
        return body();
    int channel[2];
    if (::pipe(channel) != 0)
        return "cannot make a pipe";
    pid_t child = ::fork();
    if (child < 0)
        return "cannot fork";
    if (child == 0) {
        ::close(channel[0]);
        std::string result;
        // The group is set first, because once setuid has dropped root the process can no longer
        // change its group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            result = "cannot become the user nobody";
        else {
            try {
                // An exception cannot cross the process boundary, so it is turned into text for
                // the parent.
                result = body();
            } catch (const std::exception& error) {
                result = std::string("raised: ") + error.what();
            }
        }
        // _exit skips the forked copy's exit handlers and stdio flushing. A failed write exits
        // with 2 so the parent reports a failure.
        if (::write(channel[1], result.data(), result.size()) < 0)
            ::_exit(2);
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char chunk[256];
    ssize_t n;
    // The parent closed its write end, so read returns 0 once the child has exited and its end is
    // closed.
    while ((n = ::read(channel[0], chunk, sizeof chunk)) > 0)
        result.append(chunk, size_t(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // An abnormal end or a nonzero exit in the child replaces any text it sent.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the unprivileged child failed";
    return result;
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator's order is unspecified, so the names are sorted to make comparisons
    // repeatable.
    std::sort(names.begin(), names.end());
    return names;
}
