/*
 * Slows down password guessing by address and by logon name without delaying a first try.
 * awaitCheck() admits a try and returns a Check, which the caller ends with succeeded() or
 * failed(), or by destroying it. failed() gives the address's next turn, and awaitWrongAnswer()
 * can hold the answer back until such a time and then until the name's own turn. One mutex guards
 * all tables and queues, and one condition variable wakes all waiters, each of which tests its own
 * condition again.
 */
#include "server/logon_throttle.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr auto kForgetAfter = std::chrono::minutes(15);
constexpr auto kFirstDelay = std::chrono::milliseconds(500);
constexpr auto kLongestDelay = std::chrono::milliseconds(8000);
// The furthest ahead a wrong try's turn is given: wrong tries that leave before their answers
// keep the address's turns no further off than eight waiting ones would.
constexpr auto kFurthestTurn = 8 * kLongestDelay;
// How often a waiting try looks whether it was abandoned.
constexpr auto kAbandonCheck = std::chrono::milliseconds(50);
constexpr size_t kMostEntries = 4096;

// Doubles from the first delay: 1 failure gives 500 ms, 2 give 1000, 3 give 2000, 4 give 4000, and
// 5 or more give 8000. The loop stops at the longest delay, so a large count cannot overflow it.
std::chrono::milliseconds delayAfter(int failures) {
    if (failures <= 0) return std::chrono::milliseconds(0);
    auto delay = kFirstDelay;
    for (int i = 1; i < failures && delay < kLongestDelay; ++i) delay *= 2;
    return std::min(delay, kLongestDelay);
}

}  // namespace

LogonThrottle::Check::Check(LogonThrottle& throttle, std::string address, std::string name, bool turn)
    : throttle_(&throttle), address_(std::move(address)), name_(std::move(name)), turn_(turn) {}

// The source must be left without a throttle. awaitCheck() moves its Check out while holding the
// mutex, and a second checkEnded() from the old object would both end the check twice and lock
// that mutex again.
LogonThrottle::Check::Check(Check&& other) noexcept
    : waited(other.waited),
      throttle_(std::exchange(other.throttle_, nullptr)),
      address_(std::move(other.address_)),
      name_(std::move(other.name_)),
      turn_(other.turn_) {}

LogonThrottle::Check::~Check() {
    if (throttle_) throttle_->checkEnded(address_, name_, turn_);
}

void LogonThrottle::Check::succeeded() {
    if (!throttle_) return;
    throttle_->succeeded(address_, name_);
    throttle_->checkEnded(address_, name_, turn_);
    throttle_ = nullptr;
}

LogonThrottle::Clock::time_point LogonThrottle::Check::failed() {
    if (!throttle_) return Clock::now();
    // The failure is recorded before the check ends, so the next try of this address at this name,
    // which waits for that end, already finds it in wrongAtName_.
    const Clock::time_point turn = throttle_->failed(address_, name_);
    throttle_->checkEnded(address_, name_, turn_);
    throttle_ = nullptr;
    return turn;
}

std::string LogonThrottle::nameKey(const std::string& logon) {
    // Logon names compare without case.
    std::string key;
    for (char c : logon) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

void LogonThrottle::forgetOld(Clock::time_point now) {
    auto forget = [now](auto& table) {
        for (auto it = table.begin(); it != table.end();) {
            // An entry's time can lie ahead of now, because failed() stores the turn it gave. The
            // difference is then negative and the entry stays.
            if (now - it->second.last > kForgetAfter) it = table.erase(it);
            else ++it;
        }
    };
    forget(addressFailures_);
    forget(nameFailures_);
    forget(wrongAtName_);
    for (auto* queues : {&checks_, &answers_})
        for (auto it = queues->begin(); it != queues->end();) {
            // A queue in use must stay: dropping it would lose its busy mark or its waiters'
            // tickets.
            if (!it->second.busy && it->second.waiting.empty()) it = queues->erase(it);
            else ++it;
        }
}

// Finds or adds the key's entry and keeps the table at kMostEntries at most. A key already in the
// table never pushes another out.
template <class Key>
LogonThrottle::Failures& LogonThrottle::entry(std::map<Key, Failures>& table, const Key& key, Clock::time_point now) {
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

// A key without failures gets the clock's zero time, which means no wait.
LogonThrottle::Clock::time_point LogonThrottle::readyAfter(const std::map<std::string, Failures>& table,
                                                           const std::string& key) const {
    auto it = table.find(key);
    return it == table.end() ? Clock::time_point{} : it->second.last + delayAfter(it->second.count);
}

// Waits in arrival order until the key's queue is free and the time from `ready` has come. Called
// with the lock held and returns with it held. It does not mark the queue busy, so the caller must
// do what keeps the next waiter back before it unlocks.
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
            // Asked again on each pass, because a failure recorded during the wait can move the
            // time further off.
            const auto at = ready();
            if (now >= at) {
                queue.waiting.erase(ticket);
                return true;
            }
            // Sleeps until the turn or for 50 ms, whichever is sooner, so an abandoned try leaves
            // soon and does not hold up those behind it.
            changed_.wait_until(lock, std::min(at, now + kAbandonCheck));
        } else {
            changed_.wait_for(lock, kAbandonCheck);
        }
    }
}

