#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace lumagrid {

// The automatic channel test's sequence: one channel at a time ramps from 0 to 255 (and back to 0 in
// round-trip mode), then the next chosen channel, starting over after the last. The pane's timer calls
// Step once per period; the pane turns each step into slider positions and queues the panel's colour.
// Plain data with no thread of its own: the user-interface thread owns it.
class ChannelChase {
public:
    // Channel codes, in test order.
    static constexpr int kRed = 0;
    static constexpr int kGreen = 1;
    static constexpr int kBlue = 2;
    static constexpr int kWhite = 3;

    // The speed slider's range: position + 5 steps per second, 5 to 30.
    static constexpr int kSpeedMin = 0;
    static constexpr int kSpeedMax = 25;
    static constexpr int kSpeedDefault = 15;
    // The step period in milliseconds for a speed position: 200 at 0, 50 at 15, 33 at 25.
    static constexpr int PeriodMs(int speedPosition) { return 1000 / (speedPosition + 5); }

    struct Step {
        bool cleared = false; // the ramp before was over: every slider goes back to 0 first
        int channel = 0;      // the channel code whose slider shows `level`
        int level = 0;
        bool operator==(const Step&) const = default;
    };

    // The settings read at each start: the channels in test order (may be empty) and the round trip.
    void Configure(std::vector<int> channels, bool roundTrip);
    // The first step of a started test ramps the first channel from 0.
    void Rewind();
    // One tick; nothing while no channel was chosen.
    std::optional<Step> Next();

    const std::vector<int>& testChannels() const { return testChannels_; }
    bool roundTrip() const { return roundTrip_ != 0; }

private:
    std::vector<int> testChannels_;
    std::size_t stepIndex_ = 0; // index into testChannels_ of the channel being ramped
    std::int32_t level_ = 0;    // the value the next step gives to that channel
    std::int32_t roundTrip_ = 0;
    std::int32_t rampUp_ = 1; // 1 while the level rises, 0 while it falls in round-trip mode
};

} // namespace lumagrid
