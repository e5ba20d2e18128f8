#pragma once

#include "engine/datagram_sink.h"
#include "engine/output_engine.h"

#include <chrono>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace lumagrid::testing {

// Datagrams captured in memory instead of sent. The sender thread records while the test reads:
// every member takes the recorder's own mutex.
class DatagramRecorder {
public:
    void Record(std::vector<std::uint8_t> datagram);
    std::vector<std::vector<std::uint8_t>> Take(); // everything so far, emptying the record
    std::size_t Count() const;
    std::vector<std::string> Addresses() const; // the local addresses the endpoint was opened on

    // Refuse the next opens (as a taken port would); counts down.
    void FailOpens(int count);
    // Make every Send report failure (a full system buffer) while set.
    void FailSends(bool fail);
    // Make every Send of exactly these bytes report failure, until called again (empty: none).
    void FailSendsOf(std::vector<std::uint8_t> datagram);

    // An opener for OutputEngine / Packetizer that sends into this recorder.
    engine::EndpointOpener Opener();

    // Opens the engine's endpoint (on this recorder), waits for the first whole frame the sender thread
    // sends, closes the endpoint and returns the frame's datagrams, trailer included; empty when no frame
    // came within the timeout.
    std::vector<std::vector<std::uint8_t>>
    NextFrame(engine::OutputEngine& engine, std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    friend class RecordingSink;
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> datagrams_;
    std::vector<std::string> addresses_;
    int failOpens_ = 0;
    bool failSends_ = false;
    std::vector<std::uint8_t> failDatagram_;
};

} // namespace lumagrid::testing
