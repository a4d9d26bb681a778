/*
 * Starts one program per Program object as a child process and follows it by polling its exit
 * state and the files it leaves, and prepares the race folder and settings such a program reads. A
 * test writes the race and settings first, since the constructor starts the child at once. The
 * methods share ended_, which becomes true once the child has been reaped; from then on its
 * process id must not be signalled or waited for again. The remaining functions drive windows
 * through xdotool and read back binary result files.
 */
#include "qvserver_program_helpers.h"

#include "support/form_text.h"
#include "support/install_key_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <thread>

namespace qvtest {

namespace fs = std::filesystem;

Program::Program(const fs::path& folder, const fs::path& config, std::vector<std::string> args,
                 const std::string& program, const std::vector<std::string>& environment)
    : folder_(folder), program_(program) {
    fs::create_directories(folder);
    // Comes before the start, so that the key file is in place when the program first looks in its
    // settings folder.
    shareInstallKeyFile(config / "quoravel");
    output_ = folder / (program + ".out");
    std::vector<std::string> argv{std::string(QV_BINARY_DIR) + "/bin/" + program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env{"ASAN_OPTIONS=detect_leaks=0", "XDG_CONFIG_HOME=" + config.string()};
    // The caller's variables follow the two fixed ones in the list.
    env.insert(env.end(), environment.begin(), environment.end());
    pid_ = spawnProgram(argv, env, folder.string(), output_.string());
}

Program::~Program() {
    // A child already reaped is skipped: its process id may belong to another process by now.
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool Program::waitFor(const std::function<bool()>& condition, int seconds) {
    // Ten polls a second, so 30 s gives 300 polls; time spent inside the condition comes on top.
    for (int i = 0; i < seconds * 10; ++i) {
        if (condition()) return true;
        // A successful waitpid reaps the child, so its status is kept here for a later
        // terminate().
        if (!ended_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) {
            ended_ = true;
            // The program may have met the condition between the last check and its exit, so it is
            // asked once more.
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
            ADD_FAILURE() << program_ << " still ran " << seconds << " s after SIGTERM";
            // ended_ stays false here, so the destructor still kills the program.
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

void makeProgramRace(const fs::path& folder, int runners) {
    const fs::path sample = fs::path(QV_SOURCE_DIR) / "samples" / "sample";
    fs::create_directories(folder);
    for (const char* file : {"sample.frm", "Events.xml", "sample.val.xml"}) fs::copy_file(sample / file, folder / file);
    const std::string data = readFile(sample / "sample.DTA");
    // The first record sets the length without its line end, and every runner's record is padded
    // to it.
    const size_t length = data.find("\r\n");
    std::string out = data.substr(0, length + 2);  // the bandit record
    out.reserve(static_cast<size_t>(runners + 1) * (length + 2));
    for (int i = 1; i <= runners; ++i) {
        std::string record = fitted(std::to_string(i), 5, true) + "RUNNER " + std::to_string(i);
        // Equal lengths put record i at byte i * (length + 2), the bandit record being record 0.
        record.resize(length, ' ');
        out += record + "\r\n";
    }
    writeFile(folder / "sample.DTA", out);
}

std::string dwordSetting(const std::string& name, int value) {
    char number[16];
    // Eight hexadecimal digits with leading zeros: 10 becomes 0000000a.
    std::snprintf(number, sizeof number, "%08x", static_cast<unsigned>(value));
    return "\"" + name + "\"=dword:" + number + "\n";
}

void writeProgramSettings(const fs::path& config, int autoSaveCounts, const std::vector<OpenRow>& rows,
                          const std::string& more) {
    char number[16];
    auto dword = [&](int v) {
        // The buffer is shared by all calls, so each result is copied into a string before the
        // next call overwrites it.
        std::snprintf(number, sizeof number, "dword:%08x", static_cast<unsigned>(v));
        return std::string(number);
    };
    std::string text = "[Software\\Calverd Software\\Quoravel]\n\"Debug\"=dword:00000001\n\"Auto save counts\"=" +
                       dword(autoSaveCounts) + "\n\"Auto enable timer\"=hex:01\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        // Rows are numbered from 1 in the settings names.
        const std::string n = std::to_string(i + 1);
        text += "\"Timer_" + n + "\"=\"QVBCOI\"\n\"COM_" + n + "\"=" + dword(rows[i].port) + "\n\"TCP_" + n +
                "\"=dword:00000001\n\"Lane_" + n + "\"=\"" + rows[i].event + "\"\n";
    }
    fs::create_directories(config / "quoravel");
    writeFile(config / "quoravel" / "settings.reg", text + more);
}

std::string runXdotool(const std::string& arguments) {
    const std::string command = "timeout 10 xdotool " + arguments + " 2>/dev/null";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        std::array<char, 256> buffer;
        while (std::fgets(buffer.data(), buffer.size(), p)) out += buffer.data();
        ::pclose(p);
    }
    return out;
}

std::string windowWithName(const std::string& pattern) {
    // The pattern stands in single quotes for the shell, so it must not contain one itself.
    std::string ids = runXdotool("search --name '" + pattern + "'");
    return ids.substr(0, ids.find('\n'));
}

std::vector<int> resultEntries(const fs::path& file, int size) {
    std::vector<int> out;
    std::error_code ec;
    if (!fs::exists(file, ec)) return out;
    const std::string bytes = readFile(file);
    // An incomplete entry at the end of the file is left out.
    for (size_t i = 0; i + static_cast<size_t>(size) <= bytes.size(); i += static_cast<size_t>(size)) {
        uint32_t v = 0;
        // Lowest byte first: E9 03 gives 233 + 3 * 256 = 1001. The unsigned char cast keeps bytes
        // from 80 up from being sign-extended.
        for (int b = 0; b < size; ++b) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + b])) << (8 * b);
        out.push_back(static_cast<int>(v));
    }
    return out;
}

// Unlike runXdotool, trailing line ends and spaces are removed, so the result can be compared
// directly.
std::string xdotool(const std::string& arguments) {
    std::string out;
    if (FILE* pipe = ::popen(("timeout 10 xdotool " + arguments + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

}  // namespace qvtest
