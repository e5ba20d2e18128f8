/*
 * Works out how two versions of a light list differ and keeps such differences as steps for undo
 * and redo. Record puts a step on done_ or merges it into the open colour step there; Undo applies
 * the last one backward and moves it to undone_, and Redo applies it forward and moves it back.
 * Both test every port of a step before altering any list, so a step is applied whole or not at
 * all.
 */
#include "document/light_history.h"

#include <algorithm>

namespace lumagrid {

LightListDiff LightListDiff::Between(const LightList& before, const LightList& after) {
    LightListDiff diff;
    const std::size_t nb = before.size();
    const std::size_t na = after.size();
    // The same lights in the same places on both sides, before and after the block that differs.
    std::size_t prefix = 0;
    // Only light numbers are compared: an entry that merely changed colour or selection counts as
    // kept and ends up in changed, not in the block.
    while (prefix < nb && prefix < na && before[prefix].lightNumber == after[prefix].lightNumber) {
        ++prefix;
    }
    std::size_t suffix = 0;
    // Stopping at the prefix keeps the two runs from overlapping. Lights 1, 2, 3 becoming 1, 3
    // give prefix 1 and suffix 1, so at is 1, removed holds light 2 and added is empty.
    while (suffix < nb - prefix && suffix < na - prefix &&
           before[nb - 1 - suffix].lightNumber == after[na - 1 - suffix].lightNumber) {
        ++suffix;
    }
    diff.at = prefix;
    diff.removed.assign(before.begin() + static_cast<std::ptrdiff_t>(prefix),
                        before.end() - static_cast<std::ptrdiff_t>(suffix));
    diff.added.assign(after.begin() + static_cast<std::ptrdiff_t>(prefix),
                      after.end() - static_cast<std::ptrdiff_t>(suffix));
    // Indices of the changed entries are those of the new list.
    for (std::size_t i = 0; i < prefix; ++i) {
        if (!(before[i] == after[i])) {
            diff.changed.push_back({static_cast<std::uint32_t>(i), before[i], after[i]});
        }
    }
    for (std::size_t k = 0; k < suffix; ++k) {
        // The suffix sits at different indices when the block changed the length: with sizes 3 and
        // 2 and suffix 1, old index 2 pairs with new index 1.
        const std::size_t inBefore = nb - suffix + k;
        const std::size_t inAfter = na - suffix + k;
        if (!(before[inBefore] == after[inAfter])) {
            diff.changed.push_back({static_cast<std::uint32_t>(inAfter), before[inBefore], after[inAfter]});
        }
    }
    return diff;
}

bool LightListDiff::FitsBefore(const LightList& list) const {
    if (at + removed.size() > list.size()) {
        return false;
    }
    // Changed indices refer to the list after the block is swapped, so they are checked against
    // that length. The test above keeps the subtraction from wrapping below zero.
    const std::size_t after = list.size() - removed.size() + added.size();
    return std::all_of(changed.begin(), changed.end(), [after](const Changed& c) { return c.index < after; });
}

bool LightListDiff::FitsAfter(const LightList& list) const {
    if (at + added.size() > list.size()) {
        return false;
    }
    return std::all_of(changed.begin(), changed.end(),
                       [&list](const Changed& c) { return c.index < list.size(); });
}

void LightListDiff::Forward(LightList& list) const {
    const auto start = static_cast<std::ptrdiff_t>(at);
    if (!removed.empty() || !added.empty()) {
        list.erase(list.begin() + start, list.begin() + start + static_cast<std::ptrdiff_t>(removed.size()));
        list.insert(list.begin() + start, added.begin(), added.end());
    }
    // Runs after the block is swapped, because the indices count positions in the new list.
    for (const Changed& entry : changed) {
        list[entry.index] = entry.after;
    }
}

void LightListDiff::Backward(LightList& list) const {
    // Mirrors Forward: the old values go in while the list still has its new shape, before the
    // block is swapped back.
    for (const Changed& entry : changed) {
        list[entry.index] = entry.before;
    }
    const auto start = static_cast<std::ptrdiff_t>(at);
    if (!removed.empty() || !added.empty()) {
        list.erase(list.begin() + start, list.begin() + start + static_cast<std::ptrdiff_t>(added.size()));
        list.insert(list.begin() + start, removed.begin(), removed.end());
    }
}

bool LightHistory::Joins(const Step& step) const {
    if (done_.empty() || step.kind != Kind::Colour) {
        return false;
    }
    const Step& last = done_.back();
    if (last.kind != Kind::Colour || !last.open || last.ports.size() != step.ports.size()) {
        return false;
    }
    // Ports and changed entries are compared pairwise by position, so the same lights in another
    // order do not join. A step that added or removed entries does not join either.
    for (std::size_t p = 0; p < step.ports.size(); ++p) {
        const LightListDiff& a = last.ports[p].diff;
        const LightListDiff& b = step.ports[p].diff;
        if (last.ports[p].port != step.ports[p].port || !a.removed.empty() || !a.added.empty() ||
            !b.removed.empty() || !b.added.empty() || a.changed.size() != b.changed.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.changed.size(); ++i) {
            if (a.changed[i].index != b.changed[i].index) {
                return false;
            }
        }
    }
    return true;
}

void LightHistory::Record(Step step) {
    std::erase_if(step.ports, [](const PortDiff& port) { return port.diff.empty(); });
    if (step.ports.empty()) {
        // Nothing changed (the same colour again); a closing colour still ends an open drag.
        if (!step.open) {
            Close();
        }
        return;
    }
    // Reached only when something changed, so recording an unchanged colour leaves the steps for
    // Redo in place.
    undone_.clear();
    if (Joins(step)) {
        Step& last = done_.back();
        for (std::size_t p = 0; p < step.ports.size(); ++p) {
            auto& into = last.ports[p].diff.changed;
            const auto& from = step.ports[p].diff.changed;
            for (std::size_t i = 0; i < into.size(); ++i) {
                // Only the new value is replaced; before stays that of the first step. A level
                // going 10 to 20, then 20 to 30, becomes one step from 10 to 30.
                into[i].after = from[i].after;
            }
        }
        last.open = step.open;
        return;
    }
    // Leaves at most the newest step open, so an earlier one cannot be joined once Undo brings it
    // back to the end.
    Close();
    done_.push_back(std::move(step));
    while (done_.size() > depth_) {
        done_.pop_front();
    }
}

std::vector<PortKey> LightHistory::Undo(std::map<PortKey, LightList>& lists) {
    std::vector<PortKey> touched;
    if (done_.empty()) {
        return touched;
    }
    Step step = std::move(done_.back());
    done_.pop_back();
    // A step that is undone and redone comes back closed, so the next colour does not merge into
    // it.
    step.open = false;
    // Lists changed behind the history's back: the steps no longer fit, and are dropped rather than
    // applied to lists they were not made for.
    for (const PortDiff& port : step.ports) {
        // The check covers positions only, not the values stored there. A port missing from the
        // map gets an empty list through operator[].
        if (!port.diff.FitsAfter(lists[port.port])) {
            Clear();
            return touched;
        }
    }
    for (auto it = step.ports.rbegin(); it != step.ports.rend(); ++it) {
        it->diff.Backward(lists[it->port]);
        touched.push_back(it->port);
    }
    undone_.push_back(std::move(step));
    return touched;
}

std::vector<PortKey> LightHistory::Redo(std::map<PortKey, LightList>& lists) {
    std::vector<PortKey> touched;
    if (undone_.empty()) {
        return touched;
    }
    Step step = std::move(undone_.back());
    undone_.pop_back();
    for (const PortDiff& port : step.ports) {
        if (!port.diff.FitsBefore(lists[port.port])) {
            Clear();
            return touched;
        }
    }
    for (const PortDiff& port : step.ports) {
        port.diff.Forward(lists[port.port]);
        touched.push_back(port.port);
    }
    // No trimming to depth_ is needed: the step came from done_ through Undo, and Record empties
    // undone_ before it adds another.
    done_.push_back(std::move(step));
    return touched;
}

void LightHistory::Close() {
    if (!done_.empty()) {
        done_.back().open = false;
    }
}

void LightHistory::Clear() {
    done_.clear();
    undone_.clear();
}

std::size_t LightHistory::EntriesHeld() const {
    std::size_t entries = 0;
    for (const Step& step : done_) {
        for (const PortDiff& port : step.ports) {
            // A changed entry counts as one, although it holds both the old and the new LightInfo.
            entries += port.diff.size();
        }
    }
    for (const Step& step : undone_) {
        for (const PortDiff& port : step.ports) {
            entries += port.diff.size();
        }
    }
    return entries;
}

} // namespace lumagrid
