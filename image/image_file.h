// Reading and writing texture images by file name: the end of the name, in
// either case, chooses the format (BMP, TGA, PNG, JPEG).
#pragma once

#include "image/texture_image.h"
#include "platform/atomic_file.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

// The last three characters of the name with a..z upper-cased; empty for a
// name shorter than three characters (which matches no format).
std::string ImageFileKind(const std::string& fileName);

// The kinds of picture file the program reads, chosen by the end of the
// name in either case: BMP and TGA by the last three letters (as ever), PNG
// by ".png", JPEG by ".jpg" or ".jpeg".
enum class TReadableKind { None, BMP, TGA, PNG, JPEG };
TReadableKind ReadableKindOf(const std::string& fileName);
// The endings of the kinds read, for messages: ".bmp, .tga, .png, .jpg or .jpeg".
std::string ReadableEndings();

// Frees the pixels, then reads the file with the reader of its kind; false
// for a name of no known kind or content the reader does not take.
bool LoadImageFile(TTextureImage& image, const std::string& fileName);
// The same for a picture held in memory (one a glTF file embeds), whose
// kind its first bytes tell: PNG, JPEG or BMP (a TGA file has no mark of its
// kind and is not recognised). `name` is what an EInOutError names.
bool LoadImageBytes(TTextureImage& image, const uint8_t* bytes, size_t count, const std::string& name);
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
// The same for a picture held in memory; LoadImageBytes's result.
bool InitTextureImageFromBytes(TTextureImage& image, const uint8_t* bytes, size_t count, const std::string& name);
