#pragma once
// The logged-on connections of each logon name, whatever machines they come from: one logon
// holds at most its share of them ("Server connections per logon"), so that no logon, whatever
// its role, takes every connection and keeps another logon's desks out. A connection takes its
// place once its password is right, before its role is sent, and gives it back when it ends or
// starts a new log-on.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

class LogonLinks {
public:
    // One connection's place among its logon's: given back when it goes.
    class Place {
    public:
        Place() = default;
        Place(Place&& other) noexcept;
        Place& operator=(Place&& other) noexcept;
        ~Place();
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        // True while it holds a place.
        explicit operator bool() const { return links_ != nullptr; }
        void release();

    private:
        friend class LogonLinks;
        Place(LogonLinks* links, std::string logon) : links_(links), logon_(std::move(logon)) {}
        LogonLinks* links_ = nullptr;
        std::string logon_;
    };

    // A place for one more connection of the logon; an empty one when the logon holds `most`.
    Place take(const std::string& logon, int most);
    // The connections the logon holds now.
    int held(const std::string& logon) const;

private:
    void giveBack(const std::string& logon);

    mutable std::mutex mutex_;
    std::map<std::string, int> held_;
};
