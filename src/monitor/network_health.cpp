/*
 * Keeps running figures for each controller and turns them into a report with a level per
 * controller and a list of problems in words. OnDatagram notes senders, ends silences and stamps
 * when a controller's data for the current pass began; OnPass then judges completeness, records
 * the interval between pass starts, counts the absent controllers and moves `passIndex_` on. That
 * index ties the two together: a track belongs to the current pass when its stamp equals it.
 * Report only reads this state, and HealthProblems works from the finished report alone. There is
 * no locking here, so the caller must serialize the calls.
 */
#include "network_health.h"

#include "frame_mapper.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace lumagrid::monitor {

namespace {

// Marks a track that no pass has touched yet. Zero would not do, since 0 is the index of the first
// pass.
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
constexpr auto kPorts = static_cast<std::size_t>(engine::wire::kPortsPerController);

std::uint64_t Micros(std::chrono::steady_clock::duration d) {
    // A negative duration becomes 0; cast to unsigned as it is, it would turn into an enormous
    // interval.
    return static_cast<std::uint64_t>(
        std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(d).count()));
}

double Ms(std::uint64_t micros) {
    return static_cast<double>(micros) / 1000.0;
}

std::string Fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// "A", "A and B", "A, B and C".
std::string Listing(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The separator goes before an item, and the last item gets the "and": with three items, i
        // = 1 adds a comma and i = 2 adds " and ".
        if (i > 0)
            out += i + 1 == items.size() ? " and " : ", ";
        out += items[i];
    }
    return out;
}

// `others` counts datagrams, not senders: once the table of senders is full, further ones are no
// longer told apart.
std::string SenderListing(const std::vector<SenderFigures>& senders, std::uint64_t others) {
    std::vector<std::string> names;
    for (const SenderFigures& s : senders)
        names.push_back(SourceText(s.source));
    if (others > 0)
        names.push_back("others (" + std::to_string(others) + " datagrams)");
    return Listing(names);
}

} // namespace

// The state of one controller, created at its first datagram or pass, or by a wiring that gives it
// channels. Tracks are not removed, and `expected` is not taken back once set, so a controller
// that disappears keeps being counted as missing.
struct NetworkHealth::Track {
    std::uint16_t number = 0;
    bool wired = false;    // the wiring file has it
    bool expected = false; // a pass without it counts as missing
    std::uint64_t datagrams = 0;
    std::uint64_t passes = 0;
    std::uint64_t incomplete = 0;
    std::uint64_t missing = 0;
    std::uint64_t violations = 0;
    // The first datagram of the pass in progress: a pass starts, for a controller, when its data does.
    std::uint64_t stampPass = kNever;
    Clock::time_point passStart{};
    std::uint64_t seenPass = kNever;
    std::optional<Clock::time_point> firstPassStart;
    std::optional<Clock::time_point> lastPassStart;
    std::optional<Clock::time_point> lastDatagram;
    std::optional<Clock::time_point> silentFrom; // its last datagram, while silent now
    std::uint32_t silences = 0;
    Clock::duration longestSilence{};
    Clock::time_point longestSilenceFrom{};
    SenderSet senders;
    std::array<PortUsual, kPorts> usual{};
    IntervalHistogram intervals;
    // A ring with one slot per second, one slot longer than the reported window: a pass in the
    // second after a report's `now` replaces a bucket that has already left that window.
    std::array<Bucket, kRecentSeconds + 1> recent{};
};

// Counts a datagram for its sender, adding the sender with its first-seen time if there is room.
// Sources without a known address are left out, so datagrams made in memory don't look like a
// second sender.
void NetworkHealth::SenderSet::Note(const DatagramSource& source, double seconds) {
    if (!source.known())
        return;
    for (std::size_t i = 0; i < count; ++i) {
        if (kept[i].source == source) {
            kept[i].datagrams += 1;
            return;
        }
    }
    if (count == kept.size()) {
        others += 1;
        return;
    }
    kept[count++] = {source, 1, seconds};
}

std::vector<SenderFigures> NetworkHealth::SenderSet::List() const {
    // Copies just the filled part of the fixed array; the slots from `count` on hold no sender.
    return {kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(count)};
}

const ControllerHealth* HealthReport::Find(std::uint16_t controller) const {
    for (const ControllerHealth& c : controllers)
        if (c.controller == controller)
            return &c;
    return nullptr;
}

// One entry for every 16-bit controller number, giving its index in `tracks_` or -1, so a lookup
// is a single array access and needs no range check.
NetworkHealth::NetworkHealth() : slotOf_(65536, -1) {}
// Defined here because destroying the tracks needs the complete Track type, which this file
// defines.
NetworkHealth::~NetworkHealth() = default;

