#include "server/logon_throttle.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr auto kForgetAfter = std::chrono::minutes(15);
constexpr auto kFirstDelay = std::chrono::milliseconds(500);
constexpr auto kLongestDelay = std::chrono::milliseconds(8000);
// How often a waiting try looks whether it was abandoned.
constexpr auto kAbandonCheck = std::chrono::milliseconds(50);
constexpr size_t kMostEntries = 4096;

std::chrono::milliseconds delayAfter(int failures) {
    if (failures <= 0) return std::chrono::milliseconds(0);
    auto delay = kFirstDelay;
    for (int i = 1; i < failures && delay < kLongestDelay; ++i) delay *= 2;
    return std::min(delay, kLongestDelay);
}

}  // namespace

LogonThrottle::Check::Check(LogonThrottle& throttle, std::string address)
    : throttle_(&throttle), address_(std::move(address)) {}

LogonThrottle::Check::Check(Check&& other) noexcept
    : waited(other.waited), throttle_(std::exchange(other.throttle_, nullptr)), address_(std::move(other.address_)) {}

LogonThrottle::Check::~Check() {
    if (throttle_) throttle_->checkEnded(address_);
}

void LogonThrottle::Check::succeeded(const std::string& logon) {
    if (throttle_) throttle_->checked(address_, nameKey(logon), true);
}

void LogonThrottle::Check::failed(const std::string& logon) {
    if (throttle_) throttle_->checked(address_, nameKey(logon), false);
}

std::string LogonThrottle::nameKey(const std::string& logon) {
    // Logon names compare without case.
    std::string key;
    for (char c : logon) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

void LogonThrottle::forgetOld(Clock::time_point now) {
    for (auto* table : {&addressFailures_, &nameFailures_})
        for (auto it = table->begin(); it != table->end();) {
            if (now - it->second.last > kForgetAfter) it = table->erase(it);
            else ++it;
        }
    for (auto it = wrongAtName_.begin(); it != wrongAtName_.end();) {
        if (!addressFailures_.count(it->first.first)) it = wrongAtName_.erase(it);
        else ++it;
    }
    if (wrongAtName_.size() > kMostEntries) wrongAtName_.clear();
    for (auto* queues : {&checks_, &answers_})
        for (auto it = queues->begin(); it != queues->end();) {
            if (!it->second.busy && it->second.waiting.empty()) it = queues->erase(it);
            else ++it;
        }
}

LogonThrottle::Failures& LogonThrottle::entry(std::map<std::string, Failures>& table, const std::string& key,
                                              Clock::time_point now) {
    if (table.size() >= kMostEntries && !table.count(key)) {
        forgetOld(now);
        // Still full: the entry heard from longest ago makes room.
        if (table.size() >= kMostEntries) {
            auto oldest = std::min_element(table.begin(), table.end(), [](const auto& a, const auto& b) {
                return a.second.last < b.second.last;
            });
            table.erase(oldest);
        }
    }
    return table[key];
}

LogonThrottle::Clock::time_point LogonThrottle::readyAfter(const std::map<std::string, Failures>& table,
                                                           const std::string& key) const {
    auto it = table.find(key);
    return it == table.end() ? Clock::time_point{} : it->second.last + delayAfter(it->second.count);
}

bool LogonThrottle::awaitTurn(std::unique_lock<std::mutex>& lock, std::map<std::string, Queue>& queues,
                              const std::string& key, const std::function<Clock::time_point()>& ready,
                              const std::function<bool()>& abandoned) {
    const uint64_t ticket = queues[key].arrivals++;
    queues[key].waiting.insert(ticket);
    for (;;) {
        // The queue is looked up again each time: forgetOld() never drops one that has waiters.
        Queue& queue = queues[key];
        if (abandoned()) {
            queue.waiting.erase(ticket);
            changed_.notify_all();
            return false;
        }
        const auto now = Clock::now();
        if (!queue.busy && *queue.waiting.begin() == ticket) {
            const auto at = ready();
            if (now >= at) {
                queue.waiting.erase(ticket);
                return true;
            }
            changed_.wait_until(lock, std::min(at, now + kAbandonCheck));
        } else {
            changed_.wait_for(lock, kAbandonCheck);
        }
    }
}

std::optional<LogonThrottle::Check> LogonThrottle::awaitCheck(const std::string& address,
                                                              const std::function<bool()>& abandoned) {
    std::unique_lock lock(mutex_);
    const auto start = Clock::now();
    forgetOld(start);
    if (!awaitTurn(lock, checks_, address, [&] { return readyAfter(addressFailures_, address); }, abandoned))
        return std::nullopt;
    checks_[address].busy = true;
    Check check(*this, address);
    check.waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    return check;
}

bool LogonThrottle::awaitWrongAnswer(const std::string& logon, const std::function<bool()>& abandoned,
                                     std::chrono::milliseconds& waited) {
    const std::string name = nameKey(logon);
    std::unique_lock lock(mutex_);
    const auto start = Clock::now();
    forgetOld(start);
    const bool turn = awaitTurn(lock, answers_, name, [&] { return readyAfter(nameFailures_, name); }, abandoned);
    const auto now = Clock::now();
    waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - start);
    if (!turn) return false;
    Failures& f = entry(nameFailures_, name, now);
    ++f.count;
    f.last = now;
    changed_.notify_all();
    return true;
}

size_t LogonThrottle::waiting() const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto* queues : {&checks_, &answers_})
        for (const auto& [key, queue] : *queues) n += queue.waiting.size();
    return n;
}

void LogonThrottle::checked(const std::string& address, const std::string& name, bool right) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    auto pair = std::make_pair(address, name);
    if (right) {
        // The address's mistakes at this name are forgotten; its wrong tries at other names
        // still count.
        auto it = wrongAtName_.find(pair);
        if (it == wrongAtName_.end()) return;
        auto f = addressFailures_.find(address);
        if (f != addressFailures_.end() && (f->second.count -= it->second) <= 0) addressFailures_.erase(f);
        wrongAtName_.erase(it);
        return;
    }
    Failures& f = entry(addressFailures_, address, now);
    ++f.count;
    f.last = now;
    ++wrongAtName_[pair];
}

void LogonThrottle::checkEnded(const std::string& address) {
    std::lock_guard lock(mutex_);
    if (auto it = checks_.find(address); it != checks_.end()) it->second.busy = false;
    changed_.notify_all();
}
