#pragma once
// Slows down repeated wrong log-ons from one address: after a failure, the next attempt from
// that address waits 0.5 s, doubling with each further failure up to 8 s. A success, or
// fifteen quiet minutes, forget the address.

#include <chrono>
#include <map>
#include <mutex>
#include <string>

class LogonThrottle {
public:
    std::chrono::milliseconds delayFor(const std::string& address);
    void failed(const std::string& address);
    void succeeded(const std::string& address);

private:
    struct Failures {
        int count = 0;
        std::chrono::steady_clock::time_point last;
    };
    void forgetOld(std::chrono::steady_clock::time_point now);

    std::mutex mutex_;
    std::map<std::string, Failures> failures_;
};
