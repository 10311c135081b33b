// The lamp choice and the lightmap file set: light0.bmp .. light15.bmp, file
// N holding the lightmap of quad N, texel (c, r) at column c of the r-th
// stored row (BMP rows are stored bottom-up, so row 0 is the picture's
// bottom row).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The lamp side for an item of the lamp choice: +1 (ceiling) for item 0, -1
// (floor) for any other.
int32_t LampSideForItem(int itemIndex);
// Sets LampSide for the chosen item. Nothing else: the lightmaps keep the
// light of the old position until they are computed again.
void ChooseLamp(int itemIndex);

// "light<N>.bmp" in `folder` ("" = the working directory).
std::string LightmapFileName(int n, const std::string& folder = "");

// Writes lightmap N to its file for N = 0 .. 15 in order, each replacing its
// old file whole. A lightmap without pixels writes nothing (so a save before
// any create or load writes no file). A file error ends it at that file.
// Returns how many files were written.
int SaveLightmaps(const std::string& folder = "");

struct TLoadReport {
    int Loaded = 0;             // files the reader took
    std::vector<int> Refused;   // files that exist but whose content the reader refused
};

// Builds the room afresh from the scene pictures in `folder`, then replaces
// each lightmap by its file from `folder`, clamped to the edge and uploaded.
// No computation: the room is lit by the files whatever the lamp side.
//
// A missing or unreadable file ends it with that file's error: lightmaps
// before it hold their files, it and those after it keep the black start
// texture (its own pixels released). A file the reader refuses leaves its
// lightmap without pixels, still drawn with the black start texture, and the
// loading goes on.
TLoadReport LoadLightmaps(const std::string& folder = "");
