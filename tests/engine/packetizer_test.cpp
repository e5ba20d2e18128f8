// The frame packet protocol: segments, chunks and the trailer, byte for byte.
#include "engine/packetizer.h"
#include "engine/wire_format.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>

namespace lumagrid::engine {
namespace {

using Datagram = std::vector<std::uint8_t>;
using Chunk = std::pair<std::uint32_t, std::uint16_t>; // wire offset, length

std::uint16_t U16(const Datagram& d, std::size_t at) {
    return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}
std::uint32_t U32(const Datagram& d, std::size_t at) {
    return U16(d, at) | (std::uint32_t{U16(d, at + 2)} << 16);
}

// Reads a datagram back strictly: fillers, headers, chunks, zero padding. Returns the chunks per segment.
std::vector<std::vector<Chunk>> Segments(const Datagram& d, std::uint16_t controller) {
    std::vector<std::vector<Chunk>> segments;
    EXPECT_GE(d.size(), wire::kFirstSegmentSize);
    EXPECT_EQ((d.size() - wire::kFirstSegmentSize) % wire::kLaterSegmentSize, 0u) << d.size();
    for (std::size_t header = 0; header + wire::kFirstSegmentSize <= d.size();) {
        if (header > 0) {
            EXPECT_EQ(std::string(d.begin() + static_cast<long>(header - 8),
                                  d.begin() + static_cast<long>(header - 4)),
                      "TBQW");
            EXPECT_EQ(U32(d, header - 4), 0u) << "filler";
        }
        EXPECT_EQ(
            std::string(d.begin() + static_cast<long>(header), d.begin() + static_cast<long>(header + 4)),
            "TBQW");
        EXPECT_EQ(U16(d, header + 4), controller);
        EXPECT_EQ(d[header + 7], 1);
        std::vector<Chunk> chunks;
        std::size_t at = header + 8;
        for (int c = 0; c < d[header + 6]; ++c) {
            chunks.emplace_back(U32(d, at), U16(d, at + 4));
            at += 6 + chunks.back().second;
        }
        const std::size_t end = header + 8 + wire::kPayloadSize;
        EXPECT_LE(at, end);
        for (; at < end; ++at)
            EXPECT_EQ(d[at], 0) << "padding at " << at;
        segments.push_back(chunks);
        header = end + 8;
    }
    return segments;
}

class PacketizerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(packetizer.SetupEndpoint("127.0.0.1"), 0); }

    // Port p's data: bytes whose value encodes the port and position, so misplaced bytes show.
    void Fill(std::size_t port, std::size_t length) {
        data[port].resize(length);
        for (std::size_t i = 0; i < length; ++i)
            data[port][i] = static_cast<std::uint8_t>(i * 7 + port * 31 + 1);
        lengths[port] = static_cast<std::uint32_t>(length);
    }
    int Packetize(std::uint16_t controller = 1) {
        std::array<std::span<const std::uint8_t>, 16> blocks{};
        for (std::size_t p = 0; p < 16; ++p)
            blocks[p] = data[p];
        return packetizer.PacketizeController(lengths, blocks, controller);
    }
    // Checks that the chunks carry exactly the ports' data.
    void ExpectPayload(const std::vector<Datagram>& datagrams, std::uint16_t controller = 1) {
        std::array<std::vector<std::uint8_t>, 16> got;
        for (const Datagram& d : datagrams) {
            std::size_t header = 0;
            for (const auto& seg : Segments(d, controller)) {
                std::size_t at = header + 8;
                for (auto [offset, length] : seg) {
                    auto& port = got[offset >> 16];
                    EXPECT_EQ(port.size(), offset & 0xFFFF) << "chunks of a port arrive in order";
                    port.insert(port.end(), d.begin() + static_cast<long>(at + 6),
                                d.begin() + static_cast<long>(at + 6 + length));
                    at += 6 + length;
                }
                header += header == 0 ? wire::kFirstSegmentSize + 8 : wire::kLaterSegmentSize;
            }
        }
        for (std::size_t p = 0; p < 16; ++p)
            EXPECT_EQ(got[p], std::vector<std::uint8_t>(data[p].begin(), data[p].begin() + lengths[p])) << p;
    }

    testing::DatagramRecorder recorder;
    Packetizer packetizer{recorder.Opener()};
    std::array<std::vector<std::uint8_t>, 16> data;
    std::array<std::uint32_t, 16> lengths{};
};

