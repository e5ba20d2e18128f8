#pragma once

#include "datagram_source.h"
#include "frame_decoder.h"
#include "interval_histogram.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumagrid::monitor {

class FrameMapper;

// How a controller fares, for a colour in the window: kGood nothing seen; kWarning something went wrong
// earlier but the last few seconds were clean; kFault wrong now (or two senders, ever).
enum class HealthLevel : std::uint8_t { kGood, kWarning, kFault };

struct SenderFigures {
    DatagramSource source;
    std::uint64_t datagrams = 0;
    double firstSeconds = 0; // from the start of listening
};

struct IntervalFigures {
    double medianMs = 0;
    double p99Ms = 0;
    double maxMs = 0;
};

// The last NetworkHealth::kRecentSeconds seconds (fewer at the start).
struct RecentHealth {
    double seconds = 0;
    std::uint64_t passes = 0;
    std::uint64_t incomplete = 0;
    std::uint64_t missing = 0;
    std::uint64_t violations = 0;
    double passesPerSecond = 0;
    double maxIntervalMs = 0;
    bool stalled = false; // an interval of a stall's length within them
};

struct ControllerHealth {
    std::uint16_t controller = 0;
    bool wired = false; // the wiring file has it, so it is expected from the first pass on
    std::uint64_t datagrams = 0;
    std::uint64_t passes = 0;                  // passes it appeared in
    std::uint64_t incomplete = 0;              // of those, passes in which its data was cut
    std::uint64_t missing = 0;                 // passes since it was expected in which it did not appear
    std::uint64_t violations = 0;              // protocol violations in its datagrams
    double passesPerSecond = 0;                // between its first and its last pass
    std::optional<IntervalFigures> intervalMs; // from the start of one of its passes to the next
    std::uint64_t stalls = 0;                  // intervals of a stall's length (see StallThresholdMs)
    double stallThresholdMs = 0;
    std::vector<SenderFigures> senders;
    std::uint64_t otherSenderDatagrams = 0; // from senders past the first kMaxSenders
    std::optional<double> silentSince;      // seconds from the start, while silent now
    std::uint32_t silences = 0;             // silences it came back from
    double longestSilenceSeconds = 0;
    double longestSilenceFrom = 0;
    RecentHealth recent;
    HealthLevel level = HealthLevel::kGood;

    std::size_t senderCount() const { return senders.size() + (otherSenderDatagrams > 0 ? 1 : 0); }
};

struct HealthReport {
    double seconds = 0;
    std::uint64_t passes = 0;
    std::optional<double> lastPassSeconds; // when the last pass ended
    bool streamStopped = false;            // no pass for NetworkHealth::kSilentAfter
    std::uint64_t kernelDrops = 0;
    std::vector<ControllerHealth> controllers; // by number
    // Datagrams that named no usable controller, and who sent them.
    std::uint64_t unattributedDatagrams = 0;
    std::vector<SenderFigures> unattributedSenders;
    std::uint64_t unattributedViolations = 0; // violations no controller could be named for
    std::uint64_t untrackedDatagrams = 0;     // of controllers past the first kMaxControllers
    std::vector<std::string> problems;        // for people, in English; empty when all is well

    const ControllerHealth* Find(std::uint16_t controller) const;
};

// The network's health as the monitor sees it, per controller: in how many passes (frames between two
// trailers) it appeared, whether its data came whole, how regular its passes were, who sent them, and
// whether it fell silent while the others went on.
//
// A controller's pass is incomplete when one of its ports has a hole (a datagram of its run lost in the
// middle) or is shorter than it should be: than the wiring file says when one is set, else than the
// port's usual length (the longest seen; a shorter length seen in kAdoptAfterPasses passes in a row is
// taken as the new usual one, since a sender that loaded another wiring file sends shorter ports for good).
//
// Every figure is kept in fixed-size records made when a controller is first seen: taking a datagram or
// a pass allocates nothing, and memory stays bounded (at most kMaxControllers records) whatever arrives.
// Times are given by the caller, so that tests can feed it without a clock.
//
// Not thread-safe: MonitorSession calls it under its lock.
class NetworkHealth {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kSilentAfter{1};
    static constexpr int kRecentSeconds = 5;
    static constexpr std::size_t kMaxSenders = 4;
    static constexpr std::size_t kMaxControllers = 1024;
    static constexpr std::uint32_t kAdoptAfterPasses = 50;
    // A stall: an interval more than kStallFactor times the median and at least kStallMinimum long.
    static constexpr double kStallFactor = 4.0;
    static constexpr std::chrono::milliseconds kStallMinimum{250};

    NetworkHealth();
    ~NetworkHealth();

    // The start of listening; without it, the first datagram's time.
    void Start(Clock::time_point time);
    // Port lengths to expect from now on, from the wiring file; null goes back to the usual lengths. The
    // wiring's controllers with data are expected from the next pass, seen or not.
    void SetWiring(const FrameMapper* mapper);

    // A data datagram of `controller` (0: no usable controller could be named), as the decoder took it.
    void OnDatagram(std::uint16_t controller, const DatagramSource& source, Clock::time_point time);
    // A pass the decoder completed at its trailer. A frame ended without one (the monitor stopped) is
    // not a pass and is ignored.
    void OnPass(const DecodedFrame& frame, Clock::time_point time);

    // The figures as of `now`, with the problems found; `kernelDrops` are the receiver's.
    HealthReport Report(Clock::time_point now, std::uint64_t kernelDrops) const;

private:
    struct Track;
    // The first kMaxSenders senders with their datagrams; the datagrams of any later ones only counted.
    struct SenderSet {
        std::array<SenderFigures, kMaxSenders> kept{};
        std::size_t count = 0;
        std::uint64_t others = 0;
        void Note(const DatagramSource& source, double seconds);
        std::vector<SenderFigures> List() const;
    };
    struct PortUsual {
        std::uint32_t length = 0;
        std::uint32_t shorter = 0;
        std::uint32_t shorterRun = 0;
    };
    struct Bucket {
        std::int64_t second = -1;
        std::uint32_t passes = 0;
        std::uint32_t incomplete = 0;
        std::uint32_t missing = 0;
        std::uint32_t violations = 0;
        std::uint64_t maxIntervalMicros = 0;
    };

    Track* Find(std::uint16_t controller);
    Track* Tracked(std::uint16_t controller);
    Bucket& BucketAt(Track& track, Clock::time_point time);
    bool PortsWhole(Track& track, const ControllerFrame& frame, std::uint32_t& holes);
    void CountMissing(Clock::time_point time);
    double Seconds(Clock::time_point time) const;
    ControllerHealth Figures(const Track& track, Clock::time_point now) const;

    std::optional<Clock::time_point> start_;
    std::uint64_t passIndex_ = 0; // passes completed; the pass in progress has this index
    std::optional<Clock::time_point> lastPass_;
    std::vector<std::int32_t> slotOf_; // controller number -> index in tracks_, or -1
    std::vector<std::unique_ptr<Track>> tracks_;
    std::vector<std::array<std::uint32_t, engine::wire::kPortsPerController>> wired_; // by number - 1
    std::uint64_t unattributed_ = 0;
    SenderSet unattributedSenders_;
    std::uint64_t unattributedViolations_ = 0;
    std::uint64_t untracked_ = 0;
};

// The problems of a report, one sentence each: two senders for a controller, silence, incomplete and
// missing passes, stalls, violations, datagrams of no controller, the monitor's own drops.
std::vector<std::string> HealthProblems(const HealthReport& report);

} // namespace lumagrid::monitor