// Sets the zero point of the times given in seconds. Without this call, the first datagram or pass
// sets it.
void NetworkHealth::Start(Clock::time_point time) {
    start_ = time;
}

// Copies the expected port lengths out of `mapper`, which is not kept after the call. Counters
// gathered so far stay, and so does `expected`: a null mapper clears the lengths and the `wired`
// marks but does not excuse controllers already expected.
void NetworkHealth::SetWiring(const FrameMapper* mapper) {
    wired_.clear();
    for (auto& track : tracks_)
        track->wired = false;
    if (mapper == nullptr)
        return;
    wired_.resize(mapper->controllerCount());
    for (std::size_t c = 0; c < wired_.size(); ++c) {
        // Controller numbers start at 1 and `wired_` at 0, so controller 5 has its lengths in
        // `wired_[4]`.
        const auto number = static_cast<std::uint16_t>(c + 1);
        bool sends = false;
        for (std::size_t p = 0; p < kPorts; ++p) {
            wired_[c][p] = mapper->ExpectedLength(number, static_cast<int>(p));
            sends = sends || wired_[c][p] > 0;
        }
        // A controller without channels may well send nothing: it is not expected.
        if (Track* track = sends ? Tracked(number) : Find(number)) {
            // A controller without channels reaches this line only if it already had a track. It
            // loses its `wired` mark here but keeps `expected` if a pass has shown it.
            track->wired = sends;
            track->expected = track->expected || sends;
        }
    }
}

NetworkHealth::Track* NetworkHealth::Find(std::uint16_t controller) {
    const std::int32_t slot = slotOf_[controller];
    return slot < 0 ? nullptr : tracks_[static_cast<std::size_t>(slot)].get();
}

// Finds the controller's track or creates one. Returns nullptr once kMaxControllers are followed,
// so callers must check; controllers that already have a track are still found.
NetworkHealth::Track* NetworkHealth::Tracked(std::uint16_t controller) {
    if (Track* track = Find(controller))
        return track;
    if (tracks_.size() >= kMaxControllers)
        return nullptr;
    slotOf_[controller] = static_cast<std::int32_t>(tracks_.size());
    tracks_.push_back(std::make_unique<Track>());
    tracks_.back()->number = controller;
    return tracks_.back().get();
}

double NetworkHealth::Seconds(Clock::time_point time) const {
    return start_ ? std::chrono::duration<double>(time - *start_).count() : 0.0;
}

NetworkHealth::Bucket& NetworkHealth::BucketAt(Track& track, Clock::time_point time) {
    const auto second = static_cast<std::int64_t>(Seconds(time));
    // Seconds one ring length apart share a slot. In a ring of 11, seconds 14 and 25 both map to
    // slot 3; the stored second tells them apart, and a stale bucket is emptied before reuse.
    Bucket& bucket = track.recent[static_cast<std::size_t>(second) % track.recent.size()];
    if (bucket.second != second)
        bucket = Bucket{second};
    return bucket;
}

void NetworkHealth::OnDatagram(std::uint16_t controller, const DatagramSource& source,
                               Clock::time_point time) {
    if (!start_)
        start_ = time;
    // Controller 0 means that the datagram could not be tied to a controller; its senders are kept
    // separately so that the report can still name them.
    if (controller == 0) {
        unattributed_ += 1;
        unattributedSenders_.Note(source, Seconds(time));
        return;
    }
    Track* track = Tracked(controller);
    if (track == nullptr) {
        untracked_ += 1;
        return;
    }
    track->datagrams += 1;
    track->senders.Note(source, Seconds(time));
    // The first datagram after a silence closes it. Its length runs from the last datagram before
    // the gap, not from when the gap was noticed: data at 10.0 s and next at 17.5 s make 7.5 s.
    // `silences` therefore counts finished silences, while `silentFrom` holds a current one.
    if (track->silentFrom) {
        const Clock::duration silence = time - *track->silentFrom;
        track->silences += 1;
        if (silence > track->longestSilence) {
            track->longestSilence = silence;
            track->longestSilenceFrom = *track->silentFrom;
        }
        track->silentFrom.reset();
    }
    track->lastDatagram = time;
    // Only the controller's first datagram since the last completed pass sets the start; later
    // ones find the stamp equal to `passIndex_`.
    if (track->stampPass != passIndex_) {
        track->stampPass = passIndex_;
        track->passStart = time;
    }
}

