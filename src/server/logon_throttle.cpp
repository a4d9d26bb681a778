#include "server/logon_throttle.h"

namespace {

constexpr auto kForgetAfter = std::chrono::minutes(15);
constexpr auto kFirstDelay = std::chrono::milliseconds(500);
constexpr auto kLongestDelay = std::chrono::milliseconds(8000);
constexpr size_t kMostAddresses = 4096;

}  // namespace

void LogonThrottle::forgetOld(std::chrono::steady_clock::time_point now) {
    for (auto it = failures_.begin(); it != failures_.end();) {
        if (now - it->second.last > kForgetAfter) it = failures_.erase(it);
        else ++it;
    }
}

std::chrono::milliseconds LogonThrottle::delayFor(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto now = std::chrono::steady_clock::now();
    forgetOld(now);
    auto it = failures_.find(address);
    if (it == failures_.end() || it->second.count == 0) return std::chrono::milliseconds(0);
    auto delay = kFirstDelay;
    for (int i = 1; i < it->second.count && delay < kLongestDelay; ++i) delay *= 2;
    return std::min(delay, kLongestDelay);
}

void LogonThrottle::failed(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto now = std::chrono::steady_clock::now();
    if (failures_.size() >= kMostAddresses) forgetOld(now);
    if (failures_.size() >= kMostAddresses && !failures_.count(address)) failures_.erase(failures_.begin());
    Failures& f = failures_[address];
    ++f.count;
    f.last = now;
}

void LogonThrottle::succeeded(const std::string& address) {
    std::lock_guard lock(mutex_);
    failures_.erase(address);
}
