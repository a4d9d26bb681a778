#pragma once
// The tests' stand-in HTTPS service in a process of its own, for the online benchmarks: it
// answers `script` and keeps its certificates, ready file and request log in `folder`
// (which ends with '/'); stopped when this goes.

#include <json/json.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

class BenchStandIn {
public:
    BenchStandIn(const std::string& folder, const Json::Value& script, const std::string& events = "")
        : folder_(folder) {
        std::ofstream(folder_ + "script.json") << script.toStyledString();
        const std::string program = std::string(QV_SOURCE_DIR) + "/tests/online/stand_in/service_stand_in.py";
        const std::string eventsFile = events.empty() ? folder_ + "events" : events;
        pid_ = fork();
        if (pid_ == 0) {
            execlp("python3", "python3", program.c_str(), "--script", (folder_ + "script.json").c_str(), "--certs",
                   folder_.c_str(), "--ready", (folder_ + "ready").c_str(), "--events", eventsFile.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(folder_ + "ready") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream(folder_ + "ready") >> port_;
    }
    ~BenchStandIn() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    BenchStandIn(const BenchStandIn&) = delete;
    BenchStandIn& operator=(const BenchStandIn&) = delete;

    int port() const { return port_; }
    std::string caFile() const { return folder_ + "ca.pem"; }

private:
    std::string folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};
