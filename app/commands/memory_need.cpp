#include "app/commands/memory_need.h"

#include "app/commands/number_text.h"
#include "image/texture_level.h"
#include "raster/probe_view.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// The bytes a picture of width x height takes for each of its texels: its
// pixels (4), and the level the GL would hold (4), kept again as the pool
// of texel groups the vector code reads (16 a texel of the level, which may
// be larger than the picture), and with the GL a texture of all its levels.
double BytesOfPicture(int64_t width, int64_t height, bool withGl)
{
    if (width <= 0 || height <= 0)
        return 0;
    const TLevelSize level = UploadedLevelSize(static_cast<int>(width), static_cast<int>(height));
    const double levelTexels = static_cast<double>(level.Width + 1) * (level.Height + 1);
    double bytes = 4.0 * width * height + 20.0 * levelTexels;
    if (withGl)
        bytes += 4.0 * levelTexels * 4 / 3;
    return bytes;
}

// A figure of /proc/meminfo in bytes ("MemAvailable:  23996988 kB").
int64_t MemInfo(const std::string& field)
{
    std::ifstream info("/proc/meminfo");
    for (std::string name; info >> name;) {
        int64_t kb = 0;
        std::string unit;
        info >> kb >> unit;
        if (name == field + ":")
            return kb * 1024;
    }
    return -1;
}

// A figure of this process's status in bytes ("VmSize:  123456 kB").
int64_t ProcessStatus(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1)) * 1024;
    return 0;
}

// The control group's limit less its use, where it has one: the group of
// this process (cgroup v2: "0::/path").
int64_t ControlGroupRoom()
{
    std::ifstream self("/proc/self/cgroup");
    std::string line, group;
    while (std::getline(self, line))
        if (line.rfind("0::", 0) == 0)
            group = line.substr(3);
    if (group.empty())
        return -1;
    const std::string folder = "/sys/fs/cgroup" + group;
    std::ifstream maxFile(folder + "/memory.max"), currentFile(folder + "/memory.current");
    std::string max;
    int64_t current = 0;
    if (!(maxFile >> max) || max == "max" || !(currentFile >> current))
        return -1;
    return std::max<int64_t>(std::stoll(max) - current, 0);
}

}  // namespace

TMemoryNeed RoomMemoryNeed(const TRoom& room, const TRoomPictureSizes& sizes, int threads, bool withGl)
{
    TMemoryNeed need;
    const std::vector<TRoomFace> faces = FacesAsPlanned(room);
    if (NeedsAtlas(faces, room.LayoutOptions, HasFileLayout(room.Plan))) {
        // Pages a quarter larger than the texels that gather (padding and
        // packing), each texel as a lightmap's and with its record of where
        // it gathers.
        need.AtlasTexels = static_cast<int64_t>(
            AtlasTexelsAbout(faces, room.LayoutOptions, sizes.Start.Width, sizes.Start.Height));
        const double perTexel = 1.25 * (4 + 20 + 6 + (withGl ? 4.0 * 4 / 3 : 0)) + sizeof(TAtlasTexel);
        need.Lightmaps = static_cast<int64_t>(perTexel * static_cast<double>(need.AtlasTexels));
    } else {
        const double lightmap = BytesOfPicture(sizes.Start.Width, sizes.Start.Height, withGl) +
                                6.0 * sizes.Start.Width * sizes.Start.Height;  // a pass's light, and its exchange
        need.Lightmaps = static_cast<int64_t>(lightmap * static_cast<double>(faces.size()));
    }
    double pictures = 0;
    for (const TPictureSize& size : sizes.Surfaces)
        pictures += BytesOfPicture(size.Width, size.Height, withGl);
    need.Pictures = static_cast<int64_t>(pictures);
    // Each thread: eight views, and for every quad two triangles set up
    // with what their shading reads; the scene: every quad and lamp once.
    const int64_t quads = static_cast<int64_t>(room.Plan.Faces.size());
    const int64_t perThread = 8 * static_cast<int64_t>(ViewStride(32)) * 4 +
                              quads * 2 * static_cast<int64_t>(sizeof(TViewScratch::TDrawnTriangle) +
                                                               sizeof(TViewScratch::TShadeRecord));
    need.Drawing = std::max(threads, 1) * perThread + quads * 256 + static_cast<int64_t>(room.Plan.Lamps.size()) * 256;
    need.Program = int64_t{64} << 20;
    return need;
}

int64_t MemoryAvailable(std::string& limitedBy)
{
    int64_t available = std::numeric_limits<int64_t>::max();
    limitedBy = "this machine has free";
    const int64_t free = MemInfo("MemAvailable"), swap = MemInfo("SwapFree");
    if (free >= 0)
        available = free + std::max<int64_t>(swap, 0);
    const int64_t group = ControlGroupRoom();
    if (group >= 0 && group < available) {
        available = group;
        limitedBy = "the control group of this process leaves it";
    }
    struct rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const int64_t left = std::max<int64_t>(static_cast<int64_t>(limit.rlim_cur) - ProcessStatus("VmSize"), 0);
        if (left < available) {
            available = left;
            limitedBy = "this process may still use (ulimit -v)";
        }
    }
    return available;
}

std::string ByteText(int64_t bytes)
{
    static const char* const Units[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1000 && unit < 6) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, Units[unit]);
    return text;
}

void CheckMemoryNeed(const TRoom& room, const TRoomPictureSizes& sizes, const TMemoryNeed& need, int64_t available,
                     const std::string& limitedBy)
{
    if (need.Total() <= available)
        return;
    const bool atlas = need.AtlasTexels > 0;
    const std::string lightmaps =
        atlas ? "an atlas of about " + GroupThousands(need.AtlasTexels) + " texels"
              : GroupThousands(static_cast<int64_t>(room.Plan.Faces.size())) + " lightmaps of " +
                    std::to_string(sizes.Start.Width) + " x " + std::to_string(sizes.Start.Height) +
                    " texels (the size of black.bmp)";
    std::string shrink;
    if (need.Lightmaps >= need.Pictures)
        shrink = atlas ? "ask for fewer texels per unit (--texels-per-unit)"
                       : "make black.bmp smaller (its size is every lightmap's), or give the room fewer quads";
    else
        shrink = "make the room's pictures smaller";
    throw std::runtime_error("the room needs about " + ByteText(need.Total()) + " of memory to be lit (" + lightmaps +
                             ": " + ByteText(need.Lightmaps) + "; its pictures: " + ByteText(need.Pictures) +
                             "), more than the " + ByteText(available) + " " + limitedBy + ": " + shrink);
}
