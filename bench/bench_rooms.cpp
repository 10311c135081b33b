#include "bench/bench_rooms.h"

void MakeBlack(TTextureImage& image, int size)
{
    FreePixels(image);
    image.Width = image.Height = size;
    AllocPixels(image);
    for (int k = 0; k < size * size; ++k) {
        uint8_t* pixel = image.Pixels.get() + 4 * k;
        pixel[0] = pixel[1] = pixel[2] = 0;
        pixel[3] = 255;
    }
}

TRoom LoadedRoom(TRoomPlan plan, int lightmapSize)
{
    TRoom room = MakeRoom(std::move(plan));
    LoadRoom(room, RADIOSITY_ASSETS);
    for (TTextureImage& lightmap : room.Lightmaps)
        MakeBlack(lightmap, lightmapSize);
    return room;
}