// Whether every port of the controller came whole: without a hole, and as long as the wiring (or the
// port's usual length) says. `holes` counts the ports with a hole, which the decoder also counts as
// violations (kGap).
bool NetworkHealth::PortsWhole(Track& track, const ControllerFrame& frame, std::uint32_t& holes) {
    // Null when the wiring doesn't reach this controller; the usual lengths learned from its own
    // passes apply then. The subtraction relies on the number not being 0, which OnPass ensures.
    const auto* wired = track.number <= wired_.size() ? &wired_[track.number - 1u] : nullptr;
    bool whole = true;
    for (std::size_t p = 0; p < kPorts; ++p) {
        const PortData& port = frame.ports[p];
        const auto length = port.present ? static_cast<std::uint32_t>(port.bytes.size()) : 0u;
        // Whole means one received range that begins at byte 0. Ranges 0 to 500 and 900 to 1400
        // leave a hole, and so does a single range that starts at 500.
        if (port.present && !(port.received.size() == 1 && port.received.front().begin == 0)) {
            whole = false;
            holes += 1;
        }
        if (wired != nullptr) {
            // Longer data than the wiring asks for is accepted. An absent port has length 0, so it
            // fails only where the wiring expects bytes.
            whole = whole && length >= (*wired)[p];
            continue;
        }
        PortUsual& usual = track.usual[p];
        // A longer port raises the usual length at once, but a shorter one has to repeat. With a
        // usual length of 600, passes of 300, 300, 300 count a run of 1, 2, 3, while 300, 450, 300
        // restarts at 1 each time. When the run reaches kAdoptAfterPasses the shorter length
        // becomes usual, though that pass itself still counts as incomplete.
        if (length >= usual.length) {
            usual.length = length;
            usual.shorterRun = 0;
            continue;
        }
        whole = false;
        usual.shorterRun = length == usual.shorter ? usual.shorterRun + 1 : 1;
        usual.shorter = length;
        if (usual.shorterRun >= kAdoptAfterPasses) {
            usual.length = length;
            usual.shorterRun = 0;
        }
    }
    return whole;
}

void NetworkHealth::OnPass(const DecodedFrame& frame, Clock::time_point time) {
    // A frame ended without its trailer is no pass: it changes no figure, and `passIndex_` stays,
    // so datagrams that follow still belong to the same pass.
    if (!frame.trailer)
        return;
    if (!start_)
        start_ = time;
    std::uint64_t attributed = 0;
    for (const ControllerFrame& controller : frame.controllers) {
        attributed += controller.violations;
        Track* track = controller.number == 0 ? nullptr : Tracked(controller.number);
        if (track == nullptr)
            continue;
        if (track->stampPass != passIndex_) {
            // No datagram of it was counted in this pass (all its segments were broken).
            track->stampPass = passIndex_;
            track->passStart = time;
        }
        // CountMissing relies on this mark to tell who took part. From here on the controller is
        // expected in every later pass, with or without wiring.
        track->seenPass = passIndex_;
        track->expected = true;
        track->passes += 1;
        Bucket& bucket = BucketAt(*track, time);
        bucket.passes += 1;
        std::uint32_t holes = 0;
        if (!PortsWhole(*track, controller, holes)) {
            track->incomplete += 1;
            bucket.incomplete += 1;
        }
        // A hole is a lost datagram, counted as an incomplete pass: the violations left are the sender's.
        const std::uint32_t violations = controller.violations > holes ? controller.violations - holes : 0;
        track->violations += violations;
        bucket.violations += violations;
        if (track->lastPassStart) {
            // Measured from start to start, so n passes give n - 1 intervals. Passes the
            // controller missed are not intervals of their own; they lengthen the one that ends
            // when it returns.
            const std::uint64_t interval = Micros(track->passStart - *track->lastPassStart);
            track->intervals.Add(interval);
            bucket.maxIntervalMicros = std::max(bucket.maxIntervalMicros, interval);
        } else {
            track->firstPassStart = track->passStart;
        }
        track->lastPassStart = track->passStart;
    }
    // What the controllers don't account for belongs to the frame as a whole: 7 violations in the
    // frame with 3 and 2 on its controllers leave 2.
    if (frame.violationCount > attributed)
        unattributedViolations_ += frame.violationCount - attributed;
    // Must run before the index moves on, because it compares `seenPass` with the pass just
    // completed. The increment then opens the next pass for OnDatagram.
    CountMissing(time);
    lastPass_ = time;
    ++passIndex_;
}

