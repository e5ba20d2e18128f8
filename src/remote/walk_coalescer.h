#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

namespace lumagrid::remote {

// The walk moves that phones send (a step by some lights, a jump to a light), merged so that the walk
// paints at most once per period however many moves arrive: the wire carries one frame per period, so a
// paint more often shows nothing new and only costs the window its time.
//
// The first move after a quiet period is applied at once. The moves that arrive within the period after
// a paint are merged into one jump to where they would have led, one after the other (each step clamped
// to the port as the walk clamps it), and applied when the period ends; that paint opens the next period.
//
// User-interface thread only.
class WalkCoalescer : public QObject {
    Q_OBJECT

public:
    struct Move {
        bool absolute = false; // a jump to light `value`, else a step by `value` lights
        std::int32_t value = 0;
    };
    // Where the walk stands: its light and the port's light count (0: no walk runs).
    struct Position {
        std::int32_t light = 0;
        std::int32_t count = 0;
    };

    // `apply` performs one move on the desk; `position` says where the walk stands now.
    WalkCoalescer(int periodMs, std::function<void(const Move&)> apply, std::function<Position()> position,
                  QObject* parent = nullptr);

    void Add(const Move& move);
    // Applies the merged move now (before an operation that must find the walk where the phone left it).
    void Flush();
    bool pending() const { return pending_.has_value(); }

private:
    void PeriodEnded();

    std::function<void(const Move&)> apply_;
    std::function<Position()> position_;
    QTimer period_;
    std::optional<std::int32_t> pending_; // the light the merged moves lead to
    std::int32_t count_ = 0;              // the port's light count when the merging began
};

} // namespace lumagrid::remote