TEST_F(PacketizerTest, OnePortOf512Bytes) {
    Fill(0, 512);
    ASSERT_EQ(Packetize(), 0);
    auto out = recorder.Take();
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].size(), 1472u);
    const Datagram head(out[0].begin(), out[0].begin() + 14);
    EXPECT_EQ(head, (Datagram{'T', 'B', 'Q', 'W', 1, 0, 1, 1, 0, 0, 0, 0, 0, 2}));
    EXPECT_EQ(Segments(out[0], 1), (std::vector<std::vector<Chunk>>{{{0x00000, 512}}}));
    ExpectPayload(out);
}

TEST_F(PacketizerTest, Port3Of3000BytesSplitsIntoThreeSegments) {
    Fill(3, 3000);
    ASSERT_EQ(Packetize(), 0);
    auto out = recorder.Take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), 4432u);
    EXPECT_EQ(Segments(out[0], 1), (std::vector<std::vector<Chunk>>{
                                       {{0x30000, 1456}}, {{0x30000 + 1456, 1456}}, {{0x30000 + 2912, 88}}}));
    ExpectPayload(out);
}

TEST_F(PacketizerTest, TwoPortsShareASegment) {
    Fill(0, 1000);
    Fill(1, 1000);
    ASSERT_EQ(Packetize(), 0);
    auto out = recorder.Take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), 2952u);
    EXPECT_EQ(Segments(out[0], 1),
              (std::vector<std::vector<Chunk>>{{{0x00000, 1000}, {0x10000, 452}}, {{0x10000 + 452, 548}}}));
    ExpectPayload(out);
}

TEST_F(PacketizerTest, SixteenPortsOf512Bytes) {
    for (std::size_t p = 0; p < 16; ++p)
        Fill(p, 512);
    ASSERT_EQ(Packetize(), 0);
    auto out = recorder.Take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), 8872u);
    EXPECT_EQ(Segments(out[0], 1), (std::vector<std::vector<Chunk>>{
                                       {{0x00000, 512}, {0x10000, 512}, {0x20000, 420}},
                                       {{0x20000 + 420, 92}, {0x30000, 512}, {0x40000, 512}, {0x50000, 324}},
                                       {{0x50000 + 324, 188}, {0x60000, 512}, {0x70000, 512}, {0x80000, 228}},
                                       {{0x80000 + 228, 284}, {0x90000, 512}, {0xA0000, 512}, {0xB0000, 132}},
                                       {{0xB0000 + 132, 380}, {0xC0000, 512}, {0xD0000, 512}, {0xE0000, 36}},
                                       {{0xE0000 + 36, 476}, {0xF0000, 512}}}));
    ExpectPayload(out);
}

TEST_F(PacketizerTest, NothingToSend) {
    EXPECT_EQ(Packetize(), -2);
    EXPECT_EQ(recorder.Count(), 0u);
}

TEST_F(PacketizerTest, DataEndingExactlyAtASegmentCloseDropsTheEmptyNextSegment) {
    Fill(0, 1458); // one chunk fills the payload area exactly: room 0
    ASSERT_EQ(Packetize(), 0);
    auto out = recorder.Take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), 1472u);
    ExpectPayload(out);
}

TEST_F(PacketizerTest, TenFullSegmentsMakeOneDatagramAndNothingMore) {
    Fill(0, 1456 * 10);
    ASSERT_EQ(Packetize(), 0);
    auto out = recorder.Take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), 14792u);
    ExpectPayload(out);
}

TEST_F(PacketizerTest, ElevenSegmentsMakeTwoDatagrams) {
    Fill(0, 1456 * 10 + 100);
    ASSERT_EQ(Packetize(7), 0);
    auto out = recorder.Take();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].size(), 14792u);
    EXPECT_EQ(out[1].size(), 1472u);
    EXPECT_EQ(Segments(out[1], 7), (std::vector<std::vector<Chunk>>{{{1456 * 10, 100}}}));
    ExpectPayload(out, 7);
}

