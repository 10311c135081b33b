/*
 * Maps the lamp choice to a lamp side and reads and writes the lightmaps as light<N>.bmp files.
 * Loading first rebuilds the room from the scene pictures, then replaces each lightmap from its
 * file and uploads it.
 */
#include "app/lightmap_files.h"

#include "image/image_file.h"
#include "platform/file.h"
#include "platform/gl.h"

int32_t LampSideForItem(int itemIndex)
{
    // Any index other than 0, including -1 when no item is chosen, gives -1.
    return itemIndex == 0 ? 1 : -1;
}

void ChooseLamp(TRoom& room, int itemIndex)
{
    room.LampSide = LampSideForItem(itemIndex);
}

std::string LightmapFileName(int n, const std::string& folder)
{
    return PathInFolder(folder, "light" + std::to_string(n) + ".bmp");
}

int SaveLightmaps(TRoom& room, const std::string& folder)
{
    int written = 0;
    // Every lightmap is attempted. Only writes that succeed are counted, so the result can be less
    // than the lightmap count.
    for (size_t n = 0; n < room.Lightmaps.size(); ++n)
        if (SaveImageFile(room.Lightmaps[n], LightmapFileName(static_cast<int>(n), folder)))
            ++written;
    return written;
}

TLoadReport LoadLightmaps(TRoom& room, const std::string& folder)
{
    return LoadLightmaps(room, folder, folder);
}

TLoadReport LoadLightmaps(TRoom& room, const std::string& sceneFolder, const std::string& lightsFolder)
{
    // The room is rebuilt before loading, so the lightmaps exist to receive the files.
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
        // Wrap and upload run for every lightmap, refused ones included.
        SetWrap(lightmap, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
        UploadTexture(lightmap);
    }
    return report;
}
