/*
 * Maps the window's lamp choice to a lamp side, names each lightmap's file, and moves lightmaps
 * between a room and its files. Saving locks the folder, adds one file per lightmap that has
 * pixels to an atomic set, and commits the set at the end. Loading rebuilds the room and its
 * textures from the scene pictures, then reads the light files in order: each file is counted as
 * loaded, refused or misfit in a report, and a callback uploads its texture. A folder scan names
 * numbered light files beyond the room's own set.
 */
#include "app/commands/lightmap_files.h"

#include "image/image_file.h"
#include "platform/file.h"
#include "platform/folder_lock.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>

std::optional<int32_t> LampSideNamed(const std::string& name)
{
    for (const TLampSideName& side : LampSideNames)
        if (name == side.Name)
            return side.Side;
    return std::nullopt;
}

int32_t LampSideForItem(int itemIndex)
{
    // Any index other than 0, negative ones included, takes the second entry: the floor side.
    return LampSideNames[itemIndex == 0 ? 0 : 1].Side;
}

void ChooseLamp(TRoom& room, int itemIndex)
{
    room.LampSide = LampSideForItem(itemIndex);
}

std::string LightmapFileName(int n, const std::string& folder)
{
    return LightmapFileName(TLayoutKind::LightmapPerQuad, n, folder);
}

std::string LightmapFileName(TLayoutKind kind, int n, const std::string& folder)
{
    // Atlas pages and per-quad lightmaps use different stems, so the files of one layout are never
    // read as the other's.
    const char* stem = kind == TLayoutKind::Atlas ? "lightmap" : "light";
    return PathInFolder(folder, stem + std::to_string(n) + ".bmp");
}

int WriteLightmaps(TAtomicFileSet& set, TRoom& room, const std::string& folder)
{
    int written = 0;
    for (size_t n = 0; n < room.Lightmaps.size(); ++n) {
        TTextureImage& lightmap = room.Lightmaps[n];
        // A skipped lightmap leaves any old file of its number on disk and is not counted in the
        // return value.
        if (!lightmap.Pixels)
            continue;
        TAtomicFile& file = set.Add(LightmapFileName(room.Layout.Kind, static_cast<int>(n), folder));
        // With pixels, only a disk that takes no more stops the writer.
        if (!WriteImageFile(file, lightmap))
            throw EInOutError::FromErrno(ENOSPC, file.Name());
        ++written;
    }
    return written;
}

int SaveLightmaps(TRoom& room, const std::string& folder, const TFileWriter& writer)
{
    // One bake or Save at a time writes into a folder.
    TFolderLock lock(folder);
    TAtomicFileSet set(writer);
    const int written = WriteLightmaps(set, room, folder);
    // Reached only when every lightmap with pixels was written; an exception from WriteLightmaps
    // skips the commit.
    set.Commit();
    return written;
}

TLoadReport LoadLightmaps(TRoom& room, TRoomTextures& textures, const std::string& folder)
{
    return LoadLightmaps(room, textures, folder, folder);
}

TLoadReport ReadLightFiles(TRoom& room, const std::string& lightsFolder, const std::function<void(int n)>& read)
{
    TLoadReport report;
    report.Kind = room.Layout.Kind;
    for (size_t n = 0; n < room.Lightmaps.size(); ++n) {
        TTextureImage& lightmap = room.Lightmaps[n];
        // Releases the lightmap's pixels first.
        if (!LoadImageFile(lightmap, LightmapFileName(room.Layout.Kind, static_cast<int>(n), lightsFolder))) {
            report.Refused.push_back(static_cast<int>(n));
        } else if (room.Layout.Kind == TLayoutKind::Atlas &&
                   (lightmap.Width != room.Layout.Pages[n].Width || lightmap.Height != room.Layout.Pages[n].Height)) {
            FreePixels(lightmap);
            lightmap.Width = room.Layout.Pages[n].Width;
            lightmap.Height = room.Layout.Pages[n].Height;
            report.Misfits.push_back(static_cast<int>(n));
        } else {
            ++report.Loaded;
        }
        // The callback runs for every lightmap: loaded, refused and misfit ones alike.
        if (read)
            read(static_cast<int>(n));
    }
    return report;
}

