#include "app/commands/installed_scene.h"

#include <filesystem>

namespace fs = std::filesystem;

std::string SceneFolderToRead(const std::string& named)
{
    std::error_code error;
    if (!named.empty() || fs::exists("black.bmp", error))
        return named;
    return InstalledSceneFolder();
}

std::string InstalledSceneFolder()
{
    // The program's own file, whatever folder or link it was started from.
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return "";
    // RADIOSITY_SCENE_FROM_PROGRAM: the installed scene folder relative to
    // the installed program's folder, as the install rules place them.
    const fs::path folder = (program.parent_path() / RADIOSITY_SCENE_FROM_PROGRAM).lexically_normal();
    if (!fs::is_regular_file(folder / "black.bmp", error))
        return "";
    return folder.string();
}
