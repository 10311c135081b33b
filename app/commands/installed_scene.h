// Where the scene pictures (black.bmp, white.bmp, red.bmp, green.bmp) are
// read from when no folder is named: the working folder, as always, where it
// holds black.bmp; otherwise the scene folder installed with the program
// (`cmake --install`: <prefix>/share/radiosity/assets beside
// <prefix>/bin/radiosity), so that an installed program runs from any folder.
#pragma once

#include <string>

// `named` where it is not ""; otherwise "" (the working folder) when that
// holds black.bmp or no installed scene folder exists, and else the
// installed one.
std::string SceneFolderToRead(const std::string& named);

// The scene folder installed beside the running program, when it holds
// black.bmp; "" otherwise (as for a program run from its build folder).
std::string InstalledSceneFolder();
