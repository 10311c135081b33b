// The messages between the gathering and its probe workers: what goes in
// comes out bit for bit, a payload that does not hold what it says is
// refused before anything is read past its end, and the framing over a
// socket sees the other end go.
#include "solver/worker_protocol.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

namespace {

// Gives a present texture of width·height RGBA texels, 4 bytes each, filled with seed + 7k wrapped
// to a byte. Different seeds give different bytes, so a swapped or shifted texture shows up in the
// comparison.
TTextureRecord Texture(int width, int height, uint8_t seed)
{
    TTextureRecord texture;
    texture.Present = true;
    texture.Width = width;
    texture.Height = height;
    texture.WrapS = 0x812F;  // GL_CLAMP_TO_EDGE
    texture.WrapT = 0x2901;  // GL_REPEAT
    // The product is taken in size_t, e.g. 4×2×4 = 32 bytes for the first surface.
    texture.Texels.resize(static_cast<size_t>(width) * height * 4);
    for (size_t k = 0; k < texture.Texels.size(); ++k)
        texture.Texels[k] = static_cast<uint8_t>(seed + 7 * k);
    return texture;
}

// Two quads on two surface slots (the second without a texture), a lamp of
// four corners and one of five, lightmaps of two sizes.
TRoomRecord SmallRoom()
{
    TRoomRecord room;
    room.Scale = 0.3f;
    room.LampSide = -1;
    room.Bounds = {{-6, 0, -4}, {6, 4, 4.5f}};
    for (int q = 0; q < 2; ++q) {
        TRoomQuad quad;
        for (int k = 0; k < 4; ++k)
            quad.Corners[k] = {q + 0.1f * k, -1.5f * k, 1e-7f * (q + 1)};
        // Quad 0 faces up and quad 1 faces down, so a swap of the two quads shows.
        quad.Normal = {0, q ? -1.0f : 1.0f, 0};
        quad.Surface = q;
        room.Quads.push_back(quad);
    }
    room.Lamps.push_back({{{-1, 3.9f, -1}, {1, 3.9f, -1}, {1, 3.9f, 1}, {-1, 3.9f, 1}}, {1, 0.9f, 0.7f}});
    // The second lamp has five corners, so the lamp's corner count must travel with it rather than
    // be fixed at four.
    room.Lamps.push_back({{{0, 3, 0}, {1, 3, 0}, {1.5f, 3, 1}, {0.5f, 3, 2}, {-0.5f, 3, 1}}, {0.2f, 0.2f, 1}});
    // The second slot is a default record, not Present, which checks how an absent texture is
    // encoded.
    room.Surfaces = {Texture(4, 2, 1), TTextureRecord()};
    // One lightmap per quad; the LightmapsNotOnePerQuad refusal depends on this count matching the
    // two quads.
    room.Lightmaps = {Texture(8, 8, 3), Texture(16, 4, 9)};
    room.BatchSize = 256;
    room.CountFragments = true;
    return room;
}

void ExpectSameTexture(const TTextureRecord& a, const TTextureRecord& b)
{
    EXPECT_EQ(a.Present, b.Present);
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.Height, b.Height);
    EXPECT_EQ(a.WrapS, b.WrapS);
    EXPECT_EQ(a.WrapT, b.WrapT);
    EXPECT_EQ(a.Texels, b.Texels);
}

