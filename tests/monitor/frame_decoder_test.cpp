// The decoder against datagrams of the real packetizer, clean and mutated.
#include "monitor/frame_decoder.h"

#include "engine/packetizer.h"
#include "engine/wire_format.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

namespace lumagrid::monitor {
namespace {

using Datagram = std::vector<std::uint8_t>;
namespace wire = engine::wire;

// Port data that differs from port to port and from byte to byte, so that a misplaced chunk shows.
std::vector<std::uint8_t> PortPattern(int port, std::size_t length, int salt = 0) {
    std::vector<std::uint8_t> bytes(length);
    // The sum is cut to one byte, so the pattern repeats every 256 bytes: port 0 starts 1, 8, 15
    // and port 1 starts 32, 39, 46. A shift by a full segment's 1456 bytes still shows, because
    // 1456 is not a multiple of 256.
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(port) * 31 +
                                             static_cast<std::size_t>(salt) + 1);
    return bytes;
}

// An empty vector stands for a port that sends nothing, which ExpectReceived() then wants marked
// as not present.
struct ControllerData {
    std::uint16_t number = 1;
    std::array<std::vector<std::uint8_t>, 16> ports;
};

// Runs the real packetizer into a recorder and hands the recorded datagrams to a decoder.
// GoogleTest builds a new fixture for each test, so frame numbers and totals start over, while all
// calls within one test share one decoder. That sharing is what lets a test see whether one frame
// leaks into the next.
class FrameDecoderTest : public ::testing::Test {
protected:
    // Packetize() needs the endpoint; a fatal failure here keeps the test body from running.
    void SetUp() override { ASSERT_EQ(packetizer_.SetupEndpoint("127.0.0.1"), 0); }

    // The datagrams the packetizer sends for one frame of these controllers, trailer last.
    std::vector<Datagram> Packetize(const std::vector<ControllerData>& controllers) {
        for (const ControllerData& c : controllers) {
            std::array<std::uint32_t, 16> lengths{};
            // The spans only view the vectors in `controllers`; nothing is copied here, so the
            // vectors must stay unchanged during the call below.
            std::array<std::span<const std::uint8_t>, 16> data{};
            for (std::size_t p = 0; p < 16; ++p) {
                lengths[p] = static_cast<std::uint32_t>(c.ports[p].size());
                data[p] = c.ports[p];
            }
            EXPECT_EQ(packetizer_.PacketizeController(lengths, data, c.number), 0);
        }
        EXPECT_EQ(packetizer_.SendTrailer(), 18);
        // Tests call Packetize() several times and expect just the new frame each time, so Take()
        // has to leave the recorder empty.
        return recorder_.Take();
    }

    // Ports that are not listed stay empty, and the number stays 1 until the caller changes it. A
    // different salt gives the same ports other bytes, so data left from an earlier frame cannot
    // pass for new data.
    static ControllerData Ports(std::initializer_list<std::pair<int, std::size_t>> lengths, int salt = 0) {
        ControllerData c;
        for (auto [port, length] : lengths)
            c.ports[static_cast<std::size_t>(port)] = PortPattern(port, length, salt);
        return c;
    }

    // Feeds datagrams; returns how many frames completed.
    int Feed(const std::vector<Datagram>& datagrams) {
        int frames = 0;
        for (const Datagram& d : datagrams)
            frames += decoder_.Feed(d) ? 1 : 0;
        return frames;
    }

    // Compares whole ports, so leftover bytes, a missing tail or a port that should be absent all
    // fail. The order of `sent` does not matter, since controllers are looked up by number. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    void ExpectReceived(const DecodedFrame& frame, const std::vector<ControllerData>& sent) {
        ASSERT_EQ(frame.controllers.size(), sent.size());
        for (const ControllerData& c : sent) {
            const ControllerFrame* got = frame.Find(c.number);
            ASSERT_NE(got, nullptr) << "controller " << c.number;
            for (std::size_t p = 0; p < 16; ++p) {
                EXPECT_EQ(got->ports[p].present, !c.ports[p].empty()) << "port " << p;
                EXPECT_EQ(got->ports[p].bytes, c.ports[p]) << "controller " << c.number << " port " << p;
            }
        }
    }

