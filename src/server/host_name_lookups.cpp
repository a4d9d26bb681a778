/*
 * Queues addresses and works through them on a detached thread that is started on demand and ends
 * when the queue is empty. Everything both sides touch lives in a State held by shared pointer, so
 * the thread can outlast the object that started it. One mutex guards that state and is let go
 * only while a look-up runs.
 */
#include "server/host_name_lookups.h"

#include "core/event_log.h"
#include "core/function_name.h"

#include <set>
#include <system_error>
#include <thread>
#include <utility>

namespace {

constexpr auto kKeepFor = std::chrono::minutes(10);
constexpr size_t kMostKept = 256;

}  // namespace

struct HostNameLookups::State {
    LookUp lookUp;
    Found found;
    std::mutex mutex;
    std::deque<std::string> queue;
    std::set<std::string> queued;
    // What each address's look-up found (empty: no name), and when.
    std::map<std::string, std::pair<std::string, std::chrono::steady_clock::time_point>> kept;
    bool working = false;
    bool closed = false;
};

HostNameLookups::HostNameLookups(LookUp lookUp, Found found) : state_(std::make_shared<State>()) {
    state_->lookUp = std::move(lookUp);
    state_->found = std::move(found);
}

// Waits for a call of found in progress, since that call is made under the same mutex.
HostNameLookups::~HostNameLookups() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
}

std::optional<std::string> HostNameLookups::kept(const std::string& address) {
    std::lock_guard lock(state_->mutex);
    auto it = state_->kept.find(address);
    if (it == state_->kept.end()) return std::nullopt;
    if (std::chrono::steady_clock::now() - it->second.second >= kKeepFor) {
        state_->kept.erase(it);
        return std::nullopt;
    }
    return it->second.first;
}

void HostNameLookups::lookUp(const std::string& address) {
    std::lock_guard lock(state_->mutex);
    if (state_->queued.count(address) || state_->queue.size() >= kMostQueued) return;
    state_->queue.push_back(address);
    state_->queued.insert(address);
    if (state_->working) return;
    try {
        std::thread(work, state_).detach();
        // The mutex is still held, so the new thread cannot reach its own end and clear the flag
        // before it is set here.
        state_->working = true;
    } catch (const std::system_error&) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "No thread for host name look-ups");
    }
}

void HostNameLookups::work(std::shared_ptr<State> state) {
    std::unique_lock lock(state->mutex);
    while (!state->closed && !state->queue.empty()) {
        // The address stays at the front while it is looked up, so it still counts towards the
        // limit and a second request for it is ignored.
        const std::string address = state->queue.front();
        lock.unlock();
        std::string name = state->lookUp(address);
        lock.lock();
        state->queue.pop_front();
        state->queued.erase(address);
        if (state->closed) break;
        if (state->kept.size() >= kMostKept) state->kept.clear();
        state->kept[address] = {name, std::chrono::steady_clock::now()};
        // Told under the lock: once closed, nobody is told any more.
        if (!name.empty()) state->found(address, name);
    }
    // Reached with the mutex held, so an address queued after the last check of the queue finds no
    // worker and starts a new one.
    state->working = false;
}
