#pragma once
// Slows down repeated wrong log-ons, from one address and for one logon name (so guesses
// spread over many addresses slow down too): after a failure, the next attempt waits 0.5 s,
// doubling with each further failure up to 8 s. A log-on of the name that is still being
// checked counts as a failure for the attempts that come meanwhile, so guesses sent at once
// wait their turn. A success forgets the address and the name; so do fifteen quiet minutes.

#include <chrono>
#include <map>
#include <mutex>
#include <string>

class LogonThrottle {
public:
    enum class Outcome { Succeeded, Failed, Undecided };

    // The wait before the attempt is checked; the attempt counts as being checked until
    // finished is called for it.
    std::chrono::milliseconds begin(const std::string& address, const std::string& logon);
    void finished(const std::string& address, const std::string& logon, Outcome outcome);

private:
    struct Failures {
        int count = 0;
        int checking = 0;
        std::chrono::steady_clock::time_point last;
    };
    static std::string nameKey(const std::string& logon);
    Failures& entry(const std::string& key, std::chrono::steady_clock::time_point now);
    void forgetOld(std::chrono::steady_clock::time_point now);

    std::mutex mutex_;
    std::map<std::string, Failures> failures_;
};
