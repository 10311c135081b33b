// The window's live light: lamps placed by dragging them, the computation
// in the background that follows them (solver/live_light.h), the light it
// hands over, and the bake command that reproduces the light on screen.
// No FLTK here and the GL only in UploadLiveLightmaps, so the tests drive
// the same logic the window runs.
//
// A lamp's place is kept as where its centre goes, applied to the lamp as
// the room's plan places it, exactly as `radiosity bake --lamp-at` applies
// it: a lamp moved a hundred times ends where one bake puts it, bit for bit,
// and not where a hundred small float steps would have carried it.
#pragma once

#include "app/commands/cli.h"
#include "scene/lamp_place.h"
#include "scene/room.h"
#include "scene/room_textures.h"
#include "solver/live_light.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TLiveSession {
    std::string RoomFile;  // "" for the built-in room
    std::string SceneFolder;
    uint32_t Seed = 0;  // one for the window's life: a moved lamp keeps the light's grain
    int Threads = 0;    // 0: the usable cores
    TLayoutOptions Layout;  // the window's --texels-per-unit and --atlas-size

    // Every moved lamp's place, one per lamp, by lamp number.
    std::vector<TLampPlace> Places;

    // The room as built, on CPU data: every lightmap at its start light,
    // the lamps as the plan places them. Made on the first request (and
    // again after Create or Load, which read the pictures anew).
    std::optional<TRoom> Base;

    TLiveLight Light;
    uint64_t Running = 0;        // the number of the latest request
    std::string RunningCommand;  // ... and the bake command of its light

    // The last completed full light: a room holding its lightmaps, for Save,
    // and the bake command that writes the same files.
    std::optional<TRoom> LastFull;
    std::string LastFullCommand;
};

// Sets lamp `place.Lamp`'s place, replacing the one it had.
void SetLampPlace(std::vector<TLampPlace>& places, const TLampPlace& place);

// The lamps of the room as its plan places them, on its lamp side, then
// every place applied: what `bake --lamp SIDE --lamp-at ...` builds. Places
// of lamps the room does not have (a room file that lost lamps) are dropped.
void ApplyLampPlaces(TRoom& room, std::vector<TLampPlace>& places);

// After the lamp side changed: each moved lamp keeps the place where the
// mirror now draws it, so the lamps mirror from where they are.
void MirrorLampPlaces(TRoom& room, std::vector<TLampPlace>& places);

// The options of the bake that gives the light of the session's lamps on
// `lampSide`: its room, side, seed, layout and every moved lamp's place. The window
// prints BakeCommandText (app/commands/cli.h) of them.
BakeOptions LiveBakeOptions(const TLiveSession& session, int32_t lampSide);

// Starts the light of the lamps at `places` on `lampSide`, cancelling the
// one running. Builds the base room first where there is none (reading the
// scene's pictures: a file error raises it and nothing starts).
void StartLiveLight(TLiveSession& session, const TRoomPlan& plan, int32_t lampSide);

// The lightmaps of the latest pass of the latest request, if any came since
// the last call; light of an older request is dropped. A completed full
// light becomes the session's LastFull.
std::optional<TLiveLightmaps> TakeLiveLight(TLiveSession& session);

// Puts the lightmaps into the room's pictures (their sizes taken over) and
// makes their textures again: needs the context of `textures` current.
void UploadLiveLightmaps(TRoom& room, TRoomTextures& textures, const TLiveLightmaps& light);

// What the status line says of the light: "First light: pass 3 of 8",
// "Full light: pass 5 of 8", ...
std::string LiveStageText(const TLiveState& state);
