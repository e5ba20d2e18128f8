#pragma once

#include "document/light_info.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace lumagrid {

// What changed in one port's light list, stored as a difference rather than a copy, so that a step on a
// port of thousands of lights costs only what it touched:
// - entries that kept their place and changed colour or selection: their index with the old and new value;
// - a block of entries added or removed: the block [at, at + removed.size()) of the old list became
//   `added` in the new one (everything before `at` and after the block is equal in both).
// A diff may hold both: the block is applied first going forwards, last going back.
struct LightListDiff {
    struct Changed {
        std::uint32_t index = 0;
        LightInfo before;
        LightInfo after;
    };
    std::vector<Changed> changed; // indices into the list without the block (old and new agree there)
    std::size_t at = 0;
    std::vector<LightInfo> removed;
    std::vector<LightInfo> added;

    bool empty() const { return changed.empty() && removed.empty() && added.empty(); }
    // Memory the diff holds, in entries (the benchmark and the history's budget read it).
    std::size_t size() const { return changed.size() + removed.size() + added.size(); }

    // The difference between two versions of a list.
    static LightListDiff Between(const LightList& before, const LightList& after);
    // Turns `before` into `after` (Forward) or back (Backward). The list must be the matching version.
    void Forward(LightList& list) const;
    void Backward(LightList& list) const;
    // Whether the diff can be applied forward to `list` (or backward): its indices lie inside the list.
    bool FitsBefore(const LightList& list) const;
    bool FitsAfter(const LightList& list) const;
};

// The operator's steps on the light lists, for undo and redo: assigning, removing, selecting and colouring.
// Each step holds the diffs of the ports it changed. A colour step may stay open (a slider being dragged,
// the automatic test running): the next colour step on the same lights then joins it, so a whole drag is
// one step; a closed step, and any step of another kind, starts a new one.
//
// Plain data: the document owns it and guards it with its stateLock.
class LightHistory {
public:
    enum class Kind { Lights, Colour };

    struct PortDiff {
        PortKey port = 0;
        LightListDiff diff;
    };
    struct Step {
        Kind kind = Kind::Lights;
        bool open = false;
        std::vector<PortDiff> ports;
    };

    // At most `depth` steps are kept; the oldest goes first.
    explicit LightHistory(std::size_t depth = 200) : depth_(depth) {}

    // Adds a step (steps without any change are dropped) and forgets what could be redone.
    void Record(Step step);
    // Undoes the last step on `lists` and returns the ports it touched (empty: nothing to undo).
    std::vector<PortKey> Undo(std::map<PortKey, LightList>& lists);
    std::vector<PortKey> Redo(std::map<PortKey, LightList>& lists);
    bool CanUndo() const { return !done_.empty(); }
    // The kinds of the steps Undo and Redo would take next (only while there is one).
    Kind lastDoneKind() const { return done_.back().kind; }
    Kind lastUndoneKind() const { return undone_.back().kind; }
    bool CanRedo() const { return !undone_.empty(); }
    std::size_t undoCount() const { return done_.size(); }
    // Closes an open colour step: the next colour is a step of its own.
    void Close();
    void Clear();
    // Entries held by every diff of every step (what the history costs).
    std::size_t EntriesHeld() const;

private:
    bool Joins(const Step& step) const;

    std::size_t depth_;
    std::deque<Step> done_;
    std::vector<Step> undone_;
};

} // namespace lumagrid
