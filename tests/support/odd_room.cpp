/*
 * Writes a small OBJ room, its MTL library and two BMP pictures into the folder, and returns the
 * OBJ path. The face lambda appends a usemtl line, fresh vertices and a face that refers to them,
 * so faces share no vertex.
 */
#include "tests/support/odd_room.h"

#include "math/vector.h"
#include "tests/support/image_builder.h"
#include "tests/support/scene_folder.h"

#include <initializer_list>
#include <sstream>
#include <vector>

std::string OddRoomFile(const TempFolder& folder)
{
    std::ostringstream obj, mtl;
    int vertices = 0;
    // OBJ indices are 1-based, and vertices counts across all faces, so each face's indices follow
    // on from the previous face's. Example: the first quad uses 1 2 3 4, the second 5 6 7 8.
    auto face = [&](const char* material, std::initializer_list<TVector3> corners) {
        obj << "usemtl " << material << "\n";
        for (const TVector3& c : corners)
            obj << "v " << c.x << " " << c.y << " " << c.z << "\n";
        obj << "f";
        for (size_t k = 0; k < corners.size(); ++k)
            obj << " " << ++vertices;
        obj << "\n";
    };
    obj << "mtllib odd.mtl\n";
    face("white", {{-5, 0, 4}, {5, 0, 4}, {5, 0, -4}, {-5, 0, -4}});
    face("white", {{-5, 6, -4}, {5, 6, -4}, {5, 6, 4}, {-5, 6, 4}});
    // The back wall at z = -4 carries the picture material.
    face("picture", {{-5, 0, -4}, {5, 0, -4}, {5, 6, -4}, {-5, 6, -4}});
    face("white", {{5, 0, 4}, {-5, 0, 4}, {-5, 6, 4}, {5, 6, 4}});
    face("white", {{-5, 0, 4}, {-5, 0, -4}, {-5, 6, -4}, {-5, 6, 4}});
    face("white", {{5, 0, -4}, {5, 0, 4}, {5, 6, 4}, {5, 6, -4}});
    // The red and blue faces have the very same corners on the wall x = -5, so each of their
    // fragments ties in depth with the other face and with the wall.
    face("red", {{-5, 1, 2}, {-5, 1, -2}, {-5, 4, -2}, {-5, 4, 2}});
    face("blue", {{-5, 1, 2}, {-5, 1, -2}, {-5, 4, -2}, {-5, 4, 2}});
    // The top of a block spanning x 1 to 3, z -1 to 1, height 2; the four faces after it are the
    // block's sides.
    face("picture", {{1, 2, 1}, {3, 2, 1}, {3, 2, -1}, {1, 2, -1}});
    face("white", {{3, 0, 1}, {3, 0, -1}, {3, 2, -1}, {3, 2, 1}});
    face("white", {{1, 0, -1}, {1, 0, 1}, {1, 2, 1}, {1, 2, -1}});
    face("red", {{1, 0, 1}, {3, 0, 1}, {3, 2, 1}, {1, 2, 1}});
    face("white", {{3, 0, -1}, {1, 0, -1}, {1, 2, -1}, {3, 2, -1}});
    // The amber and sky lamps sit just under the ceiling at y 5.9 and the five-cornered warm lamp
    // at 5.8. Their materials give only Ke.
    face("amber", {{-4, 5.9f, -3}, {-2, 5.9f, -3}, {-2, 5.9f, -1}, {-4, 5.9f, -1}});
    face("sky", {{2, 5.9f, 1}, {4, 5.9f, 1}, {4, 5.9f, 3}, {2, 5.9f, 3}});
    face("warm", {{0, 5.8f, 1.2f}, {1.14f, 5.8f, 0.37f}, {0.7f, 5.8f, -0.97f}, {-0.7f, 5.8f, -0.97f},
                  {-1.14f, 5.8f, 0.37f}});
    mtl << "newmtl white\nKd 0.9 0.9 0.9\nnewmtl red\nKd 0.8 0.2 0.2\nnewmtl blue\nKd 0.2 0.2 0.8\n"
           "newmtl picture\nKd 1 1 1\nmap_Kd picture.bmp\n"
           "newmtl amber\nKe 0.9 0.5 0.2\nnewmtl sky\nKe 0.3 0.6 1\nnewmtl warm\nKe 1 0.9 0.72\n";
    const std::string objFile = folder.File("odd.obj");
    const std::string objText = obj.str(), mtlText = mtl.str();
    WriteFileBytes(objFile, std::vector<uint8_t>(objText.begin(), objText.end()));
    WriteFileBytes(folder.File("odd.mtl"), std::vector<uint8_t>(mtlText.begin(), mtlText.end()));
    TBmpBytes picture;
    picture.Width = 5;
    picture.Height = 3;
    picture.Bits = 32;
    // Each stored row is 5 * 4 = 20 bytes, a multiple of 4, so TestPicture's bytes need no row
    // padding.
    picture.PixelData = TestPicture(5, 3, true);
    WriteFileBytes(folder.File("picture.bmp"), BuildBmp(picture));
    WriteFileBytes(folder.File("black.bmp"), FlatBmpBytes(6, 5, {0, 0, 0}));
    return objFile;
}

