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

// Waits until a monitor started just before has joined 224.1.1.1 (the namespace's /proc/net/igmp lists
// the group: tests that receive hold the multicast lock, so the member is that monitor), then lets it
// pass its join window. A fixed sleep was too short on a loaded machine: datagrams sent before the join
// are lost and the monitor waits out its timeout.
inline void LetMonitorJoin() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream igmp("/proc/net/igmp");
        const std::string groups{std::istreambuf_iterator<char>(igmp), std::istreambuf_iterator<char>()};
        if (groups.find("010101E0") != std::string::npos) { // 224.1.1.1, in the kernel's byte order
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

} // namespace lumagrid::monitor::test
