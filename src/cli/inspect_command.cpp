// lumagrid-cli inspect: what the engine reads from a wiring file.
#include "args.h"
#include "commands.h"

#include "engine/output_engine.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace lumagrid::cli {
namespace {

// Loads a wiring file into an output engine and prints the resulting layout to stdout, as a short
// table or as one JSON object. The argument loop picks the file and the format, the engine does
// the reading, and one of two printers walks its controllers and ports. Both printers only read
// the engine, so they must run after a successful load. Bad arguments and a file the engine
// refuses both end with status 2.
constexpr const char* kHelp =
    "usage: lumagrid-cli inspect FILE [--json]\n"
    "Loads a wiring file and prints the grid size, the controllers and their ports (physical port, light\n"
    "count, start offset, channel count, brightness and curve corrections).\n"
    "  --json   one JSON object with every position, source code and correction\n";

// Controllers and ports are numbered from 1 here, for people: index 0 prints as "controller 1",
// and physical port 0 as "port  1". The JSON form keeps the 0-based values.
void PrintText(const engine::OutputEngine& e) {
    std::printf("grid %d x %d, %zu controllers\n", e.width(), e.height(), e.controllers().size());
    for (std::size_t c = 0; c < e.controllers().size(); ++c) {
        const auto& controller = e.controllers()[c];
        std::printf("controller %zu: %d ports with lights\n", c + 1, controller.portCount);
        for (const auto& p : controller.ports) {
            std::printf("  port %2d: %4d lights, start offset %d, %5d channels, %zu brightness, %zu curve "
                        "corrections\n",
                        p.physicalPort + 1, p.lightCount, p.startOffset, p.channelCount,
                        p.brightnessList.size(), p.curveList.size());
        }
    }
}

// Writes straight to stdout in pieces: the 1M-light installation has millions of numbers.
class JsonOut {
public:
    // Writes the text unescaped, so it is meant for the fixed pieces of JSON syntax and not for
    // outside strings.
    void Raw(const char* s) { std::fputs(s, stdout); }
    // The wide parameter holds 32-bit source codes without a change of sign, and makes a curve
    // table's bytes print as numbers instead of characters.
    void Num(long long v) { std::printf("%lld", v); }
    // Writes the brackets and commas and leaves each element to the callback, so arrays nest when
    // the callback calls Array again. An empty range gives "[]".
    template <typename Range, typename Each> void Array(const Range& items, Each each) {
        Raw("[");
        bool first = true;
        for (const auto& item : items) {
            // The comma goes before every element but the first, which avoids a trailing one,
            // invalid in JSON, without knowing the length.
            if (!first)
                Raw(",");
            first = false;
            each(item);
        }
        Raw("]");
    }
};

// Keys and braces are written by hand, so each opening piece needs its closing piece further down;
// nothing checks the balance.
void PrintJson(const engine::OutputEngine& e) {
    JsonOut j;
    j.Raw("{\"width\":");
    j.Num(e.width());
    j.Raw(",\"height\":");
    j.Num(e.height());
    j.Raw(",\"controllers\":[");
    for (std::size_t c = 0; c < e.controllers().size(); ++c) {
        if (c > 0)
            j.Raw(",");
        j.Raw("{\"index\":");
        j.Num(static_cast<long long>(c));
        j.Raw(",\"ports\":");
        j.Array(e.controllers()[c].ports, [&](const engine::PortLayout& p) {
            j.Raw("{\"physicalPort\":");
            j.Num(p.physicalPort);
            j.Raw(",\"lightCount\":");
            j.Num(p.lightCount);
            j.Raw(",\"startOffset\":");
            j.Num(p.startOffset);
            j.Raw(",\"channelCount\":");
            j.Num(p.channelCount);
            j.Raw(",\"positions\":");
            j.Array(p.positions, [&](const engine::LightPoint& at) { std::printf("[%d,%d]", at.x, at.y); });
            j.Raw(",\"sourceMap\":");
            j.Array(p.sourceMap, [&](std::uint32_t code) { j.Num(code); });
            // One element format for both correction lists: channel 12 with value 200 gives
            // [12,200].
            auto pair = [&](const engine::ChannelCorrection& k) {
                std::printf("[%u,%u]", k.channel, k.value);
            };
            j.Raw(",\"brightness\":");
            j.Array(p.brightnessList, pair);
            j.Raw(",\"curves\":");
            j.Array(p.curveList, pair);
            j.Raw("}");
        });
        j.Raw("}");
    }
    j.Raw("],\"curveTables\":");
    // An array of arrays: the outer callback gets a table, the inner one its values.
    j.Array(e.curveTables(),
            [&](const engine::CurveTable& t) { j.Array(t, [&](std::uint8_t v) { j.Num(v); }); });
    j.Raw("}\n");
}

} // namespace
} // namespace lumagrid::cli

int RunInspect(int argc, char** argv) {
    using namespace lumagrid::cli;
    try {
        Args args(argc, argv);
        std::string file;
        bool json = false;
        while (!args.Done()) {
            std::string_view a = args.Take();
            if (IsHelp(a))
                return ShowHelp(kHelp);
            if (a == "--json")
                json = true;
            else
                TakeWiringFile(a, file);
        }
        RequireWiringFile(file);

        // The engine never sends here: no endpoint is opened.
        lumagrid::engine::OutputEngine engine;
        {
            // The lock covers the load and the reading of its error text, and is released before
            // the printing.
            std::scoped_lock guard(engine.lock);
            if (!engine.LoadLayout(file))
                return Refuse("inspect", file + ": " + engine.LastLoadError());
        }
        if (json)
            PrintJson(engine);
        else
            PrintText(engine);
        return 0;
    } catch (const UsageError& e) {
        return Refuse("inspect", e.message);
    }
}
