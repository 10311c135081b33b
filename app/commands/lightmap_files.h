// The lamp choice and the lightmap file set: light0.bmp .. light<N-1>.bmp for
// a room of N quads with a lightmap each, file n holding the lightmap of quad
// n; lightmap0.bmp .. lightmap<P-1>.bmp for a room laid out in an atlas of P
// pages, file p holding page p. Texel (c, r) is at column c of the r-th
// stored row (BMP rows are stored bottom-up, so row 0 is the picture's
// bottom row).
#pragma once

#include "platform/atomic_file.h"
#include "scene/room.h"
#include "scene/room_textures.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The lamp sides by name, in the order of the window's lamp choice: +1 the
// lamps where the room places them (the built-in lamp under the ceiling), -1
// mirrored (above the floor).
struct TLampSideName {
    const char* Name;
    int32_t Side;
};
inline constexpr TLampSideName LampSideNames[] = {{"ceiling", 1}, {"floor", -1}};

// The side a name gives ("ceiling", "floor"); none for another name.
std::optional<int32_t> LampSideNamed(const std::string& name);
// The lamp side for an item of the lamp choice: +1 (ceiling) for item 0, -1
// (floor) for any other.
int32_t LampSideForItem(int itemIndex);
// Sets the room's lamp side for the chosen item. Nothing else: the
// lightmaps keep the light of the old position until they are computed again.
void ChooseLamp(TRoom& room, int itemIndex);

// "light<n>.bmp" in `folder` ("" = the working directory): quad n's file.
std::string LightmapFileName(int n, const std::string& folder = "");
// The file of lightmap n of a layout of `kind`: "light<n>.bmp", or an atlas
// page's "lightmap<n>.bmp".
std::string LightmapFileName(TLayoutKind kind, int n, const std::string& folder = "");

// Adds lightmap n to `set` as its file in `folder` for every lightmap n in
// order. A lightmap without pixels adds nothing (its file is left as it is).
// Returns how many were added. File errors raise EInOutError.
int WriteLightmaps(TAtomicFileSet& set, TRoom& room, const std::string& folder);
// Writes the lightmaps as one set of files (TAtomicFileSet): the files of a
// lighting belong together, so a save replaces all of them or, on an error or
// a signal, none, and leaves no temporary file. A lightmap without pixels
// writes nothing (so a save before any create or load writes no file).
// The folder is locked meanwhile (platform/folder_lock.h): where a bake or
// another Save writes into it, EFolderInUse names that process and nothing
// is written. Returns how many were written; raises the error that stopped it.
int SaveLightmaps(TRoom& room, const std::string& folder = "", const TFileWriter& writer = SystemWriter());

struct TLoadReport {
    int Loaded = 0;             // files the reader took
    std::vector<int> Refused;   // files that exist but whose content the reader refused
    // Atlas pages of another size than the room's layout gives them: they
    // would put the light in the wrong places, so they are not taken.
    std::vector<int> Misfits;
    TLayoutKind Kind = TLayoutKind::LightmapPerQuad;  // which files were read
};

// Replaces each lightmap of the room by its file from `lightsFolder`, in
// order, calling `read` after each. A missing or unreadable file ends it
// with that file's error; a file the reader refuses leaves its lightmap
// without pixels, and the reading goes on. An atlas page of another size
// than the layout's is not taken: the page keeps no pixels either.
TLoadReport ReadLightFiles(TRoom& room, const std::string& lightsFolder,
                           const std::function<void(int n)>& read = nullptr);

// Loads the room afresh from the scene pictures in `sceneFolder` and makes
// its textures, then replaces each lightmap by its file from `lightsFolder`
// and its texture by one of the file's picture. Needs the context of
// `textures`. No computation: the room is lit by the files whatever the
// lamp side.
//
// The scene pictures are checked first (CheckRoomPictures): one that is
// missing or cannot be read ends it with its error, the room as it was. A
// missing or unreadable light file ends it with that file's error: lightmaps
// before it hold their files, it and those after it keep the black start
// texture (its own pixels released). A file the reader refuses leaves its
// lightmap without pixels, still drawn with the black start texture, and the
// loading goes on.
TLoadReport LoadLightmaps(TRoom& room, TRoomTextures& textures, const std::string& sceneFolder,
                          const std::string& lightsFolder);

// What a folder that receives the light files of a room holds beyond them
// ("light16.bmp" .. over a room of 16 quads, "lightmap2.bmp" .. over an
// atlas of 2 pages): a notice naming them, light files of another room that
// Load of this one does not read; "" where there are none.
std::string ExtraLightFilesNotice(const std::string& folder, TLayoutKind kind, size_t count);

// The same with the scene pictures and the light files in one folder ("" =
// the working directory).
TLoadReport LoadLightmaps(TRoom& room, TRoomTextures& textures, const std::string& folder = "");
