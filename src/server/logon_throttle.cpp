#include "server/logon_throttle.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr auto kForgetAfter = std::chrono::minutes(15);
constexpr auto kFirstDelay = std::chrono::milliseconds(500);
constexpr auto kLongestDelay = std::chrono::milliseconds(8000);
constexpr size_t kMostEntries = 4096;

std::chrono::milliseconds delayAfter(int failures) {
    if (failures <= 0) return std::chrono::milliseconds(0);
    auto delay = kFirstDelay;
    for (int i = 1; i < failures && delay < kLongestDelay; ++i) delay *= 2;
    return std::min(delay, kLongestDelay);
}

}  // namespace

std::string LogonThrottle::nameKey(const std::string& logon) {
    // Logon names compare without case; the prefix keeps them apart from addresses.
    std::string key = "logon:";
    for (char c : logon) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

void LogonThrottle::forgetOld(std::chrono::steady_clock::time_point now) {
    for (auto it = failures_.begin(); it != failures_.end();) {
        if (it->second.checking == 0 && now - it->second.last > kForgetAfter) it = failures_.erase(it);
        else ++it;
    }
}

LogonThrottle::Failures& LogonThrottle::entry(const std::string& key, std::chrono::steady_clock::time_point now) {
    if (failures_.size() >= kMostEntries && !failures_.count(key)) {
        forgetOld(now);
        // Still full: the entry heard from longest ago makes room.
        if (failures_.size() >= kMostEntries) {
            auto oldest = std::min_element(failures_.begin(), failures_.end(), [](const auto& a, const auto& b) {
                return a.second.last < b.second.last;
            });
            failures_.erase(oldest);
        }
    }
    Failures& f = failures_[key];
    if (f.count == 0 && f.checking == 0) f.last = now;
    return f;
}

std::chrono::milliseconds LogonThrottle::begin(const std::string& address, const std::string& logon) {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    forgetOld(now);
    auto byAddress = failures_.find(address);
    const int addressFailures = byAddress == failures_.end() ? 0 : byAddress->second.count;
    Failures& byName = entry(nameKey(logon), now);
    const auto delay = std::max(delayAfter(addressFailures), delayAfter(byName.count + byName.checking));
    ++byName.checking;
    byName.last = now;
    return delay;
}

void LogonThrottle::finished(const std::string& address, const std::string& logon, Outcome outcome) {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    const std::string name = nameKey(logon);
    if (auto it = failures_.find(name); it != failures_.end() && it->second.checking > 0) --it->second.checking;
    if (outcome == Outcome::Succeeded) {
        failures_.erase(address);
        if (auto it = failures_.find(name); it != failures_.end() && it->second.checking == 0) failures_.erase(it);
        else if (it != failures_.end()) it->second.count = 0;
        return;
    }
    if (outcome == Outcome::Undecided) return;
    for (const std::string& key : {address, name}) {
        Failures& f = entry(key, now);
        ++f.count;
        f.last = now;
    }
}
