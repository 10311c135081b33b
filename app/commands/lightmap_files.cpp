#include "app/commands/lightmap_files.h"

#include "image/image_file.h"
#include "platform/file.h"
#include "platform/gl.h"

#include <cerrno>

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
    TAtomicFileSet set(writer);
    const int written = WriteLightmaps(set, room, folder);
    set.Commit();
    return written;
}

TLoadReport LoadLightmaps(TRoom& room, const std::string& folder)
{
    return LoadLightmaps(room, folder, folder);
}

TLoadReport LoadLightmaps(TRoom& room, const std::string& sceneFolder, const std::string& lightsFolder)
{
    CheckRoomPictures(room, sceneFolder);
    BuildRoom(room, sceneFolder);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_CULL_FACE);
    TLoadReport report;
    for (size_t n = 0; n < room.Lightmaps.size(); ++n) {
        TTextureImage& lightmap = room.Lightmaps[n];
        // Releases the start image's pixels first; the start texture stays
        // until an upload replaces it, so a refused file is drawn black.
        if (LoadImageFile(lightmap, LightmapFileName(static_cast<int>(n), lightsFolder)))
            ++report.Loaded;
        else
            report.Refused.push_back(static_cast<int>(n));
        SetWrap(lightmap, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
        UploadTexture(lightmap);
    }
    return report;
}
