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
    std::string program_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
};

// A race folder with the sample race's form and events, no results, and `runners` entrants
// whose bib is their record number ("RUNNER n").
void makeProgramRace(const std::filesystem::path& folder, int runners);

// One listening "Quoravel Open" device row of the program's settings: its TCP port and the
// event its reads go to ("2" the 5K, "3" the 10K, "*" the read's location decides).
struct OpenRow {
    int port;
    std::string event;
};
// QVServer's settings in the config folder: the debug trace on, auto save every
// `autoSaveCounts` ticks (0: only at the close), "Auto enable timer", the rows and the lines
// of `more` ("\"name\"=value" each).
void writeProgramSettings(const std::filesystem::path& config, int autoSaveCounts, const std::vector<OpenRow>& rows,
                          const std::string& more = {});
// A settings line of a number: "\"name\"=dword:<value in hexadecimal>".
std::string dwordSetting(const std::string& name, int value);

// Runs xdotool with the arguments (bounded by 10 s) on the test's display; what it printed.
std::string runXdotool(const std::string& arguments);
// The first window whose name matches the pattern, or empty.
std::string windowWithName(const std::string& pattern);

// The entries of a result file of little-endian numbers of `size` bytes; none without it.
std::vector<int> resultEntries(const std::filesystem::path& file, int size);

// What xdotool prints for the arguments on the test's display (at most 10 s), without the
// line end.
std::string xdotool(const std::string& arguments);

}  // namespace qvtest
