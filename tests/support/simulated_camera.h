#pragma once

#include "monitor/frame_decoder.h"
#include "monitor/frame_mapper.h"
#include "monitor/multicast_receiver.h"
#include "synthetic_scene.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// A camera in front of a made-up installation, for the command's end-to-end tests. It receives the
// frame datagrams on the group (as the controllers do), lights every physical light with the bytes
// that reach it under the as-built wiring, renders the view and serves it as an MJPEG stream over HTTP
// on 127.0.0.1, `latency` behind the lights, at `fps` pictures a second. Inside tools/netns-run only.
namespace lumagrid::camera::testing {

struct CameraBehaviour {
    int fps = 30;
    std::chrono::milliseconds latency{60};
    int dropEvery = 0; // every n-th picture is not sent (0: none)
    int stopAfter = 0; // the stream goes silent after this many pictures (0: never)
    enum class Serves { Mjpeg, WebPage, Garbage } serves = Serves::Mjpeg;
};

class SimulatedCamera {
public:
    SimulatedCamera(const lumagrid::testing::WiringSpec& spec, AsBuilt built, View view,
                    CameraBehaviour behaviour);
    ~SimulatedCamera();
    SimulatedCamera(const SimulatedCamera&) = delete;
    SimulatedCamera& operator=(const SimulatedCamera&) = delete;

    // Joins the group and starts serving. false with the reason when it cannot.
    bool Start(std::string& error);
    std::string url() const;
    const CheckLights& plan() const { return plan_; }

    // The colours (plan order) of the first and the last frame that arrived; empty before one did.
    std::vector<LightColor> FirstSent() const;
    std::vector<LightColor> LastSent() const;

private:
    struct State {
        std::chrono::steady_clock::time_point at;
        std::vector<LightColor> sent;
    };
    void Receive(std::span<const std::uint8_t> datagram);
    void Serve();
    void Stream(int client);
    std::vector<LightColor> SentAt(std::chrono::steady_clock::time_point when) const;

    CheckLights plan_;
    AsBuilt built_;
    View view_;
    CameraBehaviour behaviour_;
    std::unique_ptr<monitor::FrameMapper> mapper_;

    // Receiver thread only.
    monitor::FrameDecoder decoder_;
    monitor::MappedFrame mapped_;

    mutable std::mutex lock_; // guards history_ and first_
    std::deque<State> history_;
    std::vector<LightColor> first_;

    std::unique_ptr<monitor::MulticastReceiver> receiver_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> running_{false};
    std::thread server_;
};

} // namespace lumagrid::camera::testing
