#pragma once

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumagrid::cli {

// A refused input: the message goes to stderr as one line and the tool exits with 2.
struct UsageError {
    std::string message;
};

// Walks a subcommand's arguments: positional arguments and `--name value` / `--flag` options.
class Args {
public:
    Args(int argc, char** argv) : args_(argv + 1, argv + argc) {}

    bool Done() const { return next_ >= args_.size(); }
    std::string_view Peek() const { return args_[next_]; }
    std::string_view Take() { return args_[next_++]; }
    std::string Value(std::string_view option) {
        if (Done())
            throw UsageError{std::string(option) + " needs a value"};
        return std::string(Take());
    }

private:
    std::vector<std::string_view> args_;
    std::size_t next_ = 0;
};

template <typename T> T ParseNumber(std::string_view text, std::string_view what, T min, T max) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < min || value > max)
        throw UsageError{std::string(what) + " must be a number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", not \"" + std::string(text) + "\""};
    return value;
}

// The words that ask a command for its help.
inline bool IsHelp(std::string_view arg) {
    return arg == "--help" || arg == "-h";
}

inline int ShowHelp(const char* text) {
    std::fputs(text, stdout);
    return 0;
}

// An argument that is none of a command's options: the one wiring file the command takes, or a refusal.
inline void TakeWiringFile(std::string_view arg, std::string& file) {
    if (arg.starts_with("--"))
        throw UsageError{"unknown option " + std::string(arg)};
    if (!file.empty())
        throw UsageError{"more than one file given"};
    file = arg;
}

inline void RequireWiringFile(const std::string& file) {
    if (file.empty())
        throw UsageError{"no wiring file given (see --help)"};
}

inline int Refuse(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "lumagrid-cli %s: %s\n", command.c_str(), message.c_str());
    return 2;
}

} // namespace lumagrid::cli