TLoadReport LoadLightmaps(TRoom& room, TRoomTextures& textures, const std::string& sceneFolder,
                          const std::string& lightsFolder)
{
    // The pictures are checked before LoadRoom touches the room, so a missing scene picture throws
    // while the room is still as it was.
    CheckRoomPictures(room, sceneFolder);
    LoadRoom(room, sceneFolder);
    UploadRoomTextures(room, textures);
    // The start texture stays where a file is refused, so its lightmap is
    // drawn black.
    return ReadLightFiles(room, lightsFolder, [&](int n) {
        UploadPicture(textures.Lightmaps[static_cast<size_t>(n)], room.Lightmaps[static_cast<size_t>(n)],
                      TTextureWrap::ClampToEdge);
    });
}

namespace {

// Light files of the folder beyond this room's set ("light16.bmp" over a
// room of 16 quads), numbered in order. "light<n>.bmp" and an atlas page's
// "lightmap<n>.bmp" never match each other's prefix and digits.
std::vector<int> LightFilesBeyond(const std::string& folder, TLayoutKind kind, size_t count)
{
    const std::string prefix = kind == TLayoutKind::Atlas ? "lightmap" : "light";
    std::vector<int> beyond;
    std::error_code failed;
    // Through the error_code, a missing or unreadable folder yields no entries instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, failed)) {
        const std::string name = entry.path().filename().string();
        // At least one digit plus ".bmp" after the prefix, so "light.bmp" is passed over.
        if (name.size() < prefix.size() + 5 || name.rfind(prefix, 0) != 0 || name.substr(name.size() - 4) != ".bmp")
            continue;
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        // Nine digits at most keep std::stoi in range. Leading zeros are rejected because
        // LightmapFileName never writes "light07.bmp".
        if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), ::isdigit) ||
            (digits.size() > 1 && digits[0] == '0'))
            continue;
        // Only numbers at or past the room's count: with 16 quads, light16.bmp and up.
        if (const int n = std::stoi(digits); static_cast<size_t>(n) >= count)
            beyond.push_back(n);
    }
    std::sort(beyond.begin(), beyond.end());
    return beyond;
}

}  // namespace

std::string ExtraLightFilesNotice(const std::string& folder, TLayoutKind kind, size_t count)
{
    const std::vector<int> beyond = LightFilesBeyond(folder, kind, count);
    if (beyond.empty())
        return "";
    // Names without the folder, since the notice names the folder once.
    const auto file = [&](int n) { return LightmapFileName(kind, n); };
    std::string names;
    // Up to four files are listed ("light16.bmp, light17.bmp and light18.bmp"). More become a
    // first-to-last range with their count.
    if (beyond.size() <= 4) {
        for (size_t k = 0; k < beyond.size(); ++k)
            names += (k == 0 ? "" : k + 1 == beyond.size() ? " and " : ", ") + file(beyond[k]);
    } else {
        names = file(beyond.front()) + " … " + file(beyond.back()) + " (" + std::to_string(beyond.size()) + " files)";
    }
    const std::string place = folder.empty() ? std::string("the working folder") : folder;
    // With 16 quads this reads "light0.bmp … light15.bmp".
    const std::string ownSet = count == 1 ? file(0) : file(0) + " … " + file(static_cast<int>(count) - 1);
    const std::string units = kind == TLayoutKind::Atlas ? (count == 1 ? " atlas page" : " atlas pages")
                                                         : (count == 1 ? " quad" : " quads");
    return place + " also holds " + names + ", light files of another room: this room has " + std::to_string(count) +
           units + ", and its light is " + ownSet;
}

