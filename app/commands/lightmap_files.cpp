#include "app/commands/lightmap_files.h"

#include "image/image_file.h"
#include "platform/file.h"
#include "platform/gl.h"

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
    return LampSideNames[itemIndex == 0 ? 0 : 1].Side;
}

void ChooseLamp(TRoom& room, int itemIndex)
{
    room.LampSide = LampSideForItem(itemIndex);
}

std::string LightmapFileName(int n, const std::string& folder)
{
    return PathInFolder(folder, "light" + std::to_string(n) + ".bmp");
}

int WriteLightmaps(TAtomicFileSet& set, TRoom& room, const std::string& folder)
{
    int written = 0;
    for (size_t n = 0; n < room.Lightmaps.size(); ++n) {
        TTextureImage& lightmap = room.Lightmaps[n];
        if (!lightmap.Pixels)
            continue;
        TAtomicFile& file = set.Add(LightmapFileName(static_cast<int>(n), folder));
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
    set.Commit();
    return written;
}

TLoadReport LoadLightmaps(TRoom& room, const std::string& folder)
{
    return LoadLightmaps(room, folder, folder);
}

namespace {

// Light files of the folder beyond this room's set ("light16.bmp" over a
// room of 16 quads), numbered in order.
std::vector<int> LightFilesBeyond(const std::string& folder, size_t count)
{
    std::vector<int> beyond;
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, failed)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 10 || name.rfind("light", 0) != 0 || name.substr(name.size() - 4) != ".bmp")
            continue;
        const std::string digits = name.substr(5, name.size() - 9);
        if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), ::isdigit) ||
            (digits.size() > 1 && digits[0] == '0'))
            continue;
        if (const int n = std::stoi(digits); static_cast<size_t>(n) >= count)
            beyond.push_back(n);
    }
    std::sort(beyond.begin(), beyond.end());
    return beyond;
}

}  // namespace

TLoadReport ReadLightFiles(TRoom& room, const std::string& lightsFolder,
                           const std::function<void(TTextureImage& lightmap)>& taken)
{
    TLoadReport report;
    for (size_t n = 0; n < room.Lightmaps.size(); ++n) {
        TTextureImage& lightmap = room.Lightmaps[n];
        // Releases the start image's pixels first.
        if (LoadImageFile(lightmap, LightmapFileName(static_cast<int>(n), lightsFolder)))
            ++report.Loaded;
        else
            report.Refused.push_back(static_cast<int>(n));
        SetWrap(lightmap, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
        if (taken)
            taken(lightmap);
    }
    return report;
}

TLoadReport LoadLightmaps(TRoom& room, const std::string& sceneFolder, const std::string& lightsFolder)
{
    CheckRoomPictures(room, sceneFolder);
    BuildRoom(room, sceneFolder);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_CULL_FACE);
    // The start texture stays until an upload replaces it, so a refused
    // file is drawn black.
    return ReadLightFiles(room, lightsFolder, [](TTextureImage& lightmap) { UploadTexture(lightmap); });
}

std::string ExtraLightFilesNotice(const std::string& folder, size_t count)
{
    const std::vector<int> beyond = LightFilesBeyond(folder, count);
    if (beyond.empty())
        return "";
    std::string names;
    if (beyond.size() <= 4) {
        for (size_t k = 0; k < beyond.size(); ++k)
            names += (k == 0 ? "" : k + 1 == beyond.size() ? " and " : ", ") + LightmapFileName(beyond[k]);
    } else {
        names = LightmapFileName(beyond.front()) + " … " + LightmapFileName(beyond.back()) + " (" +
                std::to_string(beyond.size()) + " files)";
    }
    const std::string place = folder.empty() ? std::string("the working folder") : folder;
    const std::string ownSet = count == 1 ? LightmapFileName(0)
                                          : LightmapFileName(0) + " … " + LightmapFileName(static_cast<int>(count) - 1);
    return place + " also holds " + names + ", light files of another room: this room has " + std::to_string(count) +
           (count == 1 ? " quad" : " quads") + ", and its light is " + ownSet;
}

