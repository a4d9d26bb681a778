#pragma once
// Slows down guessing at log-on passwords without letting guesses keep anyone out.
//
// The tries of one address are checked one at a time, each after the delay that the address's
// wrong log-ons earned (0.5 s, doubling with each further one up to 8 s, counted from the
// last): an address gains nothing by sending tries side by side, and a right password from it
// waits as long as a wrong one would. Once checked, a right password is answered at once,
// whatever other addresses send. A wrong one waits for its answer at the logon name: the
// wrong answers for one name go out one at a time, each after the delay that the name's
// wrong answers before it earned. A try whose connection closes leaves its wait at once.
// A right password forgets the wrong ones its address sent for that name; fifteen quiet
// minutes forget the rest.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

class LogonThrottle {
public:
    // A try being checked: the address's next try waits until the check ends (destruction).
    class Check {
    public:
        Check(Check&& other) noexcept;
        Check& operator=(Check&&) = delete;
        ~Check();
        // The password was right, or wrong, for the logon name.
        void succeeded(const std::string& logon);
        void failed(const std::string& logon);
        // How long the try waited for its check.
        std::chrono::milliseconds waited{0};

    private:
        friend class LogonThrottle;
        Check(LogonThrottle& throttle, std::string address);
        LogonThrottle* throttle_;
        std::string address_;
    };

    // Waits for the address's turn to have a try checked; nullopt when abandoned() turned
    // true first (the connection closed, the server stops).
    std::optional<Check> awaitCheck(const std::string& address, const std::function<bool()>& abandoned);
    // Waits for a wrong try's turn to be answered at the logon name; false when abandoned()
    // turned true first. `waited` gets the time it waited.
    bool awaitWrongAnswer(const std::string& logon, const std::function<bool()>& abandoned,
                          std::chrono::milliseconds& waited);
    // Tries waiting for a check or a wrong answer.
    size_t waiting() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Failures {
        int count = 0;
        Clock::time_point last;
    };
    // Tries waiting for one turn after another, in the order they came.
    struct Queue {
        bool busy = false;
        uint64_t arrivals = 0;
        std::set<uint64_t> waiting;
    };
    static std::string nameKey(const std::string& logon);
    // Waits until the ticket heads the queue and ready() says its time has come.
    bool awaitTurn(std::unique_lock<std::mutex>& lock, std::map<std::string, Queue>& queues, const std::string& key,
                   const std::function<Clock::time_point()>& ready, const std::function<bool()>& abandoned);
    Failures& entry(std::map<std::string, Failures>& table, const std::string& key, Clock::time_point now);
    Clock::time_point readyAfter(const std::map<std::string, Failures>& table, const std::string& key) const;
    void forgetOld(Clock::time_point now);
    void checked(const std::string& address, const std::string& name, bool right);
    void checkEnded(const std::string& address);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Wrong passwords checked, by address; and of those, each name's share (to forget them
    // when the address logs on under the name).
    std::map<std::string, Failures> addressFailures_;
    std::map<std::pair<std::string, std::string>, int> wrongAtName_;
    // Wrong answers given, by logon name.
    std::map<std::string, Failures> nameFailures_;
    std::map<std::string, Queue> checks_;
    std::map<std::string, Queue> answers_;
};
