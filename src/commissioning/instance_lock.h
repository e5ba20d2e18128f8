#pragma once

#include <string>

namespace lumagrid::commissioning {

// Tells whether another program has the same wiring file open for commissioning: each one holds a shared
// open-file-description lock on the wiring file while it works on it, and asks whether anybody else
// holds one. Such locks belong to the descriptor, so nothing else the process opens or closes can drop
// them, and a program that dies loses its lock with its descriptors: a killed instance is never
// reported. The wiring file is only read, never changed.
//
// Threads: one thread at a time (the user-interface thread in the application).
class InstanceLock {
public:
    // Takes the lock on `wiringPath`. When the file cannot be opened or locked (a file system without
    // locks), held() is false and OthersPresent() always false: the desk works, it cannot tell.
    explicit InstanceLock(const std::string& wiringPath);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    bool held() const { return held_; }
    // True while another program (or another InstanceLock of this one) holds the same file.
    bool OthersPresent() const;

private:
    int fd_ = -1;
    bool held_ = false;
};

} // namespace lumagrid::commissioning
