#include "panes/channel_chase.h"

#include <utility>

namespace lumagrid {

void ChannelChase::Configure(std::vector<int> channels, bool roundTrip) {
    testChannels_ = std::move(channels);
    roundTrip_ = roundTrip ? 1 : 0;
    rampUp_ = 1;
}

void ChannelChase::Rewind() {
    stepIndex_ = 0;
    level_ = 0;
}

std::optional<ChannelChase::Step> ChannelChase::Next() {
    if (testChannels_.empty()) {
        return std::nullopt;
    }
    Step step;
    bool over = false;
    if (roundTrip_ == 0) {
        over = level_ > 255;
    } else if (level_ < 0 && rampUp_ == 0) {
        over = true;
        rampUp_ = 1;
    }
    if (over) {
        level_ = 0;
        step.cleared = true;
        stepIndex_ = stepIndex_ + 1 < testChannels_.size() ? stepIndex_ + 1 : 0;
    }
    // A restart with fewer channels keeps the index in range.
    if (stepIndex_ >= testChannels_.size()) {
        stepIndex_ = 0;
    }
    step.channel = testChannels_[stepIndex_];
    step.level = level_;

    // In round-trip mode the level stays at 255 for the first step down, so the top shows on two ticks.
    if (roundTrip_ == 0) {
        ++level_;
    } else if (rampUp_ == 1) {
        ++level_;
        if (level_ > 255) {
            level_ = 255;
            rampUp_ = 0;
        }
    } else {
        --level_;
    }
    return step;
}

} // namespace lumagrid
