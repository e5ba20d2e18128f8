// lumagrid-cli send and grey: stream a frame, or the grey-level channels, exactly as the application does.
#include "args.h"
#include "commands.h"

#include "engine/file_reader.h"
#include "engine/light_colour.h"
#include "engine/output_engine.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace lumagrid::cli {
namespace {

// The ranges and defaults in this text are repeated as numbers in ParseSendOptions and
// SendOptions; change them together.
constexpr const char* kSendHelp =
    "usage: lumagrid-cli send FILE --address ADDR [--passes N] [--fill RRGGBB[WW] | --image RAW]\n"
    "                         [--four-colour MODE] [--white LEVEL]\n"
    "Loads the wiring file, opens the output on the local address ADDR, submits one frame and exits after\n"
    "N send passes (default 1).\n"
    "  --fill RRGGBB[WW]   every cell this colour (hex red, green, blue and optional white)\n"
    "  --image RAW         a raw frame image: width x height x 4 bytes, blue, green, red, white per cell\n"
    "                      (neither: the frame as the load leaves it, every byte 255)\n"
    "  --four-colour MODE  four-colour mode 0..11 applied to the submitted frame\n"
    "  --white LEVEL       white level 0..255 of modes 5 and 11\n";

constexpr const char* kGreyHelp =
    "usage: lumagrid-cli grey --address ADDR --controllers N [--levels RAW512 | --level CH=VALUE ...]\n"
    "                         [--passes N]\n"
    "Streams 256 16-bit grey levels to every port of controllers 1..N, as the grey-level test does.\n"
    "  --levels RAW512     512 bytes: channel n's level at bytes 2(n-1) (high) and 2(n-1)+1 (low)\n"
    "  --level CH=VALUE    channel 1..256 gets level 0..65535 (repeatable)\n"
    "  --passes N          send passes before exiting (default 1)\n";

// Reads a file that must hold exactly `expected` bytes.
std::vector<std::uint8_t> ReadFile(const std::string& path, std::size_t expected) {
    // The expected size is also handed to the reader. The comparison below is still needed for a
    // file that is too short, which reads without an error.
    engine::FileReadResult file = engine::ReadRegularFile(path, expected);
    if (!file.ok)
        throw UsageError{file.error};
    if (file.bytes.size() != expected)
        throw UsageError{path + " holds " + std::to_string(file.bytes.size()) + " bytes, not " +
                         std::to_string(expected)};
    // The move is needed because bytes is a member of a local object: a plain return would copy
    // the whole image.
    return std::move(file.bytes);
}

// Takes six or eight hex digits and nothing else. A leading "#" fails the length test in
// "#FF8000", and a "0x" prefix stops the parser early, which the end check catches.
LightColor ParseFill(const std::string& hex) {
    if (hex.size() != 6 && hex.size() != 8)
        throw UsageError{"--fill takes RRGGBB or RRGGBBWW in hex, not \"" + hex + "\""};
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
    if (ec != std::errc{} || end != hex.data() + hex.size())
        throw UsageError{"--fill takes RRGGBB or RRGGBBWW in hex, not \"" + hex + "\""};
    // "102030" parses to 0x00102030 and becomes 0x10203000, so red is 10, green 20, blue 30 and
    // white 0. With eight digits the last two are the white level and no shift is made.
    return ColourFromRgbwWord(hex.size() == 6 ? v << 8 : v); // RRGGBB has white 0
}

// Waits until the sender thread has completed `passes` passes since the endpoint opened.
int WaitForPasses(engine::OutputEngine& e, const char* command, std::uint64_t passes) {
    // Woken by the sender once, when the count is reached: a poll, or a wake-up a pass, costs more CPU
    // than a small frame's whole pass.
    const auto allowed = std::chrono::duration_cast<std::chrono::milliseconds>(
        engine::OutputEngine::kSendPeriod * passes * 4 + std::chrono::seconds(10));
    // The time limit is four send periods for each pass plus ten seconds, so 100 passes may take
    // 400 periods and 10 s more. The fixed part gives a single pass room to start, and the limit
    // as a whole makes a stalled sender end with exit code 1 instead of hanging the command.
    if (!e.WaitForPasses(passes, allowed)) {
        std::fprintf(stderr, "lumagrid-cli %s: only %llu of %llu send passes completed\n", command,
                     static_cast<unsigned long long>(e.CompletedPasses()),
                     static_cast<unsigned long long>(passes));
        return 1;
    }
    // The sender keeps trying every period whatever happens; the tool reports what the passes achieved.
    const std::uint64_t failed = e.DatagramsFailed();
    // Completed passes alone do not mean success, so one failed datagram is enough for exit code
    // 1. The total is failed plus sent: 3 failed and 97 sent are reported as 3 of 100.
    if (failed > 0) {
        const std::uint64_t total = failed + e.DatagramsSent();
        std::fprintf(stderr, "lumagrid-cli %s: %llu of %llu datagrams could not be sent: %s\n", command,
                     static_cast<unsigned long long>(failed), static_cast<unsigned long long>(total),
                     e.LastSendError().c_str());
        return 1;
    }
    return 0;
}

// Returns 0 on success and otherwise the code of Refuse, so that callers can test the result and
// pass it on as their own exit code.
int Open(engine::OutputEngine& e, const char* command, const std::string& address) {
    if (e.OpenEndpoint(address) != 0)
        return Refuse(command, "cannot open the output on " + address + ": " + e.LastEndpointError());
    return 0;
}

} // namespace
} // namespace lumagrid::cli

