/*
 * Reads argv in one pass from left to right. ParseCommandLine sorts each argument by its form and
 * hands it to a helper, which either stores it in the shared CommandLine or answers with a refusal
 * that ends the pass. A helper that takes a value from the next argument advances the caller's
 * index, so the loop does not read that value as an argument of its own.
 */
#include "ui/command_line.h"

#include "lumagrid_version.h"

#include <algorithm>
#include <array>
#include <optional>

namespace lumagrid::ui {

namespace {

// The options QApplication reads itself; the ones that take a value take the next argument.
constexpr std::array<std::string_view, 13> kQtOptionsWithValue{
    "platform", "platformpluginpath", "platformtheme", "plugin",      "style",   "stylesheet", "display",
    "geometry", "qwindowgeometry",    "qwindowtitle",  "qwindowicon", "session", "title"};
constexpr std::array<std::string_view, 5> kQtFlags{"reverse", "widgetcount", "nograb", "dograb", "sync"};

// The result points into the vector, so it holds only while the vector is neither changed nor
// destroyed.
const OptionSpec* FindOption(const std::vector<OptionSpec>& options, std::string_view name) {
    const auto found =
        std::find_if(options.begin(), options.end(), [name](const OptionSpec& o) { return o.name == name; });
    return found == options.end() ? nullptr : &*found;
}

// Builds a fresh CommandLine, so nothing read before the refused argument reaches the caller.
CommandLine Refuse(const ProgramSpec& spec, std::FILE* err, const std::string& why) {
    // The program name is a string_view, which need not end in a null character; hence the
    // explicit length.
    std::fprintf(err, "%.*s: %s; run %.*s --help for the usage\n", static_cast<int>(spec.program.size()),
                 spec.program.data(), why.c_str(), static_cast<int>(spec.program.size()),
                 spec.program.data());
    CommandLine refused;
    refused.exit = true;
    refused.exitCode = 2;
    return refused;
}

// A helper's answer: the command line to end with (a refusal), or nothing to go on reading.
using Stop = std::optional<CommandLine>;

// The positional FILE.
Stop TakeFile(const ProgramSpec& spec, std::string_view arg, CommandLine& line, std::FILE* err) {
    if (!spec.takesFile) {
        return Refuse(spec, err, "unexpected argument \"" + std::string(arg) + "\"");
    }
    // An empty name counts as no file yet.
    if (!line.file.empty()) {
        return Refuse(spec, err, "only one file can be given");
    }
    line.file = arg;
    return std::nullopt;
}

// A single-dash option at argv[i], with its value if it takes one (i then moves on to it).
Stop TakeQtOption(const ProgramSpec& spec, int argc, const char* const* argv, int& i, CommandLine& line,
                  std::FILE* err) {
    const std::string_view arg = argv[i];
    // Qt's own single-dash options go to the QApplication.
    const std::string_view qtName = arg.substr(1);
    // Names are compared whole, without the dash.
    const bool withValue = std::find(kQtOptionsWithValue.begin(), kQtOptionsWithValue.end(), qtName) !=
                           kQtOptionsWithValue.end();
    const bool flag = std::find(kQtFlags.begin(), kQtFlags.end(), qtName) != kQtFlags.end();
    if (!withValue && !flag) {
        return Refuse(spec, err, "unknown option \"" + std::string(arg) + "\"");
    }
    line.qtArguments.emplace_back(arg);
    if (withValue) {
        if (i + 1 >= argc) {
            return Refuse(spec, err, "option \"" + std::string(arg) + "\" needs a value");
        }
        // Option and value stay two neighbouring entries, so "-platform offscreen" is passed on as
        // it was typed. The value is not examined and may itself begin with a dash.
        line.qtArguments.emplace_back(argv[++i]);
    }
    return std::nullopt;
}

// A "--name" or "--name=value" option at argv[i], with its value from the next argument if it takes one
// and was given none (i then moves on to it).
Stop TakeOption(const ProgramSpec& spec, const std::vector<OptionSpec>& options, int argc,
                const char* const* argv, int& i, CommandLine& line, std::FILE* err) {
    // The caller sends only arguments that begin with "--", so there are two characters to drop.
    std::string_view name = std::string_view(argv[i]).substr(2);
    std::string value;
    bool valueGiven = false;
    // The first equals sign splits: "--name=a=b" gives the value "a=b", and "--name=" counts as a
    // given, empty value.
    if (const auto equals = name.find('='); equals != std::string_view::npos) {
        // The value is cut out first, because the next line shortens name.
        value = name.substr(equals + 1);
        name = name.substr(0, equals);
        valueGiven = true;
    }
    // The bare forms are handled in ParseCommandLine, so only "--help=..." and "--version=..."
    // arrive here.
    if (name == "help" || name == "version") {
        return Refuse(spec, err, "option \"--" + std::string(name) + "\" takes no value");
    }
    const OptionSpec* option = FindOption(options, name);
    if (option == nullptr) {
        return Refuse(spec, err, "unknown option \"--" + std::string(name) + "\"");
    }
    if (option->takesValue && !valueGiven) {
        if (i + 1 >= argc) {
            return Refuse(spec, err, "option \"--" + std::string(name) + "\" needs a value");
        }
        value = argv[++i];
    } else if (!option->takesValue && valueGiven) {
        return Refuse(spec, err, "option \"--" + std::string(name) + "\" takes no value");
    }
    // Checked once the value is settled, so "--lang en" and "--lang=en" are held to the same rule.
    if (name == "lang" && value != "zh" && value != "en") {
        return Refuse(spec, err, "--lang takes zh or en, not \"" + value + "\"");
    }
    // A repeated option keeps its last value. A flag is stored with an empty value, which is
    // enough for Has to find it.
    line.values[std::string(name)] = value;
    return std::nullopt;
}

} // namespace

// The fallback stands in only for an absent option; a flag that was given yields an empty string.
std::string CommandLine::Value(std::string_view name, std::string fallback) const {
    const auto found = values.find(name);
    return found == values.end() ? fallback : found->second;
}

std::string_view Version() {
    return kLumagridVersion;
}

CommandLine ParseCommandLine(const ProgramSpec& spec, int argc, const char* const* argv, std::FILE* out,
                             std::FILE* err) {
    CommandLine line;
    if (argc > 0) {
        line.qtArguments.emplace_back(argv[0]);
    }
    // A copy, so that "lang" can be added without changing the caller's spec.
    std::vector<OptionSpec> options = spec.options;
    options.push_back({"lang", true});
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-" is too short to be an option and is taken as the file, like everything after
        // "--".
        const bool isOption = !onlyFiles && arg.size() > 1 && arg.front() == '-';
        Stop stop;
        if (!isOption) {
            stop = TakeFile(spec, arg, line, err);
        } else if (arg == "--") {
            onlyFiles = true;
        } else if (arg == "--help" || arg == "-h") {
            // fputs reads up to a null character, so spec.help has to view null-terminated text.
            // Arguments after this one are not checked, and exitCode stays 0.
            std::fputs(spec.help.data(), out);
            line.exit = true;
            return line;
        } else if (arg == "--version" || arg == "-v") {
            std::fprintf(out, "%.*s %s\n", static_cast<int>(spec.program.size()), spec.program.data(),
                         kLumagridVersion);
            line.exit = true;
            return line;
        } else if (arg.substr(0, 2) != "--") {
            // "-h" and "-v" were caught above, so any other single-dash argument has to be one of
            // Qt's.
            stop = TakeQtOption(spec, argc, argv, i, line, err);
        } else {
            stop = TakeOption(spec, options, argc, argv, i, line, err);
        }
        if (stop) {
            return *stop;
        }
    }
    return line;
}

} // namespace lumagrid::ui