// Every controller that is expected but not in the pass just completed missed it; one that has sent
// nothing for kSilentAfter while passes go on without it is silent from its last datagram on.
void NetworkHealth::CountMissing(Clock::time_point time) {
    for (auto& track : tracks_) {
        if (!track->expected || track->seenPass == passIndex_)
            continue;
        track->missing += 1;
        BucketAt(*track, time).missing += 1;
        // A wired controller that has sent nothing has no last datagram, so it counts as missing
        // but not as silent.
        if (!track->silentFrom && track->lastDatagram && time - *track->lastDatagram >= kSilentAfter)
            track->silentFrom = track->lastDatagram;
    }
}

// Derives a controller's figures at `now` without changing the track, so reports can be made as
// often as wanted.
ControllerHealth NetworkHealth::Figures(const Track& track, Clock::time_point now) const {
    ControllerHealth c;
    c.controller = track.number;
    c.wired = track.wired;
    c.datagrams = track.datagrams;
    c.passes = track.passes;
    c.incomplete = track.incomplete;
    c.missing = track.missing;
    c.violations = track.violations;
    if (track.passes >= 2) {
        const double span =
            std::chrono::duration<double>(*track.lastPassStart - *track.firstPassStart).count();
        // Divides the gaps, not the passes, by the time between first and last start: 5 passes
        // spread over 0.2 s are 4 / 0.2 = 20 per second.
        c.passesPerSecond = span > 0 ? static_cast<double>(track.passes - 1) / span : 0.0;
    }
    const std::uint64_t median = track.intervals.Quantile(0.5);
    // The threshold follows the median of all intervals so far, and stalls are recounted from the
    // histogram against it. The stall count can therefore go down between reports when the median
    // rises.
    const auto threshold = std::max(static_cast<std::uint64_t>(kStallFactor * static_cast<double>(median)),
                                    Micros(kStallMinimum));
    c.stallThresholdMs = Ms(threshold);
    if (track.intervals.count() > 0) {
        c.intervalMs =
            IntervalFigures{Ms(median), Ms(track.intervals.Quantile(0.99)), Ms(track.intervals.max())};
        c.stalls = track.intervals.CountAbove(threshold);
    }
    c.senders = track.senders.List();
    c.otherSenderDatagrams = track.senders.others;
    if (track.silentFrom)
        c.silentSince = Seconds(*track.silentFrom);
    c.silences = track.silences;
    c.longestSilenceSeconds = std::chrono::duration<double>(track.longestSilence).count();
    c.longestSilenceFrom = track.silences > 0 ? Seconds(track.longestSilenceFrom) : 0.0;

    const auto nowSecond = static_cast<std::int64_t>(Seconds(now));
    // The window takes in the current, unfinished second, and the rate divides by the time really
    // covered. For a window of 10 seconds, now = 25.4 gives seconds 16 to 25 and 9.4 s; at 3.2 s
    // it starts at 0 and covers 3.2 s.
    const std::int64_t firstSecond = std::max<std::int64_t>(0, nowSecond - kRecentSeconds + 1);
    c.recent.seconds = std::max(Seconds(now) - static_cast<double>(firstSecond), 0.0);
    std::uint64_t recentMax = 0;
    for (const Bucket& bucket : track.recent) {
        // A bucket stays in the ring until its slot is reused, so after a pause old seconds are
        // still there and must be skipped.
        if (bucket.second < firstSecond || bucket.second > nowSecond)
            continue;
        c.recent.passes += bucket.passes;
        c.recent.incomplete += bucket.incomplete;
        c.recent.missing += bucket.missing;
        c.recent.violations += bucket.violations;
        recentMax = std::max(recentMax, bucket.maxIntervalMicros);
    }
    c.recent.maxIntervalMs = Ms(recentMax);
    c.recent.stalled = recentMax > threshold && track.intervals.count() > 0;
    c.recent.passesPerSecond =
        c.recent.seconds > 0 ? static_cast<double>(c.recent.passes) / c.recent.seconds : 0.0;

    // Trouble that is present or within the recent window makes a fault; trouble found only in the
    // running totals makes a warning. A wired controller without passes is held against it only
    // once some pass has completed.
    const bool faultNow = c.senderCount() > 1 || c.silentSince ||
                          (c.wired && c.passes == 0 && passIndex_ > 0) || c.recent.incomplete > 0 ||
                          c.recent.missing > 0 || c.recent.violations > 0 || c.recent.stalled;
    const bool faultBefore =
        c.incomplete > 0 || c.missing > 0 || c.violations > 0 || c.stalls > 0 || c.silences > 0;
    c.level = faultNow ? HealthLevel::kFault : faultBefore ? HealthLevel::kWarning : HealthLevel::kGood;
    return c;
}

