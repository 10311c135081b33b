#include "app/export.h"

#include "app/gltf_export.h"
#include "app/installed_scene.h"
#include "app/lightmap_files.h"
#include "platform/file.h"
#include "platform/headless_gl.h"
#include "scene/renderer.h"
#include "scene/room.h"
#include "scene/room_file.h"

#include <stdexcept>
#include <string>

namespace {

// A refused light file would be drawn black: the asset would show a room
// the files do not hold, so each is named and nothing is written.
bool ReportRefused(const TLoadReport& report, const std::string& lightsFolder, std::ostream& err)
{
    for (int n : report.Refused)
        err << "radiosity: " << LightmapFileName(n, lightsFolder)
            << ": not a picture this program reads (a light file is a BMP picture)\n";
    return !report.Refused.empty();
}

}  // namespace

int RunExport(const ExportOptions& options, std::ostream& err)
{
    if (!GltfFormOf(options.OutFile)) {
        err << "radiosity: " << options.OutFile << ": not written (a glTF file is named .glb or .gltf)\n";
        return 1;
    }
    try {
        TRoom room = MakeRoom(options.RoomFile.empty() ? BuiltInRoomPlan() : ReadRoomFile(options.RoomFile));
        room.LampSide = options.LampSide;
        // The context holds the room's textures; nothing is drawn into its target.
        HeadlessContext context(1, 1);
        InitialGLState();
        const std::string& lightsFolder = options.LightsFolder.empty() ? options.SceneFolder : options.LightsFolder;
        if (ReportRefused(LoadLightmaps(room, SceneFolderToRead(options.SceneFolder), lightsFolder), lightsFolder, err))
            return 1;
        SaveLitRoom(room, options.OutFile);
        return 0;
    } catch (const EInOutError& error) {
        err << "radiosity: " << error.FileName << ": " << error.what() << "\n";
        return 1;
    } catch (const std::exception& error) {
        err << "radiosity: " << error.what() << "\n";
        return 1;
    }
}
