/*
 * Keeps the window's live light in step with dragged lamps. Places are held sorted, one per lamp
 * number, and applied to a copy of a base room that is built once. Each copy goes to the
 * background light as a request, and its number is kept in Running. TakeLiveLight accepts light
 * only from that request. A completed full light is stored as a room holding its pixels, along
 * with its bake command, and UploadLiveLightmaps moves light into the drawn room's textures.
 */
#include "app/window/live_session.h"

#include "app/commands/lightmap_files.h"
#include "app/commands/room_choice.h"
#include "platform/gl.h"

#include <algorithm>
#include <cstring>

namespace {

// The pixels into a picture of their size (none for a lightmap the
// gathering left out).
void TakePixels(TTextureImage& image, const TLightmapPixels& pixels)
{
    // The picture takes the new width and height even when no pixels follow, and keeps none of its
    // old ones.
    FreePixels(image);
    image.Width = pixels.Width;
    image.Height = pixels.Height;
    if (pixels.Rgba.empty())
        return;
    AllocPixels(image);
    // Copies Rgba.size() bytes, so Rgba must not exceed what AllocPixels gave for Width x Height.
    std::memcpy(image.Pixels.get(), pixels.Rgba.data(), pixels.Rgba.size());
}

}  // namespace

void SetLampPlace(std::vector<TLampPlace>& places, const TLampPlace& place)
{
    // Binary search by lamp number keeps the vector sorted with one entry per lamp. With places
    // for lamps 1 and 4, a place for lamp 3 is inserted between them, and a new place for lamp 4
    // overwrites the old one.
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
    // This erases from the caller's vector, so the session forgets these places for good. With a
    // plan of two lamps, a place for lamp 2 is dropped.
    std::erase_if(places, [lamps](const TLampPlace& p) { return p.Lamp < 0 || p.Lamp >= lamps; });
    room.Lamps = room.Plan.Lamps;
    PlaceLamps(room, places);
}

void MirrorLampPlaces(TRoom& room, std::vector<TLampPlace>& places)
{
    // Centres are read from the lamps as currently drawn, before ApplyLampPlaces resets them to
    // the plan. Swapping the two steps would read plan positions.
    for (TLampPlace& place : places)
        if (place.Lamp >= 0 && place.Lamp < static_cast<int>(room.Lamps.size()))
            place.Centre = LampCentre(room, place.Lamp);
    ApplyLampPlaces(room, places);
}

BakeOptions LiveBakeOptions(const TLiveSession& session, int32_t lampSide)
{
    BakeOptions options;
    options.RoomFile = session.RoomFile;
    options.LampSide = lampSide;
    options.Seed = session.Seed;
    options.LampPlaces = session.Places;
    options.Layout = session.Layout;
    return options;
}

void StartLiveLight(TLiveSession& session, const TRoomPlan& plan, int32_t lampSide)
{
    // Built once; every later request copies it, so the pictures are read only here.
    if (!session.Base) {
        TRoomOptions room;
        room.Layout = session.Layout;
        TRoom base = ChosenRoom(plan, room);
        // A picture that cannot be read would light the room black.
        CheckRoomBuildable(base, session.SceneFolder, session.Threads, false);
        LoadRoom(base, session.SceneFolder);
        session.Base = std::move(base);
    }
    TLiveRequest request;
    // A copy, so the base keeps the plan's lamps and its start light.
    request.Room = CopyRoomData(*session.Base);
    request.Room.LampSide = lampSide;
    ApplyLampPlaces(request.Room, session.Places);
    request.Seed = session.Seed;
    request.Threads = session.Threads;
    // Runs after ApplyLampPlaces has dropped out-of-range places, so the command names the same
    // places as the request.
    session.RunningCommand = BakeCommandText(LiveBakeOptions(session, lampSide));
    session.Running = session.Light.Start(std::move(request));
}

std::optional<TLiveLightmaps> TakeLiveLight(TLiveSession& session)
{
    std::optional<TLiveLightmaps> light = session.Light.TakeLightmaps();
    // Nothing came, or it belongs to an older request.
    if (!light || light->Request != session.Running)
        return std::nullopt;
    if (light->Complete && session.Base) {
        TRoom full = CopyRoomData(*session.Base);
        for (size_t i = 0; i < full.Lightmaps.size() && i < light->Lightmaps.size(); ++i)
            TakePixels(full.Lightmaps[i], light->Lightmaps[i]);
        session.LastFull = std::move(full);
        // The command matches this light, because the request number was checked above.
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
    // The clamp keeps the text from going one past the last pass. With PassesDone equal to
    // GatherPasses, it names the last pass.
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
    // Reached only for a Stage value outside the listed ones.
    return "";
}
