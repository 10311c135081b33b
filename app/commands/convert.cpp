/*
 * Copies one picture file into a BMP or TGA file. It checks the output's kind before reading
 * anything, then loads the input and saves it in the kind chosen by the output's name. The first
 * failure is reported as one line naming the file at fault, and the status is 1.
 */
#include "app/commands/convert.h"

#include "app/commands/command_errors.h"
#include "image/image_file.h"
#include "image/tga.h"

#include <new>

namespace {

const char* const NotReadText = "not a picture this program reads (a BMP, TGA, PNG or JPEG picture)";

}  // namespace

int RunConvert(const ConvertOptions& options, std::ostream& err)
{
    const std::string& in = options.InFile;
    const std::string& out = options.OutFile;
    // This list is used only to name the accepted endings in the refusal message.
    const std::initializer_list<TPictureKind> written = {TPictureKind::BMP, TPictureKind::TGA};
    // The output's kind is checked first, so a mistyped name costs no read.
    const TPictureKind outKind = PictureKindOf(out);
    if (outKind != TPictureKind::BMP && outKind != TPictureKind::TGA)
        return ReportFailure(err, out, "cannot write this kind of file (name it " + PictureEndings(written) + ")");

    // RunReported reports anything that escapes this body. The inner catch handles running out of
    // memory first, so that message names the file being worked on.
    return RunReported(err, [&] {
        TTextureImage image;
        // This points at the file that a memory failure belongs to. It is the input while loading
        // and the output from the switch below onwards.
        const std::string* current = &in;
        try {
            if (!LoadImageFile(image, in))
                return ReportFailure(err, in, NotReadText);
            // A TGA file may hold a picture of width or height 0: nothing to write.
            if (!image.Pixels)
                return ReportFailure(err, in, "the image has no pixels");
            current = &out;
            if (outKind == TPictureKind::TGA && !FitsTGA(image))
                return ReportFailure(err, out, "image too large for a TGA file (at most 65535 pixels a side)");
            if (!SaveImageFile(image, out))
                return ReportFailure(err, out, "could not write the whole file");
        } catch (const std::bad_alloc&) {
            // Message is used rather than Line, because ReportFailure adds the file itself. For
            // example, the output is "radiosity: out.tga: out of memory".
            return ReportFailure(err, *current, ErrorText(std::current_exception()).Message);
        }
        // 0 means the output was written and nothing was printed.
        return 0;
    });
}
