#pragma once
// One real QVServer (or QVClient) process for the programs' tests: its own working folder
// (Debug.txt, the event log and its output land there) and settings folder, stopped as the
// desktop stops it or killed, every wait with a deadline.

#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qvtest {

class Program {
public:
    // program: the name of the program in the build's bin folder; environment: more
    // variables of its environment ("NAME=value").
    Program(const std::filesystem::path& folder, const std::filesystem::path& config, std::vector<std::string> args,
            const std::string& program = "qvserver", const std::vector<std::string>& environment = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Waits up to the seconds for the condition while the program runs.
    bool waitFor(const std::function<bool()>& condition, int seconds = 30);
    // SIGTERM, then the exit code (-1 when it ended by a signal, or did not end within the
    // seconds).
    int terminate(int seconds = 60);
    // SIGKILL: the program ends at once, as in a crash.
    void kill();
    std::string debugLog() const;
    std::string output() const;

private:
    std::filesystem::path folder_;
    std::filesystem::path output_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
};

}  // namespace qvtest
