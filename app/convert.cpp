/*
 * Converts one picture between BMP and TGA. It checks the output kind, loads the input, and saves
 * it under the new name. Each failure prints one line naming the file at fault and returns 1.
 */
#include "app/convert.h"

#include "image/image_file.h"
#include "platform/file.h"

#include <new>

namespace {

bool KnownKind(const std::string& fileName)
{
    std::string kind = ImageFileKind(fileName);
    return kind == "BMP" || kind == "TGA";
}

int Fail(std::ostream& err, const std::string& fileName, const std::string& message)
{
    err << "radiosity: " << fileName << ": " << message << "\n";
    return 1;
}

}  // namespace

int RunConvert(const ConvertOptions& options, std::ostream& err)
{
    const std::string& in = options.InFile;
    const std::string& out = options.OutFile;
    // The output's kind is checked first, so a mistyped name costs no read.
    if (!KnownKind(out))
        return Fail(err, out, "cannot write this kind of file (name it .bmp or .tga)");

    TTextureImage image;
    // Tracks which file is being worked on, so an out-of-memory error names the input while
    // loading and the output while saving.
    const std::string* current = &in;
    try {
        if (!LoadImageFile(image, in))
            return Fail(err, in, "not a BMP or TGA image this program reads");
        // A TGA file may hold a picture of width or height 0: nothing to write.
        if (!image.Pixels)
            return Fail(err, in, "the image has no pixels");
        current = &out;
        if (!SaveImageFile(image, out)) {
            // The size limit is tested only after a failed save, to explain that failure; other
            // failures get the general message.
            if (ImageFileKind(out) == "TGA" && (image.Width > 65535 || image.Height > 65535))
                return Fail(err, out, "image too large for a TGA file (at most 65535 pixels a side)");
            return Fail(err, out, "could not write the whole file");
        }
    } catch (const EInOutError& error) {
        return Fail(err, error.FileName, error.what());
    } catch (const std::bad_alloc&) {
        return Fail(err, *current, "out of memory");
    }
    return 0;
}