    // The declaration order matters: the packetizer's initializer calls recorder_.Opener(), so the
    // recorder must be constructed first and destroyed last.
    testing::DatagramRecorder recorder_;
    engine::Packetizer packetizer_{recorder_.Opener()};
    FrameDecoder decoder_;
};

struct CleanCase {
    const char* name;
    std::vector<std::pair<int, std::size_t>> ports;
    std::vector<std::size_t> datagramSizes; // without the trailer
};

class CleanFrames : public FrameDecoderTest, public ::testing::WithParamInterface<CleanCase> {};

TEST_P(CleanFrames, DecodeToTheSentPortDataWithoutViolations) {
    const CleanCase& c = GetParam();
    ControllerData controller = Ports({});
    for (auto [port, length] : c.ports)
        controller.ports[static_cast<std::size_t>(port)] = PortPattern(port, length);
    const auto datagrams = Packetize({controller});

    // This must be an ASSERT, because the loop below indexes `datagrams` by the expected sizes.
    // The extra one is the trailer.
    ASSERT_EQ(datagrams.size(), c.datagramSizes.size() + 1);
    for (std::size_t i = 0; i < c.datagramSizes.size(); ++i)
        EXPECT_EQ(datagrams[i].size(), c.datagramSizes[i]) << "datagram " << i;
    EXPECT_EQ(Feed(datagrams), 1);
    const DecodedFrame& frame = decoder_.frame();
    EXPECT_TRUE(frame.valid()) << (frame.violations.empty() ? "" : frame.violations.front().message);
    EXPECT_TRUE(frame.trailer);
    EXPECT_EQ(frame.datagrams, datagrams.size());
    ExpectReceived(frame, {controller});
}

std::vector<std::pair<int, std::size_t>> AllSixteen(std::size_t length) {
    std::vector<std::pair<int, std::size_t>> ports;
    for (int p = 0; p < 16; ++p)
        ports.emplace_back(p, length);
    return ports;
}

// A datagram of n segments has 1480 * n - 8 bytes, so 1 gives 1472, 2 gives 2952 and 10 gives
// 14792. 14563 is the first length that needs an eleventh segment: after nine segments of 1456
// bytes 1459 remain, one more than a last chunk can take, so the tenth carries 1456 and 3 bytes go
// into a second datagram. The full window of 65535 bytes fills four datagrams with 58240 bytes and
// leaves 7295, which is five segments of 1456 and one of 15.
INSTANTIATE_TEST_SUITE_P(
    WorkedNumbers, CleanFrames,
    ::testing::Values(CleanCase{"Port0Of512Bytes", {{0, 512}}, {1472}},
                      CleanCase{"Port3Of3000Bytes", {{3, 3000}}, {4432}},
                      CleanCase{"Ports0And1Of1000Bytes", {{0, 1000}, {1, 1000}}, {2952}},
                      CleanCase{"AllSixteenPortsOf512Bytes", AllSixteen(512), {8872}},
                      // 1456 bytes per segment while more follows; a last chunk may take 1458.
                      CleanCase{"ExactlyTenSegments", {{0, 14560}}, {14792}},
                      CleanCase{"ElevenSegments", {{0, 14563}}, {14792, 1472}},
                      CleanCase{"FullPortWindow", {{15, 65535}}, {14792, 14792, 14792, 14792, 8872}}),
    [](const auto& row) { return std::string(row.param.name); });

// The controllers are sent as 3, 1, 65535 and must come out as 1, 3, 65535. 65535 is the largest
// number the 16-bit field can hold.
TEST_F(FrameDecoderTest, SeveralControllersAreKeptApartAndSortedByNumber) {
    ControllerData third = Ports({{0, 300}, {9, 700}}, 3);
    third.number = 3;
    ControllerData first = Ports({{2, 5000}}, 1);
    first.number = 1;
    ControllerData many = Ports({{0, 100}, {15, 100}}, 9);
    many.number = 65535;
    EXPECT_EQ(Feed(Packetize({third, first, many})), 1);
    ASSERT_TRUE(decoder_.frame().valid());
    ExpectReceived(decoder_.frame(), {first, third, many});
    EXPECT_EQ(decoder_.frame().controllers.front().number, 1);
    EXPECT_EQ(decoder_.frame().controllers.back().number, 65535);
}

