#pragma once
// Slows down wrong log-ons and checks the tries at one logon name one at a time. After a
// failure for a name (from any address) or from an address (for any name), the next try waits
// 0.5 s, doubling with each further failure up to 8 s, counted from the end of the last try.
// Tries at one name wait their turn, so tries sent side by side gain nothing. The turn goes
// first to an address that has logged on under the name before, then to an address without
// failures, then to the rest in the order they came: guesses from elsewhere keep the name's
// owner waiting one delay at most. A success forgets the address's failures and the name's;
// fifteen quiet minutes forget them too.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <condition_variable>
#include <optional>
#include <set>
#include <string>
#include <utility>

class LogonThrottle {
public:
    enum class Outcome { Succeeded, Failed, Undecided };

    // A try's turn at its name: the try is being checked until the turn ends (destruction),
    // with the outcome set by then.
    class Turn {
    public:
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&&) = delete;
        ~Turn();
        Outcome outcome = Outcome::Undecided;
        // How long the try waited for its turn.
        std::chrono::milliseconds waited{0};

    private:
        friend class LogonThrottle;
        Turn(LogonThrottle& throttle, std::string address, std::string name);
        LogonThrottle* throttle_;
        std::string address_;
        std::string name_;
    };

    // Waits for the try's turn at the logon name; nullopt when stopping() turned true first.
    std::optional<Turn> await(const std::string& address, const std::string& logon,
                              const std::function<bool()>& stopping);

private:
    struct Failures {
        int count = 0;
        std::chrono::steady_clock::time_point last;
    };
    // The tries at one name: the one being checked, and the waiting ones by rank and arrival.
    struct NameTurns {
        bool checking = false;
        uint64_t arrivals = 0;
        std::set<std::pair<int, uint64_t>> waiting;
    };
    static std::string nameKey(const std::string& logon);
    Failures& entry(const std::string& key, std::chrono::steady_clock::time_point now);
    int failuresOf(const std::string& key) const;
    std::chrono::steady_clock::time_point readyAt(const std::string& address, const std::string& name) const;
    void forgetOld(std::chrono::steady_clock::time_point now);
    void finished(const std::string& address, const std::string& name, Outcome outcome);

    std::mutex mutex_;
    std::condition_variable turnEnded_;
    std::map<std::string, Failures> failures_;
    std::map<std::string, NameTurns> turns_;
    // The addresses each name has logged on from.
    std::map<std::string, std::set<std::string>> loggedOnFrom_;
};
