#include "platform/shell_open.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

pid_t spawn(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    return pid;
}

// Starts the program and reaps it on a thread of its own, so it leaves no zombie behind;
// `ended` gets its exit status (-1 for a signal) and how long it ran.
bool spawnReaped(const std::vector<std::string>& argv,
                 std::function<void(int status, std::chrono::steady_clock::duration ran)> ended) {
    pid_t pid = spawn(argv);
    if (pid < 0) return false;
    const auto started = std::chrono::steady_clock::now();
    std::thread([pid, started, ended = std::move(ended)] {
        int status = 0;
        const bool reaped = ::waitpid(pid, &status, 0) == pid;
        if (ended && reaped) ended(WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::chrono::steady_clock::now() - started);
    }).detach();
    return true;
}

}  // namespace

bool spawnDetached(const std::vector<std::string>& argv) { return spawnReaped(argv, {}); }

int runAndWait(const std::vector<std::string>& argv) {
    pid_t pid = spawn(argv);
    if (pid < 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool shellOpen(const std::string& target) { return spawnDetached({"xdg-open", target}); }

bool shellOpen(const std::string& target, std::chrono::seconds within, std::function<void()> failed) {
    return spawnReaped({"xdg-open", target},
                       [within, failed = std::move(failed)](int status, std::chrono::steady_clock::duration ran) {
                           if (status != 0 && ran <= within && failed) failed();
                       });
}

}  // namespace platform
