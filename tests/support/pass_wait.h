#pragma once

#include "engine/output_engine.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace lumagrid::testing {

// Waits until the engine's sender thread has completed `passes` more passes than when called; false when
// `limit` went by first (a stalled sender). `idle` runs between looks: a window test passes one that
// keeps its event loop turning.
inline bool WaitForPasses(const engine::OutputEngine& engine, std::uint64_t passes,
                          std::chrono::milliseconds limit = std::chrono::seconds(10),
                          const std::function<void()>& idle = {}) {
    const std::uint64_t target = engine.CompletedPasses() + passes;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (engine.CompletedPasses() < target) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (idle)
            idle();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace lumagrid::testing
