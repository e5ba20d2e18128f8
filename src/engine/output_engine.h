#pragma once

#include "auto_reset_event.h"
#include "datagram_sink.h"
#include "layout_tables.h"
#include "output_modes.h"
#include "packetizer.h"
#include "wiring_reader.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace lumagrid::engine {

struct GridCell {
    std::int32_t x = -1;
    std::int32_t y = -1;
    bool operator==(const GridCell&) const = default;
};

// Turns the document's frame image into light: holds the layout read from a wiring file, converts the
// frame into every port's channel bytes, and streams them every 40 ms from its sender thread while the
// network endpoint is open (or the grey-level channels, in grey mode).
//
// Threads and locks:
// - `lock` guards the layout tables, the frame, the conversion tables and the endpoint. The sender thread
//   holds it around each pass. LoadLayout must be called with it held; SubmitFrame, OpenEndpoint,
//   CloseEndpoint and RebuildConversionTables take it themselves. Nobody takes another lock while holding it.
// - The settings (networkOpen, outputMode, greyControllers, fourColourMode, whiteLevel) are atomics,
//   written by any thread without the lock and seen by the sender on its next pass.
// - The grey-level source (where its bytes are and how many) is guarded by `lock` and changes as one
//   through SetGreySource. The bytes behind it are read by the sender with `lock` held; whoever writes
//   them takes `lock` for the write so that no channel's two bytes are ever read half-written.
// - The layout accessors (width, height, controllers, GetLightPosition) read the tables without the lock;
//   call them from the thread that loads, or hold `lock`.
// A wiring file read and checked, ready to replace an engine's layout. Reading it takes no lock and
// touches no engine, so a window can read a large file on a worker thread while the engine streams on.
struct PreparedLayout {
    bool ok = false;
    std::string error; // why the file was refused, when !ok
    std::string path;  // the file it was read from (empty when read from memory)
    LayoutTables tables;
    int curveTables = 0; // curve tables the file carries; the engine's own stand for the rest
};

class OutputEngine {
public:
    static constexpr std::chrono::milliseconds kSendPeriod{40};

    explicit OutputEngine(EndpointOpener opener = UdpMulticastOpener());
    ~OutputEngine();
    OutputEngine(const OutputEngine&) = delete;
    OutputEngine& operator=(const OutputEngine&) = delete;

    // --- Layout (caller holds `lock`) ---------------------------------------------------------------
    // Reads a wiring file and replaces the layout tables. false, with nothing changed, when the file
    // cannot be read, is not a wiring file, or breaks a limit; LastLoadError() then says why.
    bool LoadLayout(const std::string& path);
    bool LoadLayoutFromMemory(std::span<const std::uint8_t> file);
    // The two halves of a load: reading (any thread, no lock) and installing (caller holds `lock`).
    // InstallLayout ignores a layout that is not ok.
    static PreparedLayout PrepareLayout(const std::string& path);
    static PreparedLayout PrepareLayoutFromMemory(std::span<const std::uint8_t> file);
    bool InstallLayout(PreparedLayout&& layout);
    const std::string& LastLoadError() const { return lastLoadError_; }

    std::int32_t width() const { return tables_.width; }
    std::int32_t height() const { return tables_.height; }
    const std::vector<ControllerLayout>& controllers() const { return tables_.controllers; }
    const std::vector<std::uint8_t>& whiteMap() const { return tables_.whiteMap; }
    const std::array<CurveTable, 4>& curveTables() const { return tables_.curveTables; }
    std::int32_t frameSize() const { return frameSize_; }

    GridCell GetLightPosition(int controller, int port, int lightNumber) const;

    // --- Frames ------------------------------------------------------------------------------------
    // Takes a new frame image of width * height * 4 bytes. With a four-colour mode on, the caller's
    // bytes are converted in place first. A wrong length, or no layout yet, is ignored.
    void SubmitFrame(std::span<std::uint8_t> bytes);
    void RebuildConversionTables();
    // Applies a four-colour mode to the pixels in place. Caller holds `lock` (mode 8 reads whiteMap).
    void ConvertPixels(FourColourMode mode, std::span<std::uint8_t> bytes);
    // Fills port.outputBytes from the image. Caller holds `lock`.
    std::span<const std::uint8_t> ConvertPort(std::span<const std::uint8_t> image, PortLayout& port);
    // The channel bytes a port would carry for `image` (frame bytes, optionally followed by one zero
    // padding pixel), without touching the port's output buffer. Reads the layout: the loading thread,
    // or `lock` held. The commissioning desk's current estimate uses it.
    std::vector<std::uint8_t> PortChannels(std::span<const std::uint8_t> image, const PortLayout& port) const;
    // A copy of the engine's current frame (takes `lock`).
    std::vector<std::uint8_t> CopyFrame();

