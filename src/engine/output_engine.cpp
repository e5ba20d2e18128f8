#include "output_engine.h"

#include "file_reader.h"
#include "wire_format.h"
#include "wiring_reader.h"

#include <algorithm>

namespace lumagrid::engine {

OutputEngine::OutputEngine(EndpointOpener opener) : packetizer_(std::move(opener)) {
    tables_.curveTables = LayoutTables::IdentityCurves();
    // Set before the thread starts, so that a destruction right after construction always stops it.
    keepRunning_ = true;
    sender_ = std::thread([this] { SenderLoop(); });
}

OutputEngine::~OutputEngine() {
    CloseEndpoint();
    keepRunning_ = false;
    wakeEvent_.Signal();
    sender_.join();
}

void OutputEngine::SenderLoop() {
    while (true) {
        threadAlive_ = true;
        wakeEvent_.WaitFor(kSendPeriod);
        if (!keepRunning_)
            break;
        const OutputMode mode = outputMode.load();
        if (!networkOpen.load() || (mode != OutputMode::Frames && mode != OutputMode::GreyLevels))
            continue;
        std::scoped_lock guard(lock);
        if (mode == OutputMode::Frames && frameSize_ > 0)
            SendFrame();
        else if (mode == OutputMode::GreyLevels)
            SendGreyLevels();
        else
            continue;
        // The counters first: whoever sees the pass counted sees what it sent.
        datagramsSent_ = packetizer_.datagramsSent();
        datagramsFailed_ = packetizer_.datagramsFailed();
        CountPass();
    }
    threadAlive_ = false;
    keepRunning_ = false;
}

void OutputEngine::CountPass() {
    bool wake = false;
    {
        const std::scoped_lock passes(passesMutex_);
        wake = completedPasses_.fetch_add(1) + 1 >= passesWanted_;
        if (wake)
            passesWanted_ = kNoPassWanted;
    }
    // Only a waiter whose count is reached is woken: a wake-up a pass costs more CPU than a small
    // frame's whole pass.
    if (wake)
        passesDone_.notify_all();
}

bool OutputEngine::WaitForPasses(std::uint64_t passes, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock guard(passesMutex_);
    while (completedPasses_.load() < passes) {
        // Every waiter asks again after a wake-up, so the smallest count still wanted is always noted.
        passesWanted_ = std::min(passesWanted_, passes);
        if (passesDone_.wait_until(guard, deadline) == std::cv_status::timeout)
            return completedPasses_.load() >= passes;
    }
    return true;
}

bool OutputEngine::LoadLayout(const std::string& path) {
    return InstallLayout(PrepareLayout(path));
}

bool OutputEngine::LoadLayoutFromMemory(std::span<const std::uint8_t> file) {
    return InstallLayout(PrepareLayoutFromMemory(file));
}

PreparedLayout OutputEngine::PrepareLayout(const std::string& path) {
    PreparedLayout layout;
    layout.path = path;
    // The signature, the grid and the file's size are checked from its first bytes, before the rest
    // is read.
    std::optional<RegularFile> file =
        RegularFile::Open(path, kMaxWiringFileBytes, layout.error, kWiringHeadBytes, CheckWiringHead);
    if (!file)
        return layout;
    layout.tables.curveTables = LayoutTables::IdentityCurves();
    Finish(layout, ReadWiring(*file, layout.tables));
    return layout;
}

PreparedLayout OutputEngine::PrepareLayoutFromMemory(std::span<const std::uint8_t> file) {
    PreparedLayout layout;
    layout.tables.curveTables = LayoutTables::IdentityCurves();
    Finish(layout, ReadWiring(file, layout.tables));
    return layout;
}

void OutputEngine::Finish(PreparedLayout& layout, WiringReadResult&& result) {
    if (!result.ok) {
        layout.tables = LayoutTables{};
        layout.error = std::move(result.error);
        return;
    }
    layout.ok = true;
    layout.curveTables = result.curveTables;
}

bool OutputEngine::InstallLayout(PreparedLayout&& layout) {
    // Built aside and swapped in whole, so a refused file leaves the engine exactly as it was.
    if (!layout.ok) {
        lastLoadError_ = layout.error.empty() ? "the layout was not read" : std::move(layout.error);
        return false;
    }
    LayoutTables& next = layout.tables;
    for (std::size_t t = static_cast<std::size_t>(std::clamp(layout.curveTables, 0, 4)); t < 4; ++t)
        next.curveTables[t] = tables_.curveTables[t];
    const std::size_t frameBytes =
        static_cast<std::size_t>(next.width) * static_cast<std::size_t>(next.height) * 4;
    // The frame keeps its buffer when it fits, so that a reload writes into pages the process already
    // has; a new one is made before anything changes, so that running out of memory changes nothing.
    const std::size_t frameBuffer = frameBytes + 4;
    if (frame_.capacity() < frameBuffer || frame_.capacity() / 2 > frameBuffer) {
        std::vector<std::uint8_t> frame;
        frame.reserve(frameBuffer);
        frame_ = std::move(frame);
    }
    frame_.assign(frameBuffer, 0xFF);
    std::fill(frame_.end() - 4, frame_.end(), std::uint8_t{0});
    tables_ = std::move(next);
    frameSize_ = static_cast<std::int32_t>(frameBytes);
    ++frameVersion_;
    lastLoadError_.clear();
    return true;
}

GridCell OutputEngine::GetLightPosition(int controller, int port, int lightNumber) const {
    if (controller < 0 || static_cast<std::size_t>(controller) >= tables_.controllers.size())
        return {};
    const ControllerLayout& c = tables_.controllers[static_cast<std::size_t>(controller)];
    if (port < 0 || port >= c.portCount)
        return {};
    const PortLayout& p = c.ports[static_cast<std::size_t>(port)];
    if (lightNumber < 1 || lightNumber > p.lightCount)
        return {};
    const LightPoint& at = p.positions[static_cast<std::size_t>(lightNumber - 1)];
    return {at.x, at.y};
}

std::string OutputEngine::LastSendError() {
    std::scoped_lock guard(lock);
    return packetizer_.lastSendError();
}

std::vector<std::uint8_t> OutputEngine::CopyFrame() {
    std::scoped_lock guard(lock);
    return {frame_.begin(), frame_.begin() + frameSize_};
}

int OutputEngine::OpenEndpoint(const std::string& address) {
    std::scoped_lock guard(lock);
    packetizer_.ReleaseEndpoint();
    networkOpen = false;
    const int result = packetizer_.SetupEndpoint(address);
    if (result == 0)
        networkOpen = true;
    return result;
}

void OutputEngine::CloseEndpoint() {
    std::scoped_lock guard(lock);
    packetizer_.ReleaseEndpoint();
    networkOpen = false;
}

void OutputEngine::SendFrame() {
    if (frameSize_ <= 0)
        return;
    const std::span<const std::uint8_t> image(frame_);
    // The mode is read once: the whole pass is converted with it, and a change shows in the next pass.
    const bool fourColour = fourColourMode.load() != FourColourMode::Disabled;
    const bool current = convertedVersion_ == frameVersion_ && convertedFourColour_ == fourColour;
    // The same picture as the last pass: its datagrams go again as they are, when they are all still there.
    if (current && packetizer_.ResendLastPass())
        return;
    std::array<std::uint32_t, wire::kPortsPerController> lengths{};
    std::array<std::span<const std::uint8_t>, wire::kPortsPerController> blocks{};
    packetizer_.BeginPass();
    for (std::size_t c = 0; c < tables_.controllers.size(); ++c) {
        ControllerLayout& controller = tables_.controllers[c];
        lengths.fill(0);
        // Each port's bytes go to the packetizer straight from its output buffer, indexed by the port's
        // position on the controller.
        for (PortLayout& port : controller.ports) {
            if (!current)
                ConvertPortInto(image, port, port.outputBytes.data(), fourColour);
            blocks[port.physicalPort] =
                std::span<const std::uint8_t>(port.outputBytes).first(port.dataLength);
            lengths[port.physicalPort] = port.dataLength;
        }
        if (controller.portCount > 0)
            packetizer_.PacketizeController(lengths, blocks, static_cast<std::uint16_t>(c + 1));
    }
    packetizer_.SendTrailer();
    packetizer_.EndPass();
    convertedVersion_ = frameVersion_;
    convertedFourColour_ = fourColour;
}

void OutputEngine::SetGreySource(std::span<const std::uint8_t> bytes) {
    std::scoped_lock guard(lock);
    greySource_ = bytes;
}

std::span<const std::uint8_t> OutputEngine::GreySource() {
    std::scoped_lock guard(lock);
    return greySource_;
}

void OutputEngine::SendGreyLevels() {
    const std::uint8_t* source = greySource_.data();
    const int controllers = greyControllers.load();
    // A port's window on the wire is 64 KiB wide.
    const int length = static_cast<int>(std::min<std::size_t>(greySource_.size(), 0xFFFF));
    if (source == nullptr || controllers < 1 || length < 1)
        return;
    std::array<std::uint32_t, wire::kPortsPerController> lengths{};
    std::array<std::span<const std::uint8_t>, wire::kPortsPerController> blocks{};
    lengths.fill(static_cast<std::uint32_t>(length));
    blocks.fill(std::span<const std::uint8_t>(source, static_cast<std::size_t>(length)));
    // The send buffer now holds grey levels: the picture's next pass is made afresh.
    convertedVersion_ = kStale;
    packetizer_.BeginPass();
    for (int n = 1; n <= controllers && n <= 0xFFFF; ++n)
        packetizer_.PacketizeController(lengths, blocks, static_cast<std::uint16_t>(n));
    packetizer_.SendTrailer();
    packetizer_.EndPass();
}

} // namespace lumagrid::engine
