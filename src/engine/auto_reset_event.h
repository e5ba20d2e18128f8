#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace lumagrid::engine {

// An event that releases one wait and then resets itself. Any thread may call any member.
class AutoResetEvent {
public:
    void Signal() {
        {
            std::scoped_lock guard(mutex_);
            signalled_ = true;
        }
        cv_.notify_one();
    }
    // true when the event was signalled, false when the timeout passed first.
    bool WaitFor(std::chrono::milliseconds timeout) {
        std::unique_lock guard(mutex_);
        bool woke = cv_.wait_for(guard, timeout, [this] { return signalled_; });
        signalled_ = false;
        return woke;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

} // namespace lumagrid::engine
