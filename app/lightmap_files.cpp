#include "app/lightmap_files.h"

#include "image/image_file.h"
#include "platform/file.h"
#include "platform/gl.h"
#include "scene/room.h"

int32_t LampSideForItem(int itemIndex)
{
    return itemIndex == 0 ? 1 : -1;
}

void ChooseLamp(int itemIndex)
{
    LampSide = LampSideForItem(itemIndex);
}

std::string LightmapFileName(int n, const std::string& folder)
{
    return PathInFolder(folder, "light" + std::to_string(n) + ".bmp");
}

int SaveLightmaps(const std::string& folder)
{
    int written = 0;
    for (int n = 0; n < RoomQuadCount; ++n)
        if (SaveImageFile(Lightmaps[n], LightmapFileName(n, folder)))
            ++written;
    return written;
}

TLoadReport LoadLightmaps(const std::string& folder)
{
    BuildRoom(folder);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_CULL_FACE);
    TLoadReport report;
    for (int n = 0; n < RoomQuadCount; ++n) {
        TTextureImage& lightmap = Lightmaps[n];
        // Releases the start image's pixels first; the start texture stays
        // until an upload replaces it, so a refused file is drawn black.
        if (LoadImageFile(lightmap, LightmapFileName(n, folder)))
            ++report.Loaded;
        else
            report.Refused.push_back(n);
        SetWrap(lightmap, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
        UploadTexture(lightmap);
    }
    return report;
}