bool SameBits(const TVector3& a, const TVector3& b)
{
    // Compares raw bytes, so a sign of zero or a last-bit difference counts as a mismatch.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(WorkerProtocol, RoomComesOutAsItWentIn)
{
    const TRoomRecord sent = SmallRoom();
    const TRoomRecord got = DecodeRoom(EncodeRoom(sent));
    EXPECT_EQ(got.Scale, sent.Scale);
    EXPECT_EQ(got.LampSide, sent.LampSide);
    EXPECT_TRUE(SameBits(got.Bounds.Min, sent.Bounds.Min) && SameBits(got.Bounds.Max, sent.Bounds.Max));
    ASSERT_EQ(got.Quads.size(), 2u);
    for (size_t q = 0; q < 2; ++q) {
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(SameBits(got.Quads[q].Corners[k], sent.Quads[q].Corners[k]));
        EXPECT_TRUE(SameBits(got.Quads[q].Normal, sent.Quads[q].Normal));
        EXPECT_EQ(got.Quads[q].Surface, sent.Quads[q].Surface);
    }
    ASSERT_EQ(got.Lamps.size(), 2u);
    EXPECT_EQ(got.Lamps[1].Corners.size(), 5u);
    EXPECT_TRUE(SameBits(got.Lamps[1].Corners[4], sent.Lamps[1].Corners[4]));
    EXPECT_TRUE(SameBits(got.Lamps[0].Colour, sent.Lamps[0].Colour));
    ASSERT_EQ(got.Surfaces.size(), 2u);
    ExpectSameTexture(got.Surfaces[0], sent.Surfaces[0]);
    ExpectSameTexture(got.Surfaces[1], sent.Surfaces[1]);
    ASSERT_EQ(got.Lightmaps.size(), 2u);
    ExpectSameTexture(got.Lightmaps[1], sent.Lightmaps[1]);
    EXPECT_EQ(got.BatchSize, 256);
    EXPECT_TRUE(got.CountFragments);
}

TEST(WorkerProtocol, BatchesAndColoursComeOutAsTheyWentIn)
{
    // Quad alternates 0 and 1 to stay within the two quads that decoding is told of. Up holds -0.0
    // and 1/3, and Centre holds 1e-30, so sign, rounding and tiny values must all come through
    // intact.
    TTexelProbe probes[3];
    for (int k = 0; k < 3; ++k) {
        probes[k].Quad = k % 2;
        probes[k].Column = 10 + k;
        probes[k].Row = 20 - k;
        probes[k].Centre = {0.1f * k, -3.7f, 1e-30f};
        probes[k].Up = {0, 1.0f / 3, -0.0f};
    }
    uint32_t batch = 0;
    std::vector<TTexelProbe> got;
    // Decoded as for a room of 2 quads and a worker taking at most 3 probes. Batch number 77 must
    // come back in batch.
    DecodeProbes(EncodeProbes(77, probes, 3), 2, 3, batch, got);
    EXPECT_EQ(batch, 77u);
    ASSERT_EQ(got.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(got[k].Quad, probes[k].Quad);
        EXPECT_EQ(got[k].Column, probes[k].Column);
        EXPECT_EQ(got[k].Row, probes[k].Row);
        EXPECT_TRUE(SameBits(got[k].Centre, probes[k].Centre));
        EXPECT_TRUE(SameBits(got[k].Up, probes[k].Up));
    }

    const TVector3 colours[2] = {{0.25f, 0.5f, 0.69006f}, {0, 1e-9f, 0.1f}};
    TWorkerFigures figures;
    figures.Times.Drawing = 1.5;
    figures.Times.Averaging = 0.25;
    // This exceeds 2^32 ≈ 4.29e9, so the fragment count must travel in more than 32 bits.
    figures.Fragments = 123456789012;
    std::vector<TVector3> gotColours;
    TWorkerFigures gotFigures;
    // batch is reused and must be overwritten with 9.
    DecodeColours(EncodeColours(9, colours, 2, figures), batch, gotColours, gotFigures);
    EXPECT_EQ(batch, 9u);
    ASSERT_EQ(gotColours.size(), 2u);
    EXPECT_TRUE(SameBits(gotColours[0], colours[0]) && SameBits(gotColours[1], colours[1]));
    EXPECT_EQ(gotFigures.Times.Drawing, 1.5);
    EXPECT_EQ(gotFigures.Times.Averaging, 0.25);
    EXPECT_EQ(gotFigures.Fragments, 123456789012);

    EXPECT_EQ(DecodeText(EncodeText("no EGL here")), "no EGL here");
    const std::vector<TTextureRecord> lightmaps = {Texture(2, 2, 5), TTextureRecord()};
    // The 2 is the count of lightmaps the decoder expects; LightmapsForAnotherRoom shows a
    // mismatch is refused.
    const std::vector<TTextureRecord> gotLightmaps = DecodeLightmaps(EncodeLightmaps(lightmaps), 2);
    ASSERT_EQ(gotLightmaps.size(), 2u);
    ExpectSameTexture(gotLightmaps[0], lightmaps[0]);
    EXPECT_FALSE(gotLightmaps[1].Present);
}

TEST(WorkerProtocol, PayloadsCutShortAnywhereAreRefused)
{
    const std::vector<uint8_t> room = EncodeRoom(SmallRoom());
    // Every prefix, from empty up to one byte short, must throw. This shows each field is checked
    // against the bytes left before it is read.
    for (size_t length = 0; length < room.size(); ++length) {
        const std::vector<uint8_t> cut(room.begin(), room.begin() + static_cast<ptrdiff_t>(length));
        EXPECT_THROW(DecodeRoom(cut), TProtocolError) << "cut at " << length;
    }
    TTexelProbe probe;
    const std::vector<uint8_t> probes = EncodeProbes(1, &probe, 1);
    for (size_t length = 0; length < probes.size(); ++length) {
        uint32_t batch = 0;
        std::vector<TTexelProbe> got;
        const std::vector<uint8_t> cut(probes.begin(), probes.begin() + static_cast<ptrdiff_t>(length));
        EXPECT_THROW(DecodeProbes(cut, 1, 1, batch, got), TProtocolError) << "cut at " << length;
    }
}

// Writes `value` over the bytes at `at` of a payload.
template <class T>
std::vector<uint8_t> With(std::vector<uint8_t> payload, size_t at, T value)
{
    // The value's bytes are copied as they lie in memory, so the patch hits the field as intended
    // only if the payload stores numbers in the host's byte order.
    std::memcpy(payload.data() + at, &value, sizeof value);
    return payload;
}

// Where the room payload's fields start: scale, lamp side, bounds (6
// floats), batch size, fragment counting, then the surfaces' count and the
// first surface's presence, width and height.
constexpr size_t BatchSizeAt = 8 + 24;
// BatchSizeAt is 32: scale and lamp side take 4 bytes each, and bounds take 24. The batch size
// then takes 4 bytes, putting CountFragmentsAt at 36.
constexpr size_t CountFragmentsAt = BatchSizeAt + 4;
// The fragment flag is one byte, so the surface count sits at 37.
constexpr size_t SurfaceCountAt = CountFragmentsAt + 1;
// The first surface starts at 41: presence byte at 41, width at 42 and height at 46.
constexpr size_t FirstSurfaceAt = SurfaceCountAt + 4;

struct RefusalCase {
    const char* Name;
    std::function<void()> Decode;
};

class WorkerProtocolRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(WorkerProtocolRefusal, ThrowsAProtocolError)
{
    // Decode is a lambda so that its throw happens inside EXPECT_THROW.
    EXPECT_THROW(GetParam().Decode(), TProtocolError);
}

std::vector<uint8_t> RoomBytes()
{
    // Each case gets a fresh copy to patch.
    return EncodeRoom(SmallRoom());
}

std::vector<uint8_t> ProbeBytes(int quad, int count)
{
    std::vector<TTexelProbe> probes(static_cast<size_t>(count));
    for (TTexelProbe& probe : probes)
        probe.Quad = quad;
    // Every probe is on the same quad, under batch number 4. A count of 0 gives a batch with no
    // probes.
    return EncodeProbes(4, probes.data(), count);
}

void DecodeBatch(const std::vector<uint8_t>& payload, int quads, int capacity)
{
    uint32_t batch = 0;
    std::vector<TTexelProbe> probes;
    // The results are discarded; only whether the call throws matters.
    DecodeProbes(payload, quads, capacity, batch, probes);
}

// TextureLargerThanItsBytes sets the first surface's height to 4000, so its 4×4000×4 = 64000 texel
// bytes reach far past the payload's end.
INSTANTIATE_TEST_SUITE_P(
    Payloads, WorkerProtocolRefusal,
    ::testing::Values(
        RefusalCase{"RoomWithBytesLeftOver",
                    [] {
                        std::vector<uint8_t> bytes = RoomBytes();
                        // One byte after a complete room: the decoder must consume exactly the
                        // payload, no more and no less.
                        bytes.push_back(0);
                        DecodeRoom(bytes);
                    }},
        RefusalCase{"BatchSizeZero", [] { DecodeRoom(With<int32_t>(RoomBytes(), BatchSizeAt, 0)); }},
        RefusalCase{"BatchSizeOverTheMost",
                    [] { DecodeRoom(With<int32_t>(RoomBytes(), BatchSizeAt, MaxBatchSize + 1)); }},
        RefusalCase{"FragmentCountingNeitherOnNorOff",
                    [] { DecodeRoom(With<uint8_t>(RoomBytes(), CountFragmentsAt, 2)); }},
        RefusalCase{"MoreSurfacesThanBytes",
                    [] { DecodeRoom(With<uint32_t>(RoomBytes(), SurfaceCountAt, 60000)); }},
        RefusalCase{"TexturePresenceNeitherYesNorNo",
                    [] { DecodeRoom(With<uint8_t>(RoomBytes(), FirstSurfaceAt, 3)); }},
        RefusalCase{"TextureOfNoWidth", [] { DecodeRoom(With<int32_t>(RoomBytes(), FirstSurfaceAt + 1, 0)); }},
        RefusalCase{"TextureWiderThanAnyTexture",
                    [] { DecodeRoom(With<int32_t>(RoomBytes(), FirstSurfaceAt + 1, MaxTextureSide + 1)); }},
        RefusalCase{"TextureLargerThanItsBytes",
                    [] { DecodeRoom(With<int32_t>(RoomBytes(), FirstSurfaceAt + 5, 4000)); }},
        RefusalCase{"QuadOnASurfaceSlotThatDoesNotExist",
                    [] {
                        TRoomRecord room = SmallRoom();
                        // SmallRoom has surface slots 0 and 1 only, so slot 2 does not exist.
                        room.Quads[1].Surface = 2;
                        DecodeRoom(EncodeRoom(room));
                    }},
        RefusalCase{"LightmapsNotOnePerQuad",
                    [] {
                        TRoomRecord room = SmallRoom();
                        // Leaves one lightmap for two quads.
                        room.Lightmaps.pop_back();
                        DecodeRoom(EncodeRoom(room));
                    }},
        RefusalCase{"LightmapsForAnotherRoom", [] { DecodeLightmaps(EncodeLightmaps({TTextureRecord()}), 2); }},
        RefusalCase{"ProbeOfAQuadThatDoesNotExist", [] { DecodeBatch(ProbeBytes(2, 1), 2, 8); }},
        RefusalCase{"ProbeOfANegativeQuad", [] { DecodeBatch(ProbeBytes(-1, 1), 2, 8); }},
        RefusalCase{"BatchLargerThanTheWorkerTakes", [] { DecodeBatch(ProbeBytes(0, 9), 2, 8); }},
        RefusalCase{"BatchWithoutProbes", [] { DecodeBatch(ProbeBytes(0, 0), 2, 8); }},
        RefusalCase{"ColoursCountedPastTheirBytes",
                    [] {
                        const TVector3 colour{1, 2, 3};
                        std::vector<uint8_t> bytes = EncodeColours(1, &colour, 1, TWorkerFigures());
                        // Dropping the last byte leaves the one colour counted in the message
                        // without all its bytes.
                        bytes.resize(bytes.size() - 1);
                        uint32_t batch = 0;
                        std::vector<TVector3> colours;
                        TWorkerFigures figures;
                        DecodeColours(bytes, batch, colours, figures);
                    }}),
    [](const auto& info) { return std::string(info.param.Name); });

// A connected pair of stream sockets, closed when it goes.
struct TSocketPair {
    // Close sets an end to -1, so the destructor skips an end a test has already closed rather
    // than closing it twice.
    TSocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Ends), 0); }
    ~TSocketPair()
    {
        Close(0);
        Close(1);
    }
    void Close(int end)
    {
        if (Ends[end] >= 0)
            close(Ends[end]);
        Ends[end] = -1;
    }
    int Ends[2] = {-1, -1};
};