TEST_F(PacketizerTest, ChunkSplitsRoundDownToFourBytes) {
    // Room 330 and 512 pending: a chunk of 324, room 0. Room 428 and 512 pending: a chunk of 420, room 2.
    Fill(0, 1128); // leaves room 1464 - 1134 = 330
    Fill(1, 512);
    ASSERT_EQ(Packetize(), 0);
    auto segs = Segments(recorder.Take()[0], 1);
    EXPECT_EQ(segs[0].back(), (Chunk{0x10000, 324}));

    Fill(0, 1030); // leaves room 428
    ASSERT_EQ(Packetize(), 0);
    segs = Segments(recorder.Take()[0], 1);
    EXPECT_EQ(segs[0].back(), (Chunk{0x10000, 420}));
}

TEST_F(PacketizerTest, TrailerIsEighteenBytes) {
    EXPECT_EQ(packetizer.SendTrailer(), 18);
    auto out = recorder.Take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (Datagram{'T', 'B', 'Q', 'W', 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(PacketizerTest, ConsecutiveControllersAreIndependent) {
    Fill(2, 3000);
    ASSERT_EQ(Packetize(1), 0);
    Fill(2, 10);
    ASSERT_EQ(Packetize(2), 0);
    ASSERT_EQ(packetizer.SendTrailer(), 18);
    auto out = recorder.Take();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1].size(), 1472u);
    EXPECT_EQ(Segments(out[1], 2), (std::vector<std::vector<Chunk>>{{{0x20000, 10}}}));
    ExpectPayload({out[1]}, 2);
}

TEST_F(PacketizerTest, FailedSendEndsTheControllerWithMinusOne) {
    Fill(0, 1456 * 25);
    recorder.FailSends(true);
    EXPECT_EQ(Packetize(), -1);
    EXPECT_EQ(recorder.Count(), 0u);
    recorder.FailSends(false);
    Fill(0, 10); // the next controller starts afresh
    ASSERT_EQ(Packetize(), 0);
    ExpectPayload(recorder.Take());
}

TEST(PacketizerEndpoint, WithoutAnEndpointNothingIsSent) {
    testing::DatagramRecorder recorder;
    Packetizer packetizer(recorder.Opener());
    EXPECT_EQ(packetizer.SendTrailer(), -1);
    recorder.FailOpens(1);
    EXPECT_EQ(packetizer.SetupEndpoint("127.0.0.1"), -1);
    EXPECT_EQ(packetizer.lastError(), "address in use");
    EXPECT_EQ(packetizer.SetupEndpoint("127.0.0.1"), 0);
    packetizer.ReleaseEndpoint();
    EXPECT_EQ(packetizer.SendTrailer(), -1);
    EXPECT_EQ(recorder.Count(), 0u);
}

// A sink that notes how many datagrams each call offers and can refuse one datagram for good.
class BatchSink final : public DatagramSink {
public:
    struct Log {
        std::vector<std::size_t> offered; // datagrams offered by each SendMany call
        std::vector<Datagram> taken;
        Datagram refused; // never taken
    };
    explicit BatchSink(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    long Send(std::span<const std::uint8_t> bytes) override {
        std::span<const std::uint8_t> one[] = {bytes};
        return SendMany(one) == 1 ? static_cast<long>(bytes.size()) : -1;
    }
    std::size_t SendMany(std::span<const std::span<const std::uint8_t>> datagrams) override {
        log_->offered.push_back(datagrams.size());
        std::size_t taken = 0;
        for (const auto& d : datagrams) {
            if (std::equal(d.begin(), d.end(), log_->refused.begin(), log_->refused.end()))
                break;
            log_->taken.emplace_back(d.begin(), d.end());
            ++taken;
        }
        return taken;
    }

private:
    std::shared_ptr<Log> log_;
};

struct BatchRun {
    std::shared_ptr<BatchSink::Log> log = std::make_shared<BatchSink::Log>();
    Packetizer packetizer{[log = log](const std::string&, std::string&) -> std::unique_ptr<DatagramSink> {
        return std::make_unique<BatchSink>(log);
    }};
    std::vector<int> results; // PacketizeController's answer for each controller
    // Sends `controllers` controllers whose 16 ports carry `portBytes` each (the bytes say where they
    // belong), then the trailer, in one pass or one datagram at a time.
    void Run(int controllers, std::size_t portBytes, bool pass) {
        EXPECT_EQ(packetizer.SetupEndpoint("127.0.0.1"), 0);
        std::array<std::vector<std::uint8_t>, 16> data;
        std::array<std::span<const std::uint8_t>, 16> blocks{};
        std::array<std::uint32_t, 16> lengths{};
        if (pass)
            packetizer.BeginPass();
        for (int c = 1; c <= controllers; ++c) {
            for (std::size_t p = 0; p < 16; ++p) {
                data[p].resize(portBytes);
                for (std::size_t i = 0; i < portBytes; ++i)
                    data[p][i] = static_cast<std::uint8_t>(i * 13 + p * 7 + static_cast<std::size_t>(c));
                blocks[p] = data[p];
                lengths[p] = static_cast<std::uint32_t>(portBytes);
            }
            results.push_back(packetizer.PacketizeController(lengths, blocks, static_cast<std::uint16_t>(c)));
        }
        packetizer.SendTrailer();
        if (pass)
            packetizer.EndPass();
    }
};

std::uint16_t ControllerOf(const Datagram& d) {
    return d.size() == wire::kTrailerSize ? 0 : U16(d, 4);
}

// A pass hands its datagrams to the sink many at a time, and they are the very datagrams, in the same
// order, that sending them one by one gives: small frames, one controller of more datagrams than the
// send buffer's slots, several controllers across a full batch.
TEST(PacketizerPass, APassSendsTheSameDatagramsAsOneByOneInFewerCalls) {
    struct Case {
        int controllers;
        std::size_t portBytes;
    };
    for (const Case c : {Case{1, 100}, Case{2, 1023}, Case{1, 65535}, Case{5, 20000}}) {
        SCOPED_TRACE(::testing::Message() << c.controllers << " controllers of 16 x " << c.portBytes);
        BatchRun single, pass;
        single.Run(c.controllers, c.portBytes, false);
        pass.Run(c.controllers, c.portBytes, true);
        ASSERT_FALSE(single.log->taken.empty());
        EXPECT_EQ(pass.log->taken, single.log->taken);
        EXPECT_EQ(pass.results, single.results);
        EXPECT_EQ(pass.packetizer.datagramsSent(), single.log->taken.size());
        EXPECT_EQ(pass.packetizer.datagramsFailed(), 0u);
        EXPECT_EQ(std::accumulate(pass.log->offered.begin(), pass.log->offered.end(), std::size_t{0}),
                  single.log->taken.size());
        const std::size_t calls =
            (single.log->taken.size() + Packetizer::kBatchSlots - 1) / Packetizer::kBatchSlots;
        EXPECT_EQ(pass.log->offered.size(), calls) << "a call for every full send buffer, and one at the end";
    }
}

// A datagram the system never takes, in a pass, drops the rest of its own controller only, even when
// the rest would have gone in a later call; the controller that lost it says so.
TEST(PacketizerPass, ADroppedDatagramDropsOnlyTheRestOfItsController) {
    BatchRun single;
    single.Run(3, 65535, false); // 72 datagrams a controller
    const std::vector<Datagram> whole = single.log->taken;
    struct Case {
        std::size_t refuse; // among all the pass's datagrams
        int loserSays;      // the losing controller's answer: -1 when the loss was found while it was built
    };
    // 64 slots: datagrams 0 to 63 go in the first call, made while controller 1 is built; 64 to 127
    // (controller 1's last eight, controller 2's first 56) in the second, made while controller 2 is built.
    for (const Case c : {Case{0, -1}, Case{10, -1}, Case{71, 0}, Case{72 + 5, -1}}) {
        const std::size_t refuse = c.refuse;
        SCOPED_TRACE(::testing::Message() << "datagram " << refuse << " refused");
        BatchRun pass;
        pass.log->refused = whole[refuse];
        pass.Run(3, 65535, true);
        const std::uint16_t loser = ControllerOf(whole[refuse]);
        std::vector<Datagram> expected(whole.begin(), whole.begin() + static_cast<long>(refuse));
        for (const Datagram& d : whole)
            if (ControllerOf(d) > loser || ControllerOf(d) == 0) // later controllers and the trailer
                expected.push_back(d);
        EXPECT_EQ(pass.log->taken.size(), expected.size());
        EXPECT_TRUE(pass.log->taken == expected);
        EXPECT_EQ(pass.packetizer.datagramsFailed(), 1u);
        EXPECT_EQ(pass.results[loser - 1u], c.loserSays);
    }
}

} // namespace
} // namespace lumagrid::engine
