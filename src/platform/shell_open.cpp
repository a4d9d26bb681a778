#include "platform/shell_open.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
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

}  // namespace

bool spawnDetached(const std::vector<std::string>& argv) {
    pid_t pid = spawn(argv);
    if (pid < 0) return false;
    // Reap the child on a thread of its own so it leaves no zombie behind.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}

int runAndWait(const std::vector<std::string>& argv) {
    pid_t pid = spawn(argv);
    if (pid < 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool shellOpen(const std::string& target) { return spawnDetached({"xdg-open", target}); }

}  // namespace platform
