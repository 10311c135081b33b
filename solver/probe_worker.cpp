#include "solver/probe_worker.h"

#include "platform/headless_gl.h"
#include "solver/fast_probe.h"
#include "solver/worker_protocol.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

// How long a worker waits for its parent to take an answer, and, after a
// failure, for the parent to close the socket.
constexpr int AnswerTimeMs = 60000;
constexpr int CloseTimeMs = 30000;
// A worker's raster threads: none, it rasterises on the thread that draws.
// All of a batch's layers fall into one raster bin, so a raster thread would
// only take turns with the drawing thread; two such processes fill two cores.
const char* const WorkerRasterThreads = "0";

// Everything a worker holds for the room it renders.
struct TWorker {
    int Socket = -1;
    TRoom Room;
    TProbe Probe;
    TFastProbePtr Fast;
    int BatchSize = 0;
    std::vector<TTexelProbe> Probes;
    std::vector<TVector3> Colours;
};

bool ValidWrap(int32_t wrap)
{
    return wrap == GL_REPEAT || wrap == GL_CLAMP_TO_EDGE || wrap == GL_CLAMP || wrap == GL_MIRRORED_REPEAT ||
           wrap == GL_CLAMP_TO_BORDER;
}

// Makes `image` hold the texture the parent holds: level 0, linear filters
// (no mipmaps in use), its wrap modes; the texels stay in Pixels, as the
// fast path reads pictures of one colour from them.
void MirrorTexture(TTextureImage& image, const TTextureRecord& record)
{
    if (!record.Present) {
        if (image.TextureID != 0)
            glDeleteTextures(1, &image.TextureID);
        image = TTextureImage();
        return;
    }
    if (!ValidWrap(record.WrapS) || !ValidWrap(record.WrapT))
        throw TProtocolError("a texture with an unknown wrap mode");
    if (image.TextureID == 0)
        glGenTextures(1, &image.TextureID);
    glBindTexture(GL_TEXTURE_2D, image.TextureID);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, record.WrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, record.WrapT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, record.Width, record.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 record.Texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    image.Width = record.Width;
    image.Height = record.Height;
    image.Pixels = std::make_unique_for_overwrite<uint8_t[]>(record.Texels.size());
    std::memcpy(image.Pixels.get(), record.Texels.data(), record.Texels.size());
}

