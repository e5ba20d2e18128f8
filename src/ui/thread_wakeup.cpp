#include "ui/thread_wakeup.h"

#include <QSocketNotifier>

#include <cstdint>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

namespace lumagrid::ui {

ThreadWakeup::ThreadWakeup(std::function<void()> onWake, QObject* parent)
    : QObject(parent), onWake_(std::move(onWake)), fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) {
        // Only a process out of descriptors gets here; it cannot run its windows either.
        throw std::runtime_error("no eventfd for waking the user-interface thread");
    }
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ThreadWakeup::Drain);
}

ThreadWakeup::~ThreadWakeup() {
    notifier_->setEnabled(false);
    ::close(fd_);
}

void ThreadWakeup::Wake() {
    const std::uint64_t one = 1;
    // The counter saturates only after 2^64 - 2 wakes without a drain; a full counter (EAGAIN) is still
    // a pending wake, so there is nothing to do about a failure.
    (void)!::write(fd_, &one, sizeof one);
}

void ThreadWakeup::Drain() {
    std::uint64_t count = 0;
    if (::read(fd_, &count, sizeof count) != static_cast<ssize_t>(sizeof count)) {
        return;
    }
    onWake_();
}

} // namespace lumagrid::ui
