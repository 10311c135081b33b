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
    return LightmapFileName(TLayoutKind::LightmapPerQuad, n, folder);
}

std::string LightmapFileName(TLayoutKind kind, int n, const std::string& folder)
{
    const char* stem = kind == TLayoutKind::Atlas ? "lightmap" : "light";
    return PathInFolder(folder, stem + std::to_string(n) + ".bmp");
}

int WriteLightmaps(TAtomicFileSet& set, TRoom& room, const std::string& folder)
{
    int written = 0;
    for (size_t n = 0; n < room.Lightmaps.size(); ++n) {
        TTextureImage& lightmap = room.Lightmaps[n];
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
    TAtomicFileSet set(writer);
    const int written = WriteLightmaps(set, room, folder);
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
        if (read)
            read(static_cast<int>(n));
    }
    return report;
}

TLoadReport LoadLightmaps(TRoom& room, TRoomTextures& textures, const std::string& sceneFolder,
                          const std::string& lightsFolder)
{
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
