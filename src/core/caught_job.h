#pragma once
// A worker thread runs each of its jobs through runCaught: whatever the job throws (a reply
// read past its checks, a failed allocation) is logged under the job's name and ends that job
// only, never the program. The caller tells the user with the text it gets back.

#include <exception>
#include <optional>
#include <string>
#include <utility>

// Logs what ended a job and returns the text the user is told.
std::string reportCaughtJob(const char* who, const char* what);

// Runs the job; nullopt when it returned, else the text of what ended it (already logged).
template <typename Job>
std::optional<std::string> runCaught(const char* who, Job&& job) noexcept {
    try {
        std::forward<Job>(job)();
        return std::nullopt;
    } catch (const std::exception& e) {
        return reportCaughtJob(who, e.what());
    } catch (...) {
        return reportCaughtJob(who, "an unknown exception");
    }
}
