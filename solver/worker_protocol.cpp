/*
 * Frames typed messages over a stream socket, and turns rooms, lightmaps, probe batches, colours
 * and text into payloads and back. Each message is an 8-byte header holding its kind and payload
 * size, then the payload itself. Both parts go out through SendAll and come in through ReceiveAll,
 * which poll against a single deadline for the whole message. TWriter lays values down as their
 * raw bytes, so both ends must share byte order and struct layout. TReader takes the values back
 * in the same order, and each decoder checks counts, indices, ranges and that no bytes are left
 * over, throwing TProtocolError otherwise.
 */
#include "solver/worker_protocol.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <type_traits>

namespace {

// Appends plain values to a payload.
class TWriter {
public:
    template <class T>
    void Put(const T& value)
    {
        // The bytes are raw, in host order and layout, so a Get on the other end must name the
        // same type at the same point.
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        Bytes.insert(Bytes.end(), bytes, bytes + sizeof value);
    }
    void PutBytes(const uint8_t* data, size_t count) { Bytes.insert(Bytes.end(), data, data + count); }
    std::vector<uint8_t> Bytes;
};

// Takes plain values from a payload, never past its end.
class TReader {
public:
    explicit TReader(const std::vector<uint8_t>& payload) : Payload(payload) {}

    template <class T>
    T Get()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T value;
        std::memcpy(&value, Take(sizeof value), sizeof value);
        return value;
    }
    const uint8_t* Take(size_t count)
    {
        // This is written as a subtraction because At never exceeds the size, so it cannot wrap,
        // where At + count could wrap for a huge count.
        if (count > Payload.size() - At)
            throw TProtocolError("a message ends before its content");
        const uint8_t* start = Payload.data() + At;
        At += count;
        return start;
    }
    // A count of items of `itemBytes` each, no more than `limit` and no more
    // than the bytes left can hold.
    uint32_t GetCount(uint32_t limit, size_t itemBytes, const char* what)
    {
        const auto count = Get<uint32_t>();
        // Checking the count against the bytes left, with itemBytes as the least each item can
        // take, keeps a forged count from sizing a large vector before any item is read. With 100
        // bytes left and 36-byte probes, at most 2 pass.
        if (count > limit || (itemBytes > 0 && count > (Payload.size() - At) / itemBytes))
            throw TProtocolError(std::string("a message holds an impossible number of ") + what);
        return count;
    }
    void End() const
    {
        // Each decoder ends here, so trailing bytes are refused just as missing ones are.
        if (At != Payload.size())
            throw TProtocolError("a message holds more than its content");
    }

private:
    const std::vector<uint8_t>& Payload;
    size_t At = 0;
};

using TClock = std::chrono::steady_clock;