namespace lumagrid::cli {
namespace {

// Empty strings mean that the option was not given. With mode and white left at 0, both are still
// applied to the engine by RunSend.
struct SendOptions {
    std::string file, address, fill, image;
    std::uint64_t passes = 1;
    int mode = 0, white = 0;
};

// The options of the command line; nullopt when help was asked for (and shown).
std::optional<SendOptions> ParseSendOptions(int argc, char** argv) {
    Args args(argc, argv);
    SendOptions o;
    while (!args.Done()) {
        std::string_view a = args.Take();
        if (IsHelp(a)) {
            ShowHelp(kSendHelp);
            return std::nullopt;
        }
        if (a == "--address")
            o.address = args.Value(a);
        else if (a == "--passes")
            o.passes = ParseNumber<std::uint64_t>(args.Value(a), "--passes", 1, 1000000);
        else if (a == "--fill")
            o.fill = args.Value(a);
        else if (a == "--image")
            o.image = args.Value(a);
        else if (a == "--four-colour")
            o.mode = ParseNumber<int>(args.Value(a), "--four-colour", 0, 11);
        else if (a == "--white")
            o.white = ParseNumber<int>(args.Value(a), "--white", 0, 255);
        else
            TakeWiringFile(a, o.file);
    }
    // The checks come after the loop because they concern the whole command line. Neither --fill
    // nor --image is needed, but both together would leave open which frame is meant.
    RequireWiringFile(o.file);
    if (o.address.empty())
        throw UsageError{"--address is required"};
    if (!o.fill.empty() && !o.image.empty())
        throw UsageError{"--fill and --image exclude each other"};
    return o;
}

// The frame to submit: the --image file, every cell in the --fill colour, or nothing (the engine then
// sends 255 on every channel).
std::vector<std::uint8_t> MakeFrame(const engine::OutputEngine& engine, const SendOptions& o) {
    // The size comes from the loaded layout, so this must run after LoadLayout.
    const std::size_t frameBytes = static_cast<std::size_t>(engine.frameSize());
    std::vector<std::uint8_t> frame;
    if (!o.image.empty()) {
        // ReadFile knows only a byte count. Its error is caught here and thrown again with the
        // grid's width and height, which tell the user what image to prepare.
        try {
            frame = ReadFile(o.image, frameBytes);
        } catch (const UsageError& e) {
            throw UsageError{e.message + " (the " + std::to_string(engine.width()) + " x " +
                             std::to_string(engine.height()) + " grid needs " + std::to_string(frameBytes) +
                             " bytes)"};
        }
    } else if (!o.fill.empty()) {
        // The colour is written once as a single cell and its bytes are then repeated: frame byte
        // i takes cell byte i % cell.size(), so the pattern restarts at every cell.
        std::array<std::uint8_t, pixel::kBytes> cell{};
        WritePixel(cell, ParseFill(o.fill));
        frame.resize(frameBytes);
        for (std::size_t i = 0; i < frameBytes; ++i)
            frame[i] = cell[i % cell.size()];
    }
    return frame;
}

} // namespace
} // namespace lumagrid::cli