// The second frame is much smaller on purpose: port 0 must be absent again and port 1 must shrink
// from 3000 bytes to 10, although the decoder has just held more for both. Frames are numbered
// from 1, and the totals run on across frames.
TEST_F(FrameDecoderTest, ConsecutiveFramesAreIndependent) {
    const ControllerData big = Ports({{0, 3000}, {1, 3000}});
    const ControllerData small = Ports({{1, 10}}, 5);
    EXPECT_EQ(Feed(Packetize({big})), 1);
    EXPECT_EQ(Feed(Packetize({small})), 1);
    EXPECT_TRUE(decoder_.frame().valid());
    EXPECT_EQ(decoder_.frame().number, 2u);
    ExpectReceived(decoder_.frame(), {small});
    EXPECT_EQ(decoder_.totals().frames, 2u);
    EXPECT_EQ(decoder_.totals().controllers.at(1).frames, 2u);
}

// --- Mutations ------------------------------------------------------------------------------------------

struct Mutation {
    const char* name;
    std::vector<std::pair<int, std::size_t>> ports; // of controller 1
    // Changes the frame's datagrams (the trailer is the last).
    std::function<void(std::vector<Datagram>&)> mutate;
    ViolationKind kind;
    // Position of the first violation. A gap shows only when the trailer closes the frame, so it
    // is reported at the trailer's datagram with offset 0.
    std::size_t datagram; // 1-based within the mutated frame
    std::size_t offset;
    bool endsFrame = true; // false when the mutation hides the trailer
};

// Uses at(), so an offset outside the datagram throws and fails the test rather than writing past
// the end.
void Put(Datagram& d, std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes)
        d.at(offset++) = b;
}

class MutatedFrames : public FrameDecoderTest, public ::testing::WithParamInterface<Mutation> {};

// Only the first violation is compared, because one fault can bring others after it; a dropped
// segment, for instance, also leaves a gap at the trailer. The same decoder then takes an
// undamaged frame, which shows that nothing of the bad one stays behind.
TEST_P(MutatedFrames, ViolationIsFoundAtItsOffsetAndTheNextFrameIsClean) {
    const Mutation& m = GetParam();
    ControllerData controller = Ports({});
    for (auto [port, length] : m.ports)
        controller.ports[static_cast<std::size_t>(port)] = PortPattern(port, length);
    auto datagrams = Packetize({controller});
    m.mutate(datagrams);

    const int frames = Feed(datagrams);
    if (m.endsFrame) {
        ASSERT_EQ(frames, 1);
    } else {
        ASSERT_EQ(frames, 0);
        // With its trailer unrecognised the frame is still open, and Flush() closes it so that
        // frame() returns it.
        decoder_.Flush();
    }
    const DecodedFrame& bad = decoder_.frame();
    ASSERT_FALSE(bad.valid());
    const Violation& first = bad.violations.front();
    EXPECT_EQ(first.kind, m.kind) << ViolationName(first.kind) << ": " << first.message;
    EXPECT_EQ(first.datagram, m.datagram) << first.message;
    EXPECT_EQ(first.offset, m.offset) << first.message;

    // Other ports, lengths and salt than in the mutated frame, so bytes kept from that one would
    // be noticed.
    const ControllerData next = Ports({{0, 2000}, {4, 77}}, 11);
    EXPECT_EQ(Feed(Packetize({next})), 1);
    EXPECT_TRUE(decoder_.frame().valid()) << decoder_.frame().violations.front().message;
    ExpectReceived(decoder_.frame(), {next});
}

const std::vector<std::pair<int, std::size_t>> kOnePort = {{0, 512}};              // 1472 bytes, 1 chunk
const std::vector<std::pair<int, std::size_t>> kTwoPorts = {{0, 1000}, {1, 1000}}; // 2952 bytes, 2 segments

