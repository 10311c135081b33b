#include "app/window/live_session.h"

#include "app/commands/lightmap_files.h"
#include "platform/gl.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// The pixels into a picture of their size (none for a lightmap the
// gathering left out).
void TakePixels(TTextureImage& image, const TLightmapPixels& pixels)
{
    FreePixels(image);
    image.Width = pixels.Width;
    image.Height = pixels.Height;
    if (pixels.Rgba.empty())
        return;
    AllocPixels(image);
    std::memcpy(image.Pixels.get(), pixels.Rgba.data(), pixels.Rgba.size());
}

const char* SideName(int32_t side)
{
    for (const TLampSideName& name : LampSideNames)
        if (name.Side == side)
            return name.Name;
    return LampSideNames[0].Name;
}

}  // namespace

void SetLampPlace(std::vector<TLampPlace>& places, const TLampPlace& place)
{
    auto at = std::lower_bound(places.begin(), places.end(), place.Lamp,
                               [](const TLampPlace& p, int lamp) { return p.Lamp < lamp; });
    if (at != places.end() && at->Lamp == place.Lamp)
        *at = place;
    else
        places.insert(at, place);
}

void ApplyLampPlaces(TRoom& room, std::vector<TLampPlace>& places)
{
    const int lamps = static_cast<int>(room.Plan.Lamps.size());
    std::erase_if(places, [lamps](const TLampPlace& p) { return p.Lamp < 0 || p.Lamp >= lamps; });
    room.Lamps = room.Plan.Lamps;
    PlaceLamps(room, places);
}

void MirrorLampPlaces(TRoom& room, std::vector<TLampPlace>& places)
{
    for (TLampPlace& place : places)
        if (place.Lamp >= 0 && place.Lamp < static_cast<int>(room.Lamps.size()))
            place.Centre = LampCentre(room, place.Lamp);
    ApplyLampPlaces(room, places);
}

std::string ShellWord(const std::string& word)
{
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
        return std::isalnum(c) || std::strchr("_-+./:,=@%", c);
    });
    if (plain)
        return word;
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string BakeCommandText(const std::string& roomFile, int32_t lampSide, uint32_t seed,
                            const std::vector<TLampPlace>& places)
{
    std::string text = "radiosity bake";
    if (!roomFile.empty())
        text += " --room " + ShellWord(roomFile);
    text += std::string(" --lamp ") + SideName(lampSide) + " --seed " + std::to_string(seed);
    for (const TLampPlace& place : places)
        text += " --lamp-at " + ShellWord(LampPlaceText(place));
    return text;
}

void StartLiveLight(TLiveSession& session, const TRoomPlan& plan, int32_t lampSide)
{
    if (!session.Base) {
        TRoom base = MakeRoom(plan);
        // A picture that cannot be read would light the room black.
        CheckRoomPictures(base, session.SceneFolder);
        LoadRoom(base, session.SceneFolder);
        session.Base = std::move(base);
    }
    TLiveRequest request;
    request.Room = CopyRoomData(*session.Base);
    request.Room.LampSide = lampSide;
    ApplyLampPlaces(request.Room, session.Places);
    request.Seed = session.Seed;
    request.Threads = session.Threads;
    session.RunningCommand = BakeCommandText(session.RoomFile, lampSide, session.Seed, session.Places);
    session.Running = session.Light.Start(std::move(request));
}

std::optional<TLiveLightmaps> TakeLiveLight(TLiveSession& session)
{
    std::optional<TLiveLightmaps> light = session.Light.TakeLightmaps();
    if (!light || light->Request != session.Running)
        return std::nullopt;
    if (light->Complete && session.Base) {
        TRoom full = CopyRoomData(*session.Base);
        for (size_t i = 0; i < full.Lightmaps.size() && i < light->Lightmaps.size(); ++i)
            TakePixels(full.Lightmaps[i], light->Lightmaps[i]);
        session.LastFull = std::move(full);
        session.LastFullCommand = session.RunningCommand;
    }
    return light;
}

void UploadLiveLightmaps(TRoom& room, TRoomTextures& textures, const TLiveLightmaps& light)
{
    for (size_t i = 0; i < room.Lightmaps.size() && i < light.Lightmaps.size(); ++i)
        TakePixels(room.Lightmaps[i], light.Lightmaps[i]);
    UploadLightmapTextures(room, textures);
}

std::string LiveStageText(const TLiveState& state)
{
    const std::string passes = "pass " + std::to_string(std::min(state.PassesDone + 1, GatherPasses)) + " of " +
                               std::to_string(GatherPasses);
    switch (state.Stage) {
    case TLiveStage::Idle:
        return "Starting the light";
    case TLiveStage::FirstLight:
        return "First light: " + passes;
    case TLiveStage::FullLight:
        return "Full light: " + passes;
    case TLiveStage::Done:
        return "Full light complete";
    case TLiveStage::Cancelled:
        return "Light cancelled: the room keeps the light of the last pass that ended";
    case TLiveStage::Failed:
        return "Light failed: " + state.Failure;
    }
    return "";
}