std::optional<LogonThrottle::Check> LogonThrottle::awaitCheck(const std::string& address, const std::string& logon,
                                                              const std::function<bool()>& abandoned) {
    const std::string name = nameKey(logon);
    const AddressName pair{address, name};
    std::unique_lock lock(mutex_);
    ++waiters_;
    // Declared after the lock, so it is destroyed first and the count goes down while the mutex is
    // still held.
    struct Leave {
        size_t& waiters;
        ~Leave() { --waiters; }
    } leave{waiters_};
    const auto start = Clock::now();
    forgetOld(start);
    // One try of the address at the name at a time: the next one knows whether it was wrong.
    for (;;) {
        if (abandoned()) return std::nullopt;
        if (!checking_.count(pair)) break;
        changed_.wait_for(lock, kAbandonCheck);
    }
    // A name the address got wrong waits for the address's turn; any other is checked at once.
    const bool turn = wrongAtName_.count(pair) != 0;
    if (turn) {
        if (!awaitTurn(lock, checks_, address, [&] { return readyAfter(addressFailures_, address); }, abandoned))
            return std::nullopt;
        // Set under the same hold of the lock that ended the wait, so no other try can take the
        // turn in between. checkEnded() clears it.
        checks_[address].busy = true;
    }
    ++checking_[pair];
    Check check(*this, address, name, turn);
    check.waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    return check;
}

// Holds back the answer to a wrong try. On a name with no failures the first answer waits only for
// notBefore, the second comes at least 500 ms after the first, and the third at least 1000 ms
// after the second. An abandoned try returns false and adds nothing to the name's count, but
// `waited` is set either way.
bool LogonThrottle::awaitWrongAnswer(const std::string& logon, Clock::time_point notBefore,
                                     const std::function<bool()>& abandoned, std::chrono::milliseconds& waited) {
    const std::string name = nameKey(logon);
    std::unique_lock lock(mutex_);
    ++waiters_;
    struct Leave {
        size_t& waiters;
        ~Leave() { --waiters; }
    } leave{waiters_};
    const auto start = Clock::now();
    forgetOld(start);
    bool turn = true;
    // The address's turn first, then the name's.
    for (auto now = start; turn && now < notBefore; now = Clock::now()) {
        if (abandoned()) turn = false;
        else changed_.wait_until(lock, std::min(notBefore, now + kAbandonCheck));
    }
    if (turn) turn = awaitTurn(lock, answers_, name, [&] { return readyAfter(nameFailures_, name); }, abandoned);
    const auto now = Clock::now();
    waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - start);
    if (!turn) return false;
    // No busy mark is needed here: the failure is stored before the mutex is released, so the next
    // waiter already sees the longer delay.
    Failures& f = entry(nameFailures_, name, now);
    ++f.count;
    f.last = now;
    changed_.notify_all();
    return true;
}

size_t LogonThrottle::waiting() const {
    std::lock_guard lock(mutex_);
    return waiters_;
}

void LogonThrottle::succeeded(const std::string& address, const std::string& name) {
    std::lock_guard lock(mutex_);
    // The address's mistakes at this name are forgotten; its wrong tries at other names still
    // count.
    auto it = wrongAtName_.find({address, name});
    if (it == wrongAtName_.end()) return;
    auto f = addressFailures_.find(address);
    // With 5 wrong tries at the address, 2 of them at this name, 3 remain. The address's entry may
    // have been dropped already to make room, so it is looked up and not assumed.
    if (f != addressFailures_.end() && (f->second.count -= it->second.count) <= 0) addressFailures_.erase(f);
    wrongAtName_.erase(it);
}

LogonThrottle::Clock::time_point LogonThrottle::failed(const std::string& address, const std::string& name) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    // The wrong try takes the address's next turn (its own, when it waited for it).
    Failures& a = entry(addressFailures_, address, now);
    Clock::time_point turn = now;
    // Turns build on each other when tries come quickly. Four failures at time 0 get the turns 0,
    // 500, 1500 and 3500 ms. A turn already past becomes now, and none is given more than 64
    // seconds ahead.
    if (a.count > 0) turn = std::clamp(a.last + delayAfter(a.count), now, now + kFurthestTurn);
    ++a.count;
    a.last = turn;
    Failures& atName = entry(wrongAtName_, AddressName{address, name}, now);
    ++atName.count;
    atName.last = turn;
    return turn;
}

void LogonThrottle::checkEnded(const std::string& address, const std::string& name, bool turn) {
    std::lock_guard lock(mutex_);
    if (auto it = checking_.find({address, name}); it != checking_.end() && --it->second <= 0) checking_.erase(it);
    // Only a try that waited for the address's turn may free it; another one ending here would
    // release a turn that is still in use.
    if (turn)
        if (auto it = checks_.find(address); it != checks_.end()) it->second.busy = false;
    changed_.notify_all();
}