HealthReport NetworkHealth::Report(Clock::time_point now, std::uint64_t kernelDrops) const {
    HealthReport report;
    report.seconds = Seconds(now);
    report.passes = passIndex_;
    if (lastPass_) {
        report.lastPassSeconds = Seconds(*lastPass_);
        // Controllers turn silent only while passes still complete, because CountMissing runs from
        // OnPass. When the whole stream ends, this flag reports it once instead of marking each
        // controller.
        report.streamStopped = now - *lastPass_ >= kSilentAfter;
    }
    report.kernelDrops = kernelDrops;
    for (const auto& track : tracks_)
        report.controllers.push_back(Figures(*track, now));
    // Tracks stand in the order in which they were created, so the report sorts them by number.
    std::sort(
        report.controllers.begin(), report.controllers.end(),
        [](const ControllerHealth& a, const ControllerHealth& b) { return a.controller < b.controller; });
    report.unattributedDatagrams = unattributed_;
    report.unattributedSenders = unattributedSenders_.List();
    report.unattributedViolations = unattributedViolations_;
    report.untrackedDatagrams = untracked_;
    // Comes last, since the wording is drawn from the fields filled in above.
    report.problems = HealthProblems(report);
    return report;
}

// Lists problems in a fixed order: controllers first, then the stream, then what fits no
// controller. The list is empty when nothing is wrong.
std::vector<std::string> HealthProblems(const HealthReport& report) {
    std::vector<std::string> problems;
    if (report.passes == 0)
        problems.push_back("no pass arrived");
    for (const ControllerHealth& c : report.controllers) {
        const std::string name = "controller " + std::to_string(c.controller) + ": ";
        if (c.senderCount() > 1) {
            const std::size_t n = c.senderCount();
            problems.push_back(name + (n == 2 ? std::string("two") : std::to_string(n)) + " senders, " +
                               SenderListing(c.senders, c.otherSenderDatagrams));
        }
        // Before a first pass, "no pass arrived" already says it, so single controllers are not
        // listed as never seen.
        if (c.wired && c.passes == 0 && report.passes > 0)
            problems.push_back(name + "never seen, though the wiring file has it");
        if (c.silentSince)
            problems.push_back(name + "silent since " + Fixed(*c.silentSince) + " s");
        if (c.silences > 0)
            problems.push_back(name + "fell silent " + std::to_string(c.silences) +
                               (c.silences == 1 ? " time" : " times") + ", for up to " +
                               Fixed(c.longestSilenceSeconds) + " s from " + Fixed(c.longestSilenceFrom) +
                               " s");
        if (c.incomplete > 0)
            problems.push_back(name + std::to_string(c.incomplete) + " of " + std::to_string(c.passes) +
                               " passes incomplete");
        // The total is the passes since this controller was expected, not those of the whole
        // session: 3 missing and 97 seen read as 3 of 100. One without a pass is left to the line
        // about never being seen.
        if (c.missing > 0 && c.passes > 0)
            problems.push_back(name + "missing from " + std::to_string(c.missing) + " of " +
                               std::to_string(c.missing + c.passes) + " passes");
        if (c.stalls > 0 && c.intervalMs)
            problems.push_back(name + std::to_string(c.stalls) + (c.stalls == 1 ? " stall" : " stalls") +
                               ", longest " + Fixed(c.intervalMs->maxMs) + " ms (median interval " +
                               Fixed(c.intervalMs->medianMs) + " ms)");
        if (c.violations > 0)
            problems.push_back(name + std::to_string(c.violations) + " protocol violations");
    }
    if (report.streamStopped && report.lastPassSeconds)
        problems.push_back("the stream stopped: no pass since " + Fixed(*report.lastPassSeconds) + " s");
    if (report.unattributedDatagrams > 0) {
        std::string line =
            std::to_string(report.unattributedDatagrams) + " datagrams named no usable controller";
        if (!report.unattributedSenders.empty())
            line += ", from " + SenderListing(report.unattributedSenders, 0);
        problems.push_back(line);
    }
    if (report.unattributedViolations > 0)
        problems.push_back(std::to_string(report.unattributedViolations) +
                           " protocol violations not tied to a controller");
    if (report.untrackedDatagrams > 0)
        problems.push_back(std::to_string(report.untrackedDatagrams) +
                           " datagrams of controllers past the first " +
                           std::to_string(NetworkHealth::kMaxControllers) + " counted but not followed");
    // Drops in the monitor's own socket look just like loss on the network, so this caution closes
    // the list and refers back to the lines before it.
    if (report.kernelDrops > 0)
        problems.push_back("the monitor's receive buffer dropped " + std::to_string(report.kernelDrops) +
                           " datagrams: the monitor fell behind, and the figures above may blame the network "
                           "for it");
    return problems;
}

} // namespace lumagrid::monitor