void MirrorTextures(std::vector<TTextureImage>& images, const std::vector<TTextureRecord>& records)
{
    images.resize(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        MirrorTexture(images[i], records[i]);
}

void SendToParent(const TWorker& worker, TMessageKind kind, const std::vector<uint8_t>& payload)
{
    SendMessage(worker.Socket, kind, payload, AnswerTimeMs);
}

// The room the parent sent, and the fast path for it: views in layers, the
// lightmaps through nearest copies.
void TakeRoom(TWorker& worker, const TMessage& message)
{
    if (worker.Fast)
        throw TProtocolError("a second room");
    const TRoomRecord record = DecodeRoom(message.Payload);
    TRoom& room = worker.Room;
    room.Scale = record.Scale;
    room.LampSide = record.LampSide;
    room.Bounds = record.Bounds;
    room.Quads = record.Quads;
    room.Lamps = record.Lamps;
    MirrorTextures(room.SurfaceTextures, record.Surfaces);
    MirrorTextures(room.Lightmaps, record.Lightmaps);
    SetProbeView(worker.Probe, ProbeViewSize, ProbeViewSize, room.Scale, 0);
    AllocProbePixels(worker.Probe);
    BuildProbeWeights(worker.Probe);
    TFastProbeSettings settings;
    settings.Placement = TViewPlacement::Layers;
    settings.Sampling = TLightmapSampling::NearestCopies;
    settings.BatchSize = record.BatchSize;
    settings.Slots = 1;  // one batch at a time, rendered on this thread
    settings.CountFragments = record.CountFragments;
    std::string why;
    worker.Fast = CreateFastProbe(room, worker.Probe, settings, why);
    if (!worker.Fast)
        throw std::runtime_error("cannot render here: the fast probe path " + why);
    worker.BatchSize = record.BatchSize;
    SendToParent(worker, TMessageKind::Ready, {});
}

void TakeLightmaps(TWorker& worker, const TMessage& message)
{
    if (!worker.Fast)
        throw TProtocolError("lightmaps before the room");
    MirrorTextures(worker.Room.Lightmaps, DecodeLightmaps(message.Payload, worker.Room.Quads.size()));
    TakeFastProbeLightmaps(*worker.Fast, worker.Probe, worker.Room);
}

void RenderBatch(TWorker& worker, const TMessage& message)
{
    if (!worker.Fast)
        throw TProtocolError("probes before the room");
    uint32_t batch = 0;
    DecodeProbes(message.Payload, static_cast<int>(worker.Room.Quads.size()), worker.BatchSize, batch, worker.Probes);
    const int count = static_cast<int>(worker.Probes.size());
    worker.Colours.resize(worker.Probes.size());
    RenderFastProbes(*worker.Fast, worker.Probe, worker.Room, worker.Probes.data(), count, worker.Colours.data());
    TWorkerFigures figures;
    figures.Times = worker.Probe.Times;
    figures.Fragments = FastProbeFragments(*worker.Fast);
    SendToParent(worker, TMessageKind::Colours, EncodeColours(batch, worker.Colours.data(), count, figures));
}

// Answers the parent's messages until it closes the socket; then ends the
// process at once (the parent waits for it), its GL objects and memory
// going with it.
[[noreturn]] void Serve(TWorker& worker)
{
    TMessage message;
    while (ReceiveMessage(worker.Socket, message, NoTimeLimit)) {
        switch (message.Kind) {
        case TMessageKind::Room:
            TakeRoom(worker, message);
            break;
        case TMessageKind::Lightmaps:
            TakeLightmaps(worker, message);
            break;
        case TMessageKind::Probes:
            RenderBatch(worker, message);
            break;
        default:
            throw TProtocolError("a message a worker does not take");
        }
    }
    std::fflush(nullptr);
    _exit(0);
}

// Tells the parent why the worker stops, then waits (a while at most) for
// the parent to close the socket, so that what the parent is sending meets
// an open socket and the parent reads the reason.
void ReportFailure(int socket, const std::string& why)
{
    try {
        SendMessage(socket, TMessageKind::Failure, EncodeText(why), AnswerTimeMs);
        TMessage ignored;
        while (ReceiveMessage(socket, ignored, CloseTimeMs)) {
        }
    } catch (const std::exception&) {
    }
}

bool ParseNumber(const char* text, long long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

}  // namespace

bool IsProbeWorkerCommand(int argc, const char* const* argv)
{
    return argc >= 2 && std::strcmp(argv[1], ProbeWorkerArgument) == 0;
}

int RunProbeWorker(int argc, const char* const* argv)
{
    long long socket = -1, parent = -1;
    if (argc != 4 || !ParseNumber(argv[2], socket) || !ParseNumber(argv[3], parent) || socket < 0 || socket > INT_MAX) {
        std::fprintf(stderr, "radiosity: %s is the program's own command for its worker processes\n",
                     ProbeWorkerArgument);
        return 2;
    }
    // End with the parent, whenever it ends; if it has already, now.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != static_cast<pid_t>(parent))
        return 1;
    close_range(static_cast<unsigned>(socket) + 1, ~0u, 0);
    signal(SIGPIPE, SIG_IGN);
    setenv("LP_NUM_THREADS", WorkerRasterThreads, 1);
    try {
        // Made at once, while the parent is still building its room; it
        // outlives the worker's GL objects.
        HeadlessContext context(ProbeViewSize, ProbeViewSize);
        TWorker worker;
        worker.Socket = static_cast<int>(socket);
        Serve(worker);
    } catch (const TLinkError&) {
        return 1;  // the parent has gone: no one to tell
    } catch (const std::exception& error) {
        ReportFailure(static_cast<int>(socket), error.what());
    }
    return 1;
}