TEST(WorkerSocket, CarriesAMessageLargerThanItsBuffer)
{
    TSocketPair pair;
    // 3 << 20 is 3 MiB, more than the socket's buffer takes. The send therefore blocks until the
    // receiver reads, which is why it runs on its own thread. The k>>12 term keeps the pattern
    // from repeating, so a misordered chunk shows.
    std::vector<uint8_t> payload(3 << 20);
    for (size_t k = 0; k < payload.size(); ++k)
        payload[k] = static_cast<uint8_t>(k * 31 + (k >> 12));
    std::thread sender([&] { SendMessage(pair.Ends[0], TMessageKind::Lightmaps, payload, 10000); });
    TMessage message;
    const bool got = ReceiveMessage(pair.Ends[1], message, 10000);
    sender.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(message.Kind, TMessageKind::Lightmaps);
    EXPECT_EQ(message.Payload, payload);
}

TEST(WorkerSocket, EndBeforeAMessageIsNoMessage)
{
    TSocketPair pair;
    // The other end goes before a single byte is sent. ReceiveMessage returns false rather than
    // throwing.
    pair.Close(0);
    TMessage message;
    EXPECT_FALSE(ReceiveMessage(pair.Ends[1], message, 1000));
}

TEST(WorkerSocket, EndInsideAMessageIsALinkError)
{
    TSocketPair pair;
    // The header is two 32-bit words, kind then payload length. It promises 100 bytes, but only 3
    // follow before the end closes.
    const uint32_t header[2] = {static_cast<uint32_t>(TMessageKind::Probes), 100};
    ASSERT_EQ(write(pair.Ends[0], header, sizeof header), static_cast<ssize_t>(sizeof header));
    ASSERT_EQ(write(pair.Ends[0], "abc", 3), 3);
    pair.Close(0);
    TMessage message;
    EXPECT_THROW(ReceiveMessage(pair.Ends[1], message, 1000), TLinkError);
}

