#include "remote/walk_coalescer.h"

#include <algorithm>
#include <utility>

namespace lumagrid::remote {

WalkCoalescer::WalkCoalescer(int periodMs, std::function<void(const Move&)> apply,
                             std::function<Position()> position, QObject* parent)
    : QObject(parent), apply_(std::move(apply)), position_(std::move(position)) {
    period_.setSingleShot(true);
    period_.setInterval(periodMs);
    // A precise timer: a coarse one may end the period early, and two paints would share a period.
    period_.setTimerType(Qt::PreciseTimer);
    connect(&period_, &QTimer::timeout, this, &WalkCoalescer::PeriodEnded);
}

void WalkCoalescer::Add(const Move& move) {
    if (!period_.isActive()) {
        period_.start();
        apply_(move);
        return;
    }
    if (!pending_) {
        const Position where = position_();
        if (where.count < 1) {
            // No walk to merge into: this move starts one, and the period runs from it.
            period_.start();
            apply_(move);
            return;
        }
        pending_ = where.light;
        count_ = where.count;
    }
    const std::int64_t target =
        move.absolute ? std::int64_t{move.value} : std::int64_t{*pending_} + move.value;
    pending_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(target, 1, count_));
}

void WalkCoalescer::Flush() {
    if (!pending_) {
        return;
    }
    const Move merged{true, *pending_};
    pending_.reset();
    apply_(merged);
}

void WalkCoalescer::PeriodEnded() {
    if (!pending_) {
        return; // a quiet period: the next move is applied at once
    }
    period_.start();
    Flush();
}

} // namespace lumagrid::remote
