#pragma once

// lumagrid-cli run as a child process by the monitor's network tests. LUMAGRID_CLI is the tool's path.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace lumagrid::monitor::test {

// A child process of lumagrid-cli with its standard output in a file.
class Cli {
public:
    Cli(std::vector<std::string> args, const std::filesystem::path& out) {
        args.insert(args.begin(), LUMAGRID_CLI);
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
};

inline int RunCli(std::vector<std::string> args, const std::filesystem::path& out) {
    return Cli(std::move(args), out).Wait();
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives a monitor started just before time to join the group and to pass its join window.
inline void LetMonitorJoin() {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

} // namespace lumagrid::monitor::test
