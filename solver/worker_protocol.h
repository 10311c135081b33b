// The messages between the gathering and its probe worker processes
// (solver/probe_workers.h), and how they travel over a stream socket.
//
// A message is a header of two 32-bit words, its kind and the bytes of its
// payload, followed by the payload. Both ends are the same program on the
// same machine, so numbers go in the machine's own byte order and floats as
// their bits (the worker renders with exactly the parent's values). The
// decoders check every count and size against the bytes received and
// against the limits below before anything is allocated, and throw
// TProtocolError when a payload does not hold what its kind says.
//
//   parent -> worker   Room       the room as its textures stand, the batch size
//   worker -> parent   Ready      the worker can render this room
//   parent -> worker   Lightmaps  every lightmap texture, after each upload
//   parent -> worker   Probes     a batch of probes, with the batch's number
//   worker -> parent   Colours    the batch's average colours and the
//                                 worker's running figures
//   worker -> parent   Failure    why the worker cannot go on (text)
#pragma once

#include "scene/room.h"
#include "solver/probe.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

enum class TMessageKind : uint32_t { Room = 1, Ready, Lightmaps, Probes, Colours, Failure };

struct TMessage {
    TMessageKind Kind = TMessageKind::Failure;
    std::vector<uint8_t> Payload;
};

// A payload that does not hold what its kind says.
struct TProtocolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The other end is gone, the time ran out, or the socket failed; the text
// says which.
struct TLinkError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Limits a decoder holds a payload to.
constexpr uint32_t MaxPayloadBytes = 1u << 30;
constexpr int32_t MaxTextureSide = 16384;
constexpr uint32_t MaxLamps = 4096;
constexpr uint32_t MaxLampCorners = 4096;
constexpr uint32_t MaxSurfaceSlots = 65536;
constexpr int32_t MaxBatchSize = 2048;

// Waits for no time limit.
constexpr int NoTimeLimit = -1;

// Writes the whole message. Throws TLinkError when the other end has closed
// the socket or `timeoutMs` passes first (never raises SIGPIPE).
void SendMessage(int socket, TMessageKind kind, const std::vector<uint8_t>& payload, int timeoutMs);
// Reads one whole message. False when the other end closed the socket before
// a message began; throws TLinkError when it closes within one, or when
// `timeoutMs` passes first, and TProtocolError for a header of an unknown
// kind or a payload over MaxPayloadBytes.
bool ReceiveMessage(int socket, TMessage& message, int timeoutMs);

// One texture as the GL holds it: its level 0 and how it wraps (textures of
// the room are always filtered linearly, without mipmaps in use). Present
// false: the quad or surface has no texture.
struct TTextureRecord {
    bool Present = false;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t WrapS = 0;
    int32_t WrapT = 0;
    std::vector<uint8_t> Texels;  // Width * Height RGBA texels, row 0 first
};

// What a worker renders: the room's geometry and lamps, its textures, and
// the views a batch holds at most.
struct TRoomRecord {
    float Scale = 1;
    int32_t LampSide = 1;
    TBounds Bounds;
    std::vector<TRoomQuad> Quads;
    std::vector<TLamp> Lamps;
    std::vector<TTextureRecord> Surfaces;   // one per surface slot
    std::vector<TTextureRecord> Lightmaps;  // one per quad
    int32_t BatchSize = 0;
    bool CountFragments = false;
};

// A worker's running totals, sent with every batch's colours: seconds of
// each kind of its work (as TProbeTimes counts them) and the fragment shader
// invocations counted (0 unless asked for).
struct TWorkerFigures {
    TProbeTimes Times;
    int64_t Fragments = 0;
};

std::vector<uint8_t> EncodeRoom(const TRoomRecord& room);
TRoomRecord DecodeRoom(const std::vector<uint8_t>& payload);

std::vector<uint8_t> EncodeLightmaps(const std::vector<TTextureRecord>& lightmaps);
// `count`: the room's quads; the message must hold exactly that many.
std::vector<TTextureRecord> DecodeLightmaps(const std::vector<uint8_t>& payload, size_t count);

std::vector<uint8_t> EncodeProbes(uint32_t batch, const TTexelProbe* probes, int count);
// Every probe's quad must lie below `quads`, and the batch hold 1 to
// `capacity` probes.
void DecodeProbes(const std::vector<uint8_t>& payload, int quads, int capacity, uint32_t& batch,
                  std::vector<TTexelProbe>& probes);

std::vector<uint8_t> EncodeColours(uint32_t batch, const TVector3* colours, int count, const TWorkerFigures& figures);
void DecodeColours(const std::vector<uint8_t>& payload, uint32_t& batch, std::vector<TVector3>& colours,
                   TWorkerFigures& figures);

std::vector<uint8_t> EncodeText(const std::string& text);
std::string DecodeText(const std::vector<uint8_t>& payload);