// Offsets in the table follow the wire layout, with all numbers little-endian. A segment starts
// with the signature at 0-3, the controller at 4-5, the chunk count at 6 and the flag at 7. The
// first chunk has its address at 8-11, its length at 12-13 and its data from 14. The first segment
// ends at 1472; eight filler bytes follow, and the second segment begins at 1480.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, MutatedFrames,
    ::testing::Values(
        Mutation{"TruncatedDatagram", kTwoPorts, [](auto& d) { d[0].pop_back(); },
                 ViolationKind::kDatagramLength, 1, 0},
        Mutation{"DatagramLongerThanTenSegments", kOnePort,
                 [](auto& d) { d[0].resize(wire::DatagramSize(11)); }, ViolationKind::kDatagramLength, 1, 0},
        Mutation{"FirstSegmentSignature", kOnePort, [](auto& d) { Put(d[0], 2, {'X'}); },
                 ViolationKind::kSignature, 1, 2},
        Mutation{"SecondSegmentSignature", kTwoPorts, [](auto& d) { Put(d[0], 1480, {'t'}); },
                 ViolationKind::kSignature, 1, 1480},
        Mutation{"FillerSignature", kTwoPorts, [](auto& d) { Put(d[0], 1473, {0}); }, ViolationKind::kFiller,
                 1, 1473},
        Mutation{"FillerNotZero", kTwoPorts, [](auto& d) { Put(d[0], 1479, {1}); }, ViolationKind::kFiller, 1,
                 1479},
        Mutation{"SegmentFlag", kOnePort, [](auto& d) { Put(d[0], 7, {2}); }, ViolationKind::kSegmentFlag, 1,
                 7},
        Mutation{"ControllerZero", kOnePort,
                 [](auto& d) {
                     // Bytes 4 and 5 hold the controller number of the first segment.
                     Put(d[0], 4, {0, 0});
                 },
                 ViolationKind::kControllerNumber, 1, 4},
        Mutation{"SegmentOfAnotherController", kTwoPorts,
                 [](auto& d) {
                     // The second segment starts at 1480, so its controller field is at 1480 + 4 =
                     // 1484. The first segment still says 1, and the two must agree.
                     Put(d[0], 1484, {2, 0});
                 },
                 ViolationKind::kControllerNumber, 1, 1484},
        Mutation{"NoChunkAnnounced", kOnePort, [](auto& d) { Put(d[0], 6, {0}); }, ViolationKind::kChunkCount,
                 1, 6},
        // The first segment of two ports of 1000 holds chunks of 1000 and 452 bytes: full to the last byte.
        Mutation{"ChunkHeaderPastTheArea", kTwoPorts, [](auto& d) { Put(d[0], 6, {3}); },
                 ViolationKind::kChunkHeader, 1, 1472},
        Mutation{"ChunkDataPastTheArea", kTwoPorts,
                 [](auto& d) {
                     // The data starts at 14, so a length of 0x05B3 = 1459 would end at 1473,
                     // while the segment ends at 1472.
                     Put(d[0], 12, {0xB3, 0x05});
                 }, // 1459: 1 byte past
                 ViolationKind::kChunkBounds, 1, 12},
        // After a 512-byte chunk the area has room: announce a second chunk whose header is all zeros.
        Mutation{"EmptyChunk", kOnePort, [](auto& d) { Put(d[0], 6, {2}); }, ViolationKind::kEmptyChunk, 1,
                 8 + 6 + 512 + 4},
        Mutation{"PaddingNotZero", kOnePort, [](auto& d) { Put(d[0], 1000, {0x55}); },
                 ViolationKind::kPadding, 1, 1000},
        Mutation{"PortSixteen", kOnePort, [](auto& d) { Put(d[0], 10, {0x10}); }, ViolationKind::kPortWindow,
                 1, 8},
        Mutation{"ChunkCrossingItsPortWindow", kOnePort,
                 [](auto& d) {
                     // The address becomes 0xFF00 = 65280. With 512 bytes the chunk would end at
                     // 65792, which is 256 past port 0's window of 65536.
                     Put(d[0], 8, {0x00, 0xFF});
                 },
                 ViolationKind::kPortWindow, 1, 8},
        Mutation{"DatagramRepeated", kOnePort, [](auto& d) { d.insert(d.begin() + 1, d[0]); },
                 ViolationKind::kOverlap, 2, 8},
        Mutation{
            "DatagramLost", {{0, 14563}}, [](auto& d) { d.erase(d.begin()); }, ViolationKind::kGap, 2, 0},
        Mutation{"ChunkOffsetShifted", kOnePort, [](auto& d) { Put(d[0], 8, {4}); }, ViolationKind::kGap, 2,
                 0},
        Mutation{"TrailerReservedByte", kOnePort, [](auto& d) { Put(d[1], 12, {1}); },
                 ViolationKind::kTrailer, 2, 12},
        Mutation{"TrailerMarker", kOnePort, [](auto& d) { Put(d[1], 4, {0}); }, ViolationKind::kTrailer, 2, 4,
                 false},
        Mutation{"TrailerSignature", kOnePort, [](auto& d) { Put(d[1], 3, {'w'}); }, ViolationKind::kTrailer,
                 2, 3, false},
        Mutation{"StrayShortDatagram", kOnePort, [](auto& d) { d.insert(d.begin(), Datagram(100, 0x54)); },
                 ViolationKind::kDatagramLength, 1, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// --- What a datagram with a violation still gives ----------------------------------------------------------

// A fault in a filler, a flag, the padding or one chunk spoils nothing else of its segment; a broken header
// or chunk walk drops its segment and no more; a datagram of a wrong length, or without a segment that
// names a controller, is counted where no controller owns it.
struct Contribution {
    const char* name;
    std::vector<std::pair<int, std::size_t>> ports; // of controller 1
    std::function<void(std::vector<Datagram>&)> mutate;
    // A segment can count as used and still give no port data, as when its only chunk lies outside
    // the ports.
    std::uint32_t segments;           // controller 1's segments that were used
    std::uint64_t ownedDatagrams;     // datagrams counted for controller 1 (0: it has no record)
    std::uint64_t unownedDatagrams;   // datagrams counted for no controller
    std::map<int, ByteRange> arrived; // port -> what arrived of it; the other ports are absent
};

class Contributions : public FrameDecoderTest, public ::testing::WithParamInterface<Contribution> {};

// Each case damages the first datagram of a frame that has just one besides the trailer, and then
// checks three things: whom the datagram is counted for, how many segments were used, and which
// byte ranges reached the ports.
TEST_P(Contributions, OnlyTheBrokenPartIsLeftOut) {
    const Contribution& c = GetParam();
    const ControllerData sent = [&] {
        ControllerData controller = Ports({});
        for (auto [port, length] : c.ports)
            controller.ports[static_cast<std::size_t>(port)] = PortPattern(port, length);
        return controller;
    }();
    auto datagrams = Packetize({sent});
    c.mutate(datagrams);
    ASSERT_EQ(Feed(datagrams), 1);
    const DecodedFrame& frame = decoder_.frame();
    EXPECT_FALSE(frame.valid());
    const DecoderTotals& totals = decoder_.totals();
    // Totals entry 0 collects datagrams that no controller owns. It exists only once there is such
    // a datagram, hence the count() before at(), which would throw.
    EXPECT_EQ(totals.controllers.count(0) ? totals.controllers.at(0).datagrams : 0u, c.unownedDatagrams);
    const ControllerFrame* got = frame.Find(1);
    // Without an owned datagram, controller 1 must have no record at all, neither in the frame nor
    // in the totals, so there are no ports to look at.
    if (c.ownedDatagrams == 0) {
        EXPECT_EQ(got, nullptr);
        EXPECT_EQ(totals.controllers.count(1), 0u);
        return;
    }
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->segments, c.segments);
    EXPECT_EQ(got->datagrams, c.ownedDatagrams);
    // The byte count is the whole datagram as received, broken parts included. Comparing with the
    // front one alone is enough because the only other datagram is the trailer, which is not
    // counted for the controller.
    EXPECT_EQ(got->bytes, datagrams.front().size());
    EXPECT_EQ(totals.controllers.at(1).datagrams, c.ownedDatagrams);
    EXPECT_EQ(totals.controllers.at(1).bytes, datagrams.front().size());
    for (std::size_t p = 0; p < 16; ++p) {
        const PortData& port = got->ports[p];
        const auto expected = c.arrived.find(static_cast<int>(p));
        if (expected == c.arrived.end()) {
            EXPECT_FALSE(port.present) << "port " << p;
            continue;
        }
        const ByteRange range = expected->second;
        ASSERT_TRUE(port.present) << "port " << p;
        EXPECT_EQ(port.received, std::vector<ByteRange>{range}) << "port " << p;
        // The buffer reaches to the end of the last range, even when its beginning never arrived.
        // For {452, 1000} it is 1000 bytes long, and only bytes 452-999 are compared; the hole in
        // front is left unchecked.
        ASSERT_EQ(port.bytes.size(), range.end) << "port " << p;
        EXPECT_TRUE(std::equal(port.bytes.begin() + range.begin, port.bytes.end(),
                               sent.ports[p].begin() + range.begin))
            << "port " << p;
    }
}

// Two ports of 1000 bytes make two segments. The first takes all of port 0 and 452 bytes of port
// 1, since 6 + 1000 + 6 + 452 fills its 1464-byte area. Losing that segment therefore loses port 0
// entirely and leaves port 1 with 452-999.
INSTANTIATE_TEST_SUITE_P(
    EveryPath, Contributions,
    ::testing::Values(
        Contribution{"FillerFaultKeepsItsSegment",
                     kTwoPorts,
                     [](auto& d) { Put(d[0], 1479, {1}); },
                     2,
                     1,
                     0,
                     {{0, {0, 1000}}, {1, {0, 1000}}}},
        Contribution{"FlagFaultKeepsItsSegment",
                     kOnePort,
                     [](auto& d) { Put(d[0], 7, {2}); },
                     1,
                     1,
                     0,
                     {{0, {0, 512}}}},
        Contribution{"PaddingFaultKeepsItsSegment",
                     kOnePort,
                     [](auto& d) { Put(d[0], 1000, {0x55}); },
                     1,
                     1,
                     0,
                     {{0, {0, 512}}}},
        Contribution{"EmptyChunkKeepsTheOthers",
                     kOnePort,
                     [](auto& d) { Put(d[0], 6, {2}); },
                     1,
                     1,
                     0,
                     {{0, {0, 512}}}},
        Contribution{"ChunkOutsideThePortsDropsOnlyItself",
                     kOnePort,
                     [](auto& d) { Put(d[0], 10, {0x10}); },
                     1,
                     1,
                     0,
                     {}},
        Contribution{"SegmentWithoutChunksCountsButGivesNothing",
                     kOnePort,
                     [](auto& d) { Put(d[0], 6, {0}); },
                     1,
                     1,
                     0,
                     {}},
        // The first segment holds port 1's bytes 0-451, the second its bytes 452-999.
        Contribution{"BrokenSignatureDropsOnlyItsSegment",
                     kTwoPorts,
                     [](auto& d) { Put(d[0], 2, {'X'}); },
                     1,
                     1,
                     0,
                     {{1, {452, 1000}}}},
        Contribution{"ChunkPastTheAreaDropsOnlyItsSegment",
                     kTwoPorts,
                     [](auto& d) {
                         // The length 1459 runs one byte past the area, so the chunk walk cannot
                         // go on and the segment's second chunk is lost with the first.
                         Put(d[0], 12, {0xB3, 0x05});
                     },
                     1,
                     1,
                     0,
                     {{1, {452, 1000}}}},
        Contribution{"ControllerZeroLeavesTheDatagramUnowned",
                     kOnePort,
                     [](auto& d) {
                         // The datagram's only segment no longer names a controller, so the
                         // datagram moves to the unowned count.
                         Put(d[0], 4, {0, 0});
                     },
                     0,
                     0,
                     1,
                     {}},
        Contribution{
            "WrongLengthLeavesTheDatagramUnowned", kOnePort, [](auto& d) { d[0].pop_back(); }, 0, 0, 1, {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(FrameDecoderTest, BrokenSegmentContributesNothingButItsNeighboursDo) {
    const ControllerData sent = Ports({{3, 3000}}); // three segments: 1456, 1456, 88 bytes
    auto datagrams = Packetize({sent});
    // The second segment starts at 1480; its header takes 8 bytes and the chunk's address 4, which
    // puts the length field at 1492.
    Put(datagrams[0], 1480 + 8 + 4, {0xFF, 0xFF}); // segment 2's chunk claims 65535 bytes
    EXPECT_EQ(Feed(datagrams), 1);
    const DecodedFrame& frame = decoder_.frame();
    ASSERT_EQ(frame.violationCount, 2u); // the chunk, then the hole it leaves at the trailer
    EXPECT_EQ(frame.violations[0].kind, ViolationKind::kChunkBounds);
    EXPECT_EQ(frame.violations[1].kind, ViolationKind::kGap);
    const PortData& port = frame.Find(1)->ports[3];
    // Ranges are half-open. The lost segment carried bytes 1456-2911, so two pieces remain, and
    // the buffer still spans all 3000 bytes.
    const std::vector<ByteRange> expected = {{0, 1456}, {2912, 3000}};
    EXPECT_EQ(port.received, expected);
    EXPECT_TRUE(std::equal(port.bytes.begin(), port.bytes.begin() + 1456, sent.ports[3].begin()));
    EXPECT_TRUE(std::equal(port.bytes.begin() + 2912, port.bytes.end(), sent.ports[3].begin() + 2912));
}

TEST_F(FrameDecoderTest, CountsPerControllerIncludeViolations) {
    ControllerData one = Ports({{0, 512}});
    ControllerData two = Ports({{0, 512}});
    two.number = 2;
    auto datagrams = Packetize({one, two});
    // Each controller's 512 bytes fit one datagram, so index 1 is controller 2's. A wrong flag
    // does not drop the segment: its datagram and its 1472 bytes still count, and the violation is
    // charged to controller 2 alone.
    Put(datagrams[1], 7, {0}); // controller 2's segment flag
    Feed(datagrams);
    const DecoderTotals& totals = decoder_.totals();
    EXPECT_EQ(totals.controllers.at(1).violations, 0u);
    EXPECT_EQ(totals.controllers.at(2).violations, 1u);
    EXPECT_EQ(totals.controllers.at(2).datagrams, 1u);
    EXPECT_EQ(totals.controllers.at(2).bytes, 1472u);
    EXPECT_EQ(decoder_.frame().Find(2)->violations, 1u);
}

// 20000 bytes need 14 segments, hence two datagrams and the trailer. Feeding from the second one
// on must complete no frame: that trailer only ends the skipping, and the next frame is the first
// to be reported, without a gap for the part that was missed.
TEST_F(FrameDecoderTest, JoiningMidFrameSkipsToTheNextTrailer) {
    const ControllerData sent = Ports({{0, 20000}});
    auto first = Packetize({sent});
    decoder_.SkipToNextTrailer();
    // The monitor came in after the first datagram of a frame.
    EXPECT_EQ(Feed({first.begin() + 1, first.end()}), 0);
    EXPECT_EQ(Feed(Packetize({sent})), 1);
    EXPECT_TRUE(decoder_.frame().valid());
    ExpectReceived(decoder_.frame(), {sent});
}

// Random damage of every kind: the decoder must neither crash nor read outside a datagram (the sanitizer
// builds watch that), and the frame after the damaged one must come out whole.
TEST_F(FrameDecoderTest, RandomDamageNeverSpillsIntoTheNextFrame) {
    // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 random(20823);
    const ControllerData sent = Ports({{0, 3000}, {1, 1000}, {7, 9000}});
    const auto clean = Packetize({sent});
    for (int round = 0; round < 300; ++round) {
        // Each round damages a new copy; `clean` itself must stay intact, as it is fed again after
        // the damage.
        auto damaged = clean;
        const int hits = 1 + static_cast<int>(random() % 8);
        for (int h = 0; h < hits; ++h) {
            // The last datagram is left out of the draw, so the trailer stays as it was sent.
            Datagram& d = damaged[random() % (damaged.size() - 1)];
            switch (random() % 4) {
            case 0:
                d[random() % d.size()] = static_cast<std::uint8_t>(random());
                break;
            case 1:
                // The new size may be anything from 0 to the present one, so the datagram can end
                // up empty or unchanged.
                d.resize(random() % (d.size() + 1));
                break;
            case 2: // a chunk or segment header field
                d[8 + (random() % 8)] = static_cast<std::uint8_t>(random());
                break;
            default:
                d.insert(d.begin() + static_cast<long>(random() % d.size()),
                         static_cast<std::uint8_t>(random()));
            }
            // A later hit may draw the same datagram and take a remainder by its size, which must
            // not be zero.
            if (d.empty())
                d.push_back(0);
        }
        // How many frames the damaged datagrams complete is left unchecked. Flush() then closes
        // whatever is still open, so the clean frame starts at a frame boundary.
        Feed(damaged);
        decoder_.Flush();
        EXPECT_EQ(Feed(clean), 1);
        ASSERT_TRUE(decoder_.frame().valid())
            << "round " << round << ": " << decoder_.frame().violations.front().message;
        // valid() alone would not show bytes carried over from the damaged frame, so the port data
        // is compared in full as well.
        ExpectReceived(decoder_.frame(), {sent});
    }
}

} // namespace
} // namespace lumagrid::monitor
