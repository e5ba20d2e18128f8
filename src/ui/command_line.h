#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The command lines of the desktop programs (lumagrid, lumagrid-monitor). They are read before the
// QApplication exists, so that --help and --version print and return without a display, a window or the
// network. Qt's own options (-platform, -style ...) are passed on untouched for the QApplication.
namespace lumagrid::ui {

struct OptionSpec {
    std::string_view name; // without the leading "--"
    bool takesValue = false;
};

struct ProgramSpec {
    std::string_view program;        // as printed in messages: "lumagrid"
    std::string_view help;           // the whole --help text
    std::vector<OptionSpec> options; // besides --help, --version and --lang, which every program has
    bool takesFile = false;          // one optional positional FILE
};

struct CommandLine {
    // true: the program ends now with exitCode (0 after --help/--version, 2 after a refused argument;
    // what there was to say is printed).
    bool exit = false;
    int exitCode = 0;
    std::string file;                                       // the positional FILE, empty when none
    std::map<std::string, std::string, std::less<>> values; // given options by name ("" for flags)
    std::vector<std::string> qtArguments;                   // argv[0] and Qt's own options, in order

    bool Has(std::string_view name) const { return values.find(name) != values.end(); }
    std::string Value(std::string_view name, std::string fallback = {}) const;
};

// Reads argv. --help prints spec.help on `out`; --version prints "<program> <version>" on `out`; an
// unknown option, a missing value, a second FILE or a --lang other than zh/en prints one line on `err`
// and asks for exit code 2.
CommandLine ParseCommandLine(const ProgramSpec& spec, int argc, const char* const* argv, std::FILE* out,
                             std::FILE* err);

// argc and argv for the QApplication, from CommandLine::qtArguments. QApplication keeps references to
// both, so this must outlive it.
class QtArguments {
public:
    explicit QtArguments(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {
        for (std::string& argument : arguments_)
            pointers_.push_back(argument.data());
        pointers_.push_back(nullptr);
        count_ = static_cast<int>(arguments_.size());
    }
    QtArguments(const QtArguments&) = delete;
    QtArguments& operator=(const QtArguments&) = delete;

    int& argc() { return count_; }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> arguments_;
    std::vector<char*> pointers_;
    int count_ = 0;
};

// The version of every Lumagrid program ("2002.0").
std::string_view Version();

} // namespace lumagrid::ui
