#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace lumagrid::ui {

// Wakes the user-interface thread from any thread without handing it any object: Wake() writes to an
// eventfd, and the thread that made the ThreadWakeup runs `onWake` from its event loop once for every
// run of Wake() calls since the last time. Data the two threads share is guarded by the caller's own
// std::mutex or atomics, which ThreadSanitizer sees; a posted Qt event or queued call would instead
// hand a heap object from one thread to the other under Qt's internal lock, which it cannot see.
//
// Threads: construct, destroy and receive `onWake` on one thread (the user-interface thread); Wake() may
// be called from any thread, also while that thread is busy or inside a modal loop.
class ThreadWakeup : public QObject {
public:
    explicit ThreadWakeup(std::function<void()> onWake, QObject* parent = nullptr);
    ~ThreadWakeup() override;
    ThreadWakeup(const ThreadWakeup&) = delete;
    ThreadWakeup& operator=(const ThreadWakeup&) = delete;

    void Wake();

private:
    void Drain();

    std::function<void()> onWake_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr; // child of this object
};

} // namespace lumagrid::ui
