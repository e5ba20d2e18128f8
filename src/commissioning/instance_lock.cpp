#include "commissioning/instance_lock.h"

#include <fcntl.h>
#include <unistd.h>

namespace lumagrid::commissioning {
namespace {

// One byte far past any wiring file's end: nothing else locks there.
constexpr off_t kLockByte = 0x7FFF0000;

struct flock LockOn(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockByte;
    lock.l_len = 1;
    lock.l_pid = 0; // required for open-file-description locks
    return lock;
}

} // namespace

InstanceLock::InstanceLock(const std::string& wiringPath)
    : fd_(::open(wiringPath.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) {
        return;
    }
    struct flock lock = LockOn(F_RDLCK);
    held_ = ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool InstanceLock::OthersPresent() const {
    if (!held_) {
        return false;
    }
    // A write lock would conflict with every other holder's shared lock, and not with our own.
    struct flock probe = LockOn(F_WRLCK);
    if (::fcntl(fd_, F_OFD_GETLK, &probe) != 0) {
        return false;
    }
    return probe.l_type != F_UNLCK;
}

} // namespace lumagrid::commissioning