// The frame, mode and tables are all set before the endpoint is opened, since passes are counted
// from that moment. Opening first would let early passes go out with the frame left by the load,
// and with --passes 1 that could be the only one.
int RunSend(int argc, char** argv) {
    using namespace lumagrid::cli;
    using lumagrid::engine::OutputEngine;
    try {
        const std::optional<SendOptions> o = ParseSendOptions(argc, argv);
        if (!o)
            return 0;
        OutputEngine engine;
        {
            // Released before the later engine calls; it covers only the load and its error text.
            std::scoped_lock guard(engine.lock);
            if (!engine.LoadLayout(o->file))
                return Refuse("send", o->file + ": " + engine.LastLoadError());
        }
        std::vector<std::uint8_t> frame = MakeFrame(engine, *o);
        engine.fourColourMode = static_cast<lumagrid::engine::FourColourMode>(o->mode);
        engine.whiteLevel = static_cast<std::uint8_t>(o->white);
        // Comes after both settings above, so that the tables are built from the new mode and
        // white level, and before SubmitFrame, so that the frame meets the finished tables.
        engine.RebuildConversionTables();
        // An empty vector means that neither --fill nor --image was given; the frame left by the
        // load then stays in place.
        if (!frame.empty())
            engine.SubmitFrame(frame);
        if (int rc = Open(engine, "send", o->address))
            return rc;
        return WaitForPasses(engine, "send", o->passes);
    } catch (const UsageError& e) {
        return Refuse("send", e.message);
    }
}

// Needs no wiring file: no layout is loaded, and the number of controllers comes from the command
// line instead. The levels are gathered into one 512-byte buffer, which is given to the engine
// before the endpoint opens.
int RunGrey(int argc, char** argv) {
    using namespace lumagrid::cli;
    using lumagrid::engine::OutputEngine;
    try {
        Args args(argc, argv);
        std::string address, levelsFile;
        std::vector<std::pair<int, int>> levels;
        // A mark for "not given": the option's lower bound is 1, so a negative value after the
        // loop can only be this one.
        int controllers = -1;
        std::uint64_t passes = 1;
        while (!args.Done()) {
            std::string_view a = args.Take();
            if (IsHelp(a))
                return ShowHelp(kGreyHelp);
            if (a == "--address") {
                address = args.Value(a);
            } else if (a == "--controllers") {
                controllers = ParseNumber<int>(args.Value(a), "--controllers", 1, 65535);
            } else if (a == "--passes") {
                passes = ParseNumber<std::uint64_t>(args.Value(a), "--passes", 1, 1000000);
            } else if (a == "--levels") {
                levelsFile = args.Value(a);
            } else if (a == "--level") {
                // Kept as a named string because the two views cut from it below must stay valid
                // while they are parsed.
                const std::string v = args.Value(a);
                const auto eq = v.find('=');
                if (eq == std::string::npos)
                    throw UsageError{"--level takes CH=VALUE, not \"" + v + "\""};
                // Split at the first "=": "3=1000" gives channel 3 and level 1000.
                levels.emplace_back(ParseNumber<int>(std::string_view(v).substr(0, eq), "channel", 1, 256),
                                    ParseNumber<int>(std::string_view(v).substr(eq + 1), "level", 0, 65535));
            } else {
                throw UsageError{"unknown argument " + std::string(a)};
            }
        }
        if (address.empty())
            throw UsageError{"--address is required"};
        if (controllers < 0)
            throw UsageError{"--controllers is required"};
        if (!levelsFile.empty() && !levels.empty())
            throw UsageError{"--levels and --level exclude each other"};

        // Starts at zero, so a channel without a --level is sent as 0, and without either option
        // all 256 are.
        std::array<std::uint8_t, 512> buffer{};
        if (!levelsFile.empty()) {
            const auto bytes = ReadFile(levelsFile, buffer.size());
            std::copy(bytes.begin(), bytes.end(), buffer.begin());
        }
        // Applied in command-line order, so a channel given twice keeps its last level.
        for (auto [channel, level] : levels) {
            // Channels count from 1 and take two bytes, high byte first. For 3=1000, byte 4 gets
            // 1000 >> 8 = 3 and byte 5 gets the remaining 232. Channel 256 uses bytes 510 and 511,
            // the last of the buffer.
            buffer[2 * static_cast<std::size_t>(channel - 1)] = static_cast<std::uint8_t>(level >> 8);
            buffer[2 * static_cast<std::size_t>(channel - 1) + 1] = static_cast<std::uint8_t>(level);
        }
        OutputEngine engine;
        // Source, controller count and mode are set before Open, so that the first counted pass
        // already carries the grey levels.
        engine.SetGreySource(buffer);
        engine.greyControllers = controllers;
        engine.outputMode = lumagrid::engine::OutputMode::GreyLevels;
        if (int rc = Open(engine, "grey", address))
            return rc;
        return WaitForPasses(engine, "grey", passes);
    } catch (const UsageError& e) {
        return Refuse("grey", e.message);
    }
}