// Milliseconds left until `deadline` for poll: -1 without a limit.
int MillisecondsLeft(bool limited, TClock::time_point deadline)
{
    if (!limited)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    // Past the deadline this gives 0, so poll only checks readiness and a late wait times out at
    // once.
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until the socket is ready for `events`; throws when the time runs out.
void WaitFor(int socket, short events, bool limited, TClock::time_point deadline)
{
    for (;;) {
        pollfd entry{socket, events, 0};
        const int ready = poll(&entry, 1, MillisecondsLeft(limited, deadline));
        // Any returned event counts, an error or hang-up included; the send or recv that follows
        // then reports it.
        if (ready > 0)
            return;
        if (ready == 0)
            throw TLinkError("no answer in time");
        // An interrupted poll loops and recomputes the time left from the same deadline.
        if (errno != EINTR)
            throw TLinkError(std::string("cannot wait on the socket: ") + std::strerror(errno));
    }
}

void SendAll(int socket, const uint8_t* data, size_t count, bool limited, TClock::time_point deadline)
{
    while (count > 0) {
        WaitFor(socket, POLLOUT, limited, deadline);
        // MSG_NOSIGNAL turns a closed peer into EPIPE rather than a SIGPIPE, and MSG_DONTWAIT
        // keeps a partial buffer from blocking past the deadline; EAGAIN goes back to poll.
        const ssize_t sent = send(socket, data, count, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            throw TLinkError(errno == EPIPE || errno == ECONNRESET ? "the other end has gone"
                                                                   : std::string("cannot send: ") + std::strerror(errno));
        }
        data += sent;
        count -= static_cast<size_t>(sent);
    }
}

// Reads `count` bytes; false when the other end closed before the first.
bool ReceiveAll(int socket, uint8_t* data, size_t count, bool limited, TClock::time_point deadline)
{
    size_t got = 0;
    while (got < count) {
        WaitFor(socket, POLLIN, limited, deadline);
        const ssize_t n = recv(socket, data + got, count - got, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            // A reset before any byte counts as a plain close, like a zero-byte recv; once part of
            // the buffer has arrived, either one is an error.
            if (errno == ECONNRESET && got == 0)
                return false;
            throw TLinkError(std::string("cannot receive: ") + std::strerror(errno));
        }
        if (n == 0) {
            if (got == 0)
                return false;
            throw TLinkError("the other end has gone in the middle of a message");
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

void PutTexture(TWriter& out, const TTextureRecord& texture)
{
    // One byte, 0 or 1; an absent texture is that byte alone.
    out.Put<uint8_t>(texture.Present ? 1 : 0);
    if (!texture.Present)
        return;
    out.Put(texture.Width);
    out.Put(texture.Height);
    out.Put(texture.WrapS);
    out.Put(texture.WrapT);
    // GetTexture takes exactly Width × Height × 4 bytes, so Texels must hold that many for the
    // next field to line up; a 2 × 3 texture is 1 + 16 + 24 = 41 bytes.
    out.PutBytes(texture.Texels.data(), texture.Texels.size());
}

TTextureRecord GetTexture(TReader& in)
{
    TTextureRecord texture;
    const auto present = in.Get<uint8_t>();
    if (present > 1)
        throw TProtocolError("a texture record is neither present nor absent");
    texture.Present = present == 1;
    if (!texture.Present)
        return texture;
    texture.Width = in.Get<int32_t>();
    texture.Height = in.Get<int32_t>();
    texture.WrapS = in.Get<int32_t>();
    texture.WrapT = in.Get<int32_t>();
    // The sides are limited before the multiplication, so the byte count stays bounded; Take then
    // refuses it if the payload is shorter.
    if (texture.Width < 1 || texture.Height < 1 || texture.Width > MaxTextureSide || texture.Height > MaxTextureSide)
        throw TProtocolError("a texture of an impossible size");
    const size_t bytes = static_cast<size_t>(texture.Width) * texture.Height * 4;
    const uint8_t* texels = in.Take(bytes);
    texture.Texels.assign(texels, texels + bytes);
    return texture;
}

void PutTextures(TWriter& out, const std::vector<TTextureRecord>& textures)
{
    out.Put(static_cast<uint32_t>(textures.size()));
    for (const TTextureRecord& texture : textures)
        PutTexture(out, texture);
}

std::vector<TTextureRecord> GetTextures(TReader& in, uint32_t limit)
{
    // Each record takes at least its presence byte, hence an item size of 1.
    std::vector<TTextureRecord> textures(in.GetCount(limit, 1, "textures"));
    for (TTextureRecord& texture : textures)
        texture = GetTexture(in);
    return textures;
}

void PutVector(TWriter& out, const TVector3& v)
{
    out.Put(v.x);
    out.Put(v.y);
    out.Put(v.z);
}

TVector3 GetVector(TReader& in)
{
    TVector3 v;
    v.x = in.Get<float>();
    v.y = in.Get<float>();
    v.z = in.Get<float>();
    return v;
}

void PutQuad(TWriter& out, const TRoomQuad& quad)
{
    for (const TVector3& corner : quad.Corners)
        PutVector(out, corner);
    PutVector(out, quad.Normal);
    out.Put(static_cast<int32_t>(quad.Surface));
}

TRoomQuad GetQuad(TReader& in, uint32_t surfaces)
{
    TRoomQuad quad;
    for (TVector3& corner : quad.Corners)
        corner = GetVector(in);
    quad.Normal = GetVector(in);
    const auto surface = in.Get<int32_t>();
    // The index is checked against the surfaces decoded so far, which is why the room writes
    // Surfaces before Quads.
    if (surface < 0 || static_cast<uint32_t>(surface) >= surfaces)
        throw TProtocolError("a quad's surface slot does not exist");
    quad.Surface = surface;
    return quad;
}

void PutLamp(TWriter& out, const TLamp& lamp)
{
    out.Put(static_cast<uint32_t>(lamp.Corners.size()));
    for (const TVector3& corner : lamp.Corners)
        PutVector(out, corner);
    PutVector(out, lamp.Colour);
}

TLamp GetLamp(TReader& in)
{
    TLamp lamp;
    // Zero corners pass here; each corner is three floats.
    lamp.Corners.resize(in.GetCount(MaxLampCorners, 3 * sizeof(float), "lamp corners"));
    for (TVector3& corner : lamp.Corners)
        corner = GetVector(in);
    lamp.Colour = GetVector(in);
    return lamp;
}

// Four corners and a normal of three floats each, plus the surface index: 64 bytes with 4-byte
// floats, the least a quad record takes.
constexpr size_t QuadBytes = 15 * sizeof(float) + sizeof(int32_t);
// Quad, column and row, then centre and up: 36 bytes with 4-byte values.
constexpr size_t ProbeBytes = 3 * sizeof(int32_t) + 6 * sizeof(float);

}  // namespace

void SendMessage(int socket, TMessageKind kind, const std::vector<uint8_t>& payload, int timeoutMs)
{
    if (payload.size() > MaxPayloadBytes)
        throw TProtocolError("a message too large to send");
    // A negative timeout means no limit, and the deadline then goes unused.
    const bool limited = timeoutMs >= 0;
    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    // Kind, then size, as host-order 32-bit words.
    const uint32_t header[2] = {static_cast<uint32_t>(kind), static_cast<uint32_t>(payload.size())};
    SendAll(socket, reinterpret_cast<const uint8_t*>(header), sizeof header, limited, deadline);
    SendAll(socket, payload.data(), payload.size(), limited, deadline);
}

bool ReceiveMessage(int socket, TMessage& message, int timeoutMs)
{
    const bool limited = timeoutMs >= 0;
    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    uint32_t header[2] = {0, 0};
    if (!ReceiveAll(socket, reinterpret_cast<uint8_t*>(header), sizeof header, limited, deadline))
        return false;
    // Any kind outside the range Room through Failure is refused here.
    if (header[0] < static_cast<uint32_t>(TMessageKind::Room) || header[0] > static_cast<uint32_t>(TMessageKind::Failure))
        throw TProtocolError("a message of an unknown kind");
    if (header[1] > MaxPayloadBytes)
        throw TProtocolError("a message too large to take");
    message.Kind = static_cast<TMessageKind>(header[0]);
    message.Payload.resize(header[1]);
    // An empty payload reads as true without polling; false therefore means the peer closed right
    // after the header, which is an error once a payload was due.
    if (!ReceiveAll(socket, message.Payload.data(), message.Payload.size(), limited, deadline) && header[1] > 0)
        throw TLinkError("the other end has gone in the middle of a message");
    return true;
}

std::vector<uint8_t> EncodeRoom(const TRoomRecord& room)
{
    TWriter out;
    // The field order here is the wire format and must match DecodeRoom step for step.
    out.Put(room.Scale);
    out.Put(room.LampSide);
    PutVector(out, room.Bounds.Min);
    PutVector(out, room.Bounds.Max);
    out.Put(room.BatchSize);
    out.Put<uint8_t>(room.CountFragments ? 1 : 0);
    PutTextures(out, room.Surfaces);
    out.Put(static_cast<uint32_t>(room.Quads.size()));
    for (const TRoomQuad& quad : room.Quads)
        PutQuad(out, quad);
    out.Put(static_cast<uint32_t>(room.Lamps.size()));
    for (const TLamp& lamp : room.Lamps)
        PutLamp(out, lamp);
    PutTextures(out, room.Lightmaps);
    return out.Bytes;
}

TRoomRecord DecodeRoom(const std::vector<uint8_t>& payload)
{
    TReader in(payload);
    TRoomRecord room;
    room.Scale = in.Get<float>();
    room.LampSide = in.Get<int32_t>();
    room.Bounds.Min = GetVector(in);
    room.Bounds.Max = GetVector(in);
    room.BatchSize = in.Get<int32_t>();
    if (room.BatchSize < 1 || room.BatchSize > MaxBatchSize)
        throw TProtocolError("a batch size out of range");
    const auto countFragments = in.Get<uint8_t>();
    if (countFragments > 1)
        throw TProtocolError("a room message whose fragment counting is neither on nor off");
    room.CountFragments = countFragments == 1;
    room.Surfaces = GetTextures(in, MaxSurfaceSlots);
    room.Quads.resize(in.GetCount(MaxRoomQuads, QuadBytes, "quads"));
    for (TRoomQuad& quad : room.Quads)
        quad = GetQuad(in, static_cast<uint32_t>(room.Surfaces.size()));
    // Each lamp record starts with its 4-byte corner count, the least it can take.
    room.Lamps.resize(in.GetCount(MaxLamps, sizeof(uint32_t), "lamps"));
    for (TLamp& lamp : room.Lamps)
        lamp = GetLamp(in);
    room.Lightmaps = GetTextures(in, MaxRoomQuads);
    // Lightmaps go one per quad, index for index.
    if (room.Lightmaps.size() != room.Quads.size())
        throw TProtocolError("a room whose lightmaps are not one per quad");
    in.End();
    return room;
}

std::vector<uint8_t> EncodeLightmaps(const std::vector<TTextureRecord>& lightmaps)
{
    TWriter out;
    PutTextures(out, lightmaps);
    return out.Bytes;
}

std::vector<TTextureRecord> DecodeLightmaps(const std::vector<uint8_t>& payload, size_t count)
{
    TReader in(payload);
    std::vector<TTextureRecord> lightmaps = GetTextures(in, MaxRoomQuads);
    if (lightmaps.size() != count)
        throw TProtocolError("lightmaps that are not one per quad");
    in.End();
    return lightmaps;
}

std::vector<uint8_t> EncodeProbes(uint32_t batch, const TTexelProbe* probes, int count)
{
    TWriter out;
    out.Put(batch);
    out.Put(static_cast<uint32_t>(count));
    for (int k = 0; k < count; ++k) {
        const TTexelProbe& probe = probes[k];
        // Only Quad, Column, Row, Centre and Up cross the link; Column and Row are read back as
        // int32_t.
        out.Put(static_cast<int32_t>(probe.Quad));
        out.Put(probe.Column);
        out.Put(probe.Row);
        PutVector(out, probe.Centre);
        PutVector(out, probe.Up);
    }
    return out.Bytes;
}

void DecodeProbes(const std::vector<uint8_t>& payload, int quads, int capacity, uint32_t& batch,
                  std::vector<TTexelProbe>& probes)
{
    TReader in(payload);
    batch = in.Get<uint32_t>();
    const uint32_t count = in.GetCount(static_cast<uint32_t>(capacity), ProbeBytes, "probes");
    // An empty batch is refused, as is one larger than the receiver's capacity.
    if (count == 0)
        throw TProtocolError("a batch without probes");
    probes.resize(count);
    for (TTexelProbe& probe : probes) {
        probe.Quad = in.Get<int32_t>();
        // The quad index is checked against the receiver's quad count before anything uses it.
        if (probe.Quad < 0 || probe.Quad >= quads)
            throw TProtocolError("a probe of a quad that does not exist");
        probe.Column = in.Get<int32_t>();
        probe.Row = in.Get<int32_t>();
        probe.Centre = GetVector(in);
        probe.Up = GetVector(in);
    }
    in.End();
}

std::vector<uint8_t> EncodeColours(uint32_t batch, const TVector3* colours, int count, const TWorkerFigures& figures)
{
    TWriter out;
    out.Put(batch);
    // The figures struct goes as raw bytes, so both ends must share its layout.
    out.Put(figures);
    out.Put(static_cast<uint32_t>(count));
    for (int k = 0; k < count; ++k)
        PutVector(out, colours[k]);
    return out.Bytes;
}

void DecodeColours(const std::vector<uint8_t>& payload, uint32_t& batch, std::vector<TVector3>& colours,
                   TWorkerFigures& figures)
{
    TReader in(payload);
    batch = in.Get<uint32_t>();
    figures = in.Get<TWorkerFigures>();
    // The count is bounded by MaxBatchSize only; it is not compared here with the probes that were
    // sent.
    colours.resize(in.GetCount(static_cast<uint32_t>(MaxBatchSize), 3 * sizeof(float), "colours"));
    for (TVector3& colour : colours)
        colour = GetVector(in);
    in.End();
}

std::vector<uint8_t> EncodeText(const std::string& text)
{
    // The text is the whole payload, with no length or terminator of its own; the header's size
    // bounds it.
    return {text.begin(), text.end()};
}

std::string DecodeText(const std::vector<uint8_t>& payload)
{
    return {payload.begin(), payload.end()};
}
