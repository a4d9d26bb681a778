/*
 * Counts the places held by each logon under one mutex and hands each out as a movable object that
 * returns it on release or destruction. A place points back at its LogonLinks, which must
 * therefore outlive it.
 */
#include "server/logon_links.h"

#include <utility>

LogonLinks::Place::Place(Place&& other) noexcept
    : links_(std::exchange(other.links_, nullptr)), logon_(std::move(other.logon_)) {}

LogonLinks::Place& LogonLinks::Place::operator=(Place&& other) noexcept {
    if (this != &other) {
        release();
        links_ = std::exchange(other.links_, nullptr);
        logon_ = std::move(other.logon_);
    }
    return *this;
}

LogonLinks::Place::~Place() { release(); }

void LogonLinks::Place::release() {
    // Clearing the pointer first makes a second release do nothing.
    if (LogonLinks* links = std::exchange(links_, nullptr)) links->giveBack(logon_);
}

LogonLinks::Place LogonLinks::take(const std::string& logon, int most) {
    std::lock_guard lock(mutex_);
    int& held = held_[logon];
    if (held >= most) {
        // The look-up above adds a zero entry for a new logon; if `most` is 0 it is removed again.
        if (held == 0) held_.erase(logon);
        return Place();
    }
    ++held;
    return Place(this, logon);
}

int LogonLinks::held(const std::string& logon) const {
    std::lock_guard lock(mutex_);
    const auto it = held_.find(logon);
    return it == held_.end() ? 0 : it->second;
}

void LogonLinks::giveBack(const std::string& logon) {
    std::lock_guard lock(mutex_);
    const auto it = held_.find(logon);
    if (it == held_.end()) return;
    if (--it->second <= 0) held_.erase(it);
}