    // --- Network -----------------------------------------------------------------------------------
    int OpenEndpoint(const std::string& address);
    void CloseEndpoint();
    const std::string& LastEndpointError() const { return packetizer_.lastError(); }

    // The bytes streamed to every port in grey mode: two per channel, high byte first; at most 64 KiB of
    // them go out. They must stay valid until the next SetGreySource or the engine's end. Any thread;
    // takes `lock`, so never call it while holding `lock`.
    void SetGreySource(std::span<const std::uint8_t> bytes);
    // The source last set (takes `lock`).
    std::span<const std::uint8_t> GreySource();

    // One pass each; caller holds `lock`. The sender thread calls them every period.
    void SendFrame();
    void SendGreyLevels();

    // Passes that sent something, counted by the sender thread; lets tools wait for N passes.
    std::uint64_t CompletedPasses() const { return completedPasses_.load(); }
    // Sleeps until CompletedPasses() reaches `passes` or `timeout` runs out, woken by the sender thread
    // when the count is reached (not by polling, nor once a pass). True when the passes were reached. Any
    // thread but the sender's.
    bool WaitForPasses(std::uint64_t passes, std::chrono::milliseconds timeout);
    // Datagrams sent whole and datagrams dropped because the system would not take them, since
    // construction, as of the last completed pass. A dropped datagram ends its controller's data for
    // that pass; the pass goes on with the next controller and the trailer, and the next pass tries again.
    std::uint64_t DatagramsSent() const { return datagramsSent_.load(); }
    std::uint64_t DatagramsFailed() const { return datagramsFailed_.load(); }
    // Why the last dropped datagram was dropped (takes `lock`).
    std::string LastSendError();

    std::mutex lock;
    std::atomic<bool> networkOpen{false};
    std::atomic<OutputMode> outputMode{OutputMode::Frames};
    std::atomic<int> greyControllers{1};
    std::atomic<FourColourMode> fourColourMode{FourColourMode::Disabled};
    std::atomic<std::uint8_t> whiteLevel{0};

private:
    struct Weights {
        std::array<double, 256> red{}, green{}, blue{};
    };

    static void Finish(PreparedLayout& layout, WiringReadResult&& result);
    // `fourColour`: whether a four-colour mode is on (neutral channels then carry white).
    void ConvertPortInto(std::span<const std::uint8_t> image, const PortLayout& port, std::uint8_t* out,
                         bool fourColour) const;
    // The channels of a port with a light table, from a padded image.
    static void ConvertLights(const std::uint8_t* pixels, const PortLayout& port, std::uint8_t* out);
    void SenderLoop();
    void CountPass(); // sender thread, after each pass
    void FillWeights();

    LayoutTables tables_;
    std::span<const std::uint8_t> greySource_; // guarded by `lock`
    // The frame image plus one zero pixel past its end: lights outside the grid point there and send 0.
    std::vector<std::uint8_t> frame_;
    std::int32_t frameSize_ = 0;
    // The ports' output buffers hold the frame's channels while nothing they are made from has changed:
    // a pass of a still picture only sends them again. Counted up by every new frame and layout.
    static constexpr std::uint64_t kStale = ~std::uint64_t{0};
    std::uint64_t frameVersion_ = 0;
    std::uint64_t convertedVersion_ = kStale; // the version the output buffers were made from
    bool convertedFourColour_ = false;        // and whether a four-colour mode was on then
    std::optional<Weights> weights_;
    Packetizer packetizer_;
    std::string lastLoadError_;

    AutoResetEvent wakeEvent_;
    std::atomic<bool> keepRunning_{false};
    std::atomic<bool> threadAlive_{false};
    std::atomic<std::uint64_t> completedPasses_{0};
    // Wakes WaitForPasses once the smallest count a waiter wants is reached. The mutex guards
    // passesWanted_ and orders the wake after the count.
    static constexpr std::uint64_t kNoPassWanted = ~std::uint64_t{0};
    std::mutex passesMutex_;
    std::condition_variable passesDone_;
    std::uint64_t passesWanted_ = kNoPassWanted; // guarded by passesMutex_
    std::atomic<std::uint64_t> datagramsSent_{0};
    std::atomic<std::uint64_t> datagramsFailed_{0};
    std::thread sender_;
};

} // namespace lumagrid::engine
