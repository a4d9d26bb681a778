#include "qvserver_program_helpers.h"

#include "support/install_key_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace qvtest {

namespace fs = std::filesystem;

Program::Program(const fs::path& folder, const fs::path& config, std::vector<std::string> args,
                 const std::string& program, const std::vector<std::string>& environment)
    : folder_(folder) {
    fs::create_directories(folder);
    shareInstallKeyFile(config / "quoravel");
    output_ = folder / (program + ".out");
    std::vector<std::string> argv{std::string(QV_BINARY_DIR) + "/bin/" + program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env{"ASAN_OPTIONS=detect_leaks=0", "XDG_CONFIG_HOME=" + config.string()};
    env.insert(env.end(), environment.begin(), environment.end());
    pid_ = spawnProgram(argv, env, folder.string(), output_.string());
}

Program::~Program() {
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool Program::waitFor(const std::function<bool()>& condition, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (condition()) return true;
        if (!ended_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) {
            ended_ = true;
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

int Program::terminate(int seconds) {
    if (!ended_) {
        ::kill(pid_, SIGTERM);
        if (!waitForChild(pid_, status_, std::chrono::seconds(seconds))) {
            ADD_FAILURE() << "QVServer still ran " << seconds << " s after SIGTERM";
            return -1;
        }
        ended_ = true;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

void Program::kill() {
    if (ended_) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
    ended_ = true;
}

std::string Program::debugLog() const {
    return fs::exists(folder_ / "Debug.txt") ? readFile(folder_ / "Debug.txt") : "";
}

std::string Program::output() const { return readFile(output_); }

}  // namespace qvtest
