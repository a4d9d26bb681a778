#include "server/logon_throttle.h"

#include <algorithm>
#include <cctype>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kForgetAfter = std::chrono::minutes(15);
constexpr auto kFirstDelay = std::chrono::milliseconds(500);
constexpr auto kLongestDelay = std::chrono::milliseconds(8000);
constexpr auto kStopCheck = std::chrono::milliseconds(100);
constexpr size_t kMostEntries = 4096;

std::chrono::milliseconds delayAfter(int failures) {
    if (failures <= 0) return std::chrono::milliseconds(0);
    auto delay = kFirstDelay;
    for (int i = 1; i < failures && delay < kLongestDelay; ++i) delay *= 2;
    return std::min(delay, kLongestDelay);
}

}  // namespace

LogonThrottle::Turn::Turn(LogonThrottle& throttle, std::string address, std::string name)
    : throttle_(&throttle), address_(std::move(address)), name_(std::move(name)) {}

LogonThrottle::Turn::Turn(Turn&& other) noexcept
    : outcome(other.outcome),
      waited(other.waited),
      throttle_(std::exchange(other.throttle_, nullptr)),
      address_(std::move(other.address_)),
      name_(std::move(other.name_)) {}

LogonThrottle::Turn::~Turn() {
    if (throttle_) throttle_->finished(address_, name_, outcome);
}

std::string LogonThrottle::nameKey(const std::string& logon) {
    // Logon names compare without case; the prefix keeps them apart from addresses.
    std::string key = "logon:";
    for (char c : logon) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

void LogonThrottle::forgetOld(Clock::time_point now) {
    for (auto it = failures_.begin(); it != failures_.end();) {
        if (now - it->second.last > kForgetAfter) it = failures_.erase(it);
        else ++it;
    }
    for (auto it = turns_.begin(); it != turns_.end();) {
        if (!it->second.checking && it->second.waiting.empty()) it = turns_.erase(it);
        else ++it;
    }
    if (loggedOnFrom_.size() > kMostEntries) loggedOnFrom_.clear();
}

LogonThrottle::Failures& LogonThrottle::entry(const std::string& key, Clock::time_point now) {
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
    return failures_[key];
}

int LogonThrottle::failuresOf(const std::string& key) const {
    auto it = failures_.find(key);
    return it == failures_.end() ? 0 : it->second.count;
}

Clock::time_point LogonThrottle::readyAt(const std::string& address, const std::string& name) const {
    Clock::time_point ready{};
    for (const std::string& key : {address, name}) {
        auto it = failures_.find(key);
        if (it != failures_.end()) ready = std::max(ready, it->second.last + delayAfter(it->second.count));
    }
    return ready;
}

std::optional<LogonThrottle::Turn> LogonThrottle::await(const std::string& address, const std::string& logon,
                                                        const std::function<bool()>& stopping) {
    const std::string name = nameKey(logon);
    std::unique_lock lock(mutex_);
    const auto start = Clock::now();
    forgetOld(start);
    NameTurns& turns = turns_[name];
    auto from = loggedOnFrom_.find(name);
    const int rank = from != loggedOnFrom_.end() && from->second.count(address) ? 0 : failuresOf(address) == 0 ? 1 : 2;
    const std::pair<int, uint64_t> ticket{rank, turns.arrivals++};
    turns.waiting.insert(ticket);
    for (;;) {
        if (stopping()) {
            turns.waiting.erase(ticket);
            turnEnded_.notify_all();
            return std::nullopt;
        }
        const auto now = Clock::now();
        if (!turns.checking && *turns.waiting.begin() == ticket) {
            const auto ready = readyAt(address, name);
            if (now >= ready) break;
            turnEnded_.wait_until(lock, std::min(ready, now + kStopCheck));
        } else {
            turnEnded_.wait_for(lock, kStopCheck);
        }
    }
    turns.waiting.erase(ticket);
    turns.checking = true;
    Turn turn(*this, address, name);
    turn.waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    return turn;
}

void LogonThrottle::finished(const std::string& address, const std::string& name, Outcome outcome) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    if (auto it = turns_.find(name); it != turns_.end()) it->second.checking = false;
    if (outcome == Outcome::Succeeded) {
        failures_.erase(address);
        failures_.erase(name);
        loggedOnFrom_[name].insert(address);
    } else if (outcome == Outcome::Failed) {
        for (const std::string& key : {address, name}) {
            Failures& f = entry(key, now);
            ++f.count;
            f.last = now;
        }
    }
    turnEnded_.notify_all();
}
