#include "app/commands/export.h"

#include "app/commands/command_errors.h"
#include "app/commands/gltf_export.h"
#include "app/commands/installed_scene.h"
#include "app/commands/lightmap_files.h"
#include "app/commands/room_choice.h"
#include "platform/atomic_file.h"
#include "scene/room.h"

#include <stdexcept>
#include <string>

namespace {

// A refused light file would be drawn black, a page of another size would
// put the light in the wrong places: the asset would show a room the files
// do not hold, so each is named and nothing is written.
bool ReportRefused(const TLoadReport& report, const std::string& lightsFolder, std::ostream& err)
{
    for (int n : report.Refused)
        ReportFailure(err, LightmapFileName(report.Kind, n, lightsFolder),
                      "not a picture this program reads (a light file is a BMP picture)");
    for (int n : report.Misfits)
        ReportFailure(err, LightmapFileName(report.Kind, n, lightsFolder),
                      "a page of another size than this room's atlas gives it (made for another room or density?)");
    return !report.Refused.empty() || !report.Misfits.empty();
}

}  // namespace

int RunExport(const ExportOptions& options, std::ostream& err, const TFileWriter& writer)
{
    if (!GltfFormOf(options.OutFile))
        return ReportFailure(err, options.OutFile, "not written (a glTF file is named " + GltfEndings() + ")");
    return RunReported(err, [&] {
        CheckReplaceable(options.OutFile);
        TRoom room = ChosenRoom(RoomOptionsOf(options), [&](const std::string& notice) { PrintMessage(err, notice); });
        // The room and its light as pixels: the asset needs no GL.
        const std::string sceneFolder = SceneFolderToRead(options.SceneFolder);
        CheckRoomBuildable(room, sceneFolder, 1, false);
        for (const std::string& notice : RoomNotices(room))
            PrintMessage(err, notice);
        LoadRoom(room, sceneFolder);
        const std::string& lightsFolder = options.LightsFolder.empty() ? options.SceneFolder : options.LightsFolder;
        if (ReportRefused(ReadLightFiles(room, lightsFolder), lightsFolder, err))
            return 1;
        if (!SaveLitRoom(room, options.OutFile, writer))
            return ReportFailure(err, options.OutFile, "not written (a glTF file is named " + GltfEndings() + ")");
        return 0;
    });
}
