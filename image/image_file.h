// Reading and writing texture images by file name: the last three letters of
// the name, upper-cased, choose the BMP or the TGA format.
#pragma once

#include "image/texture_image.h"
#include "platform/atomic_file.h"

#include <initializer_list>
#include <string>

// The last three characters of the name with a..z upper-cased; empty for a
// name shorter than three characters (which matches no format).
std::string ImageFileKind(const std::string& fileName);
// Frees the pixels, then reads the file with the reader of its kind; false
// for a name of no known kind or content the reader does not take.
bool LoadImageFile(TTextureImage& image, const std::string& fileName);
// The kinds of picture file the program writes, chosen by the end of the
// name in either case: BMP and TGA by the last three letters (as the readers
// are chosen), PNG by ".png" (only the bake's preview, which app/preview
// encodes).
enum class TPictureKind { None, BMP, TGA, PNG };

struct TPictureKindEnding {
    TPictureKind Kind;
    const char* Ending;  // as messages name it
};
inline constexpr TPictureKindEnding PictureKindEndings[] = {
    {TPictureKind::PNG, ".png"}, {TPictureKind::BMP, ".bmp"}, {TPictureKind::TGA, ".tga"}};

TPictureKind PictureKindOf(const std::string& fileName);
// The endings of `kinds` for a message: ".bmp or .tga", ".png, .bmp or .tga".
std::string PictureEndings(std::initializer_list<TPictureKind> kinds);

// Writes the image with the writer of its kind (BMP or TGA), its bytes
// handed to the system by `writer`; false, touching no file, for a name of
// another kind or an image without pixels.
bool SaveImageFile(TTextureImage& image, const std::string& fileName, const TFileWriter& writer = SystemWriter());
// The same into a file of a set, by the kind of the file's name.
bool WriteImageFile(TAtomicFile& file, TTextureImage& image);
// Resets size and depth, then reads the file; LoadImageFile's result.
bool InitTextureImage(TTextureImage& image, const std::string& fileName);