TEST(WorkerSocket, SilenceBeyondTheTimeLimitIsALinkError)
{
    TSocketPair pair;
    TMessage message;
    // With a time limit of 0 and nothing sent, the wait fails at once.
    EXPECT_THROW(ReceiveMessage(pair.Ends[1], message, 0), TLinkError);
}

TEST(WorkerSocket, SendingToAnEndThatHasGoneIsALinkError)
{
    TSocketPair pair;
    // The receiving end is gone before anything is sent, so the send has nowhere to go.
    pair.Close(1);
    EXPECT_THROW(SendMessage(pair.Ends[0], TMessageKind::Ready, {}, 1000), TLinkError);
}

struct HeaderCase {
    const char* Name;
    uint32_t Kind;
    uint32_t Bytes;
};

class WorkerSocketHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(WorkerSocketHeader, IsRefusedBeforeItsPayloadIsRead)
{
    TSocketPair pair;
    const uint32_t header[2] = {GetParam().Kind, GetParam().Bytes};
    ASSERT_EQ(write(pair.Ends[0], header, sizeof header), static_cast<ssize_t>(sizeof header));
    TMessage message;
    // No payload follows the header. If the header were accepted, the wait would end in a
    // TLinkError, so only a refusal made from the header alone passes as a TProtocolError.
    EXPECT_THROW(ReceiveMessage(pair.Ends[1], message, 1000), TProtocolError);
}

INSTANTIATE_TEST_SUITE_P(Headers, WorkerSocketHeader,
                         ::testing::Values(HeaderCase{"KindZero", 0, 0}, HeaderCase{"KindPastTheLast", 7, 0},
                                           HeaderCase{"PayloadOverTheMost", 1, MaxPayloadBytes + 1}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
