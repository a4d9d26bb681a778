#pragma once
// Slows down guessing at log-on passwords without letting guesses keep anyone out.
//
// Each address has its turns, one after another, each after the delay that the address's
// wrong log-ons earned (0.5 s, doubling with each further one up to 8 s, counted from the
// last turn). A try at a name the address has sent a wrong password for waits for its turn
// before its check: an address gains nothing by sending tries side by side, and a right
// password for such a name waits as long as a wrong one would. A try at a name the address
// has not got wrong is checked at once (one try of an address at a name at a time), and a
// right password is answered at once, whatever another machine behind the same address
// sends; a wrong one takes the address's next turn (never more than eight turns of 8 s ahead)
// before it is answered, so that guessing at many names is as slow as at one. Any wrong answer then waits
// at the logon name: the wrong answers for one name go out one at a time, each after the
// delay that the name's wrong answers before it earned. A try whose connection closes leaves
// its wait at once. A right password forgets the wrong ones its address sent for that name;
// fifteen quiet minutes forget the rest.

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
    using Clock = std::chrono::steady_clock;

    // A try at a name being checked: the address's next try at the name (and, when it took the
    // address's turn, its next turn) waits until the check ends (succeeded, failed or
    // destruction).
    class Check {
    public:
        Check(Check&& other) noexcept;
        Check& operator=(Check&&) = delete;
        ~Check();
        // The password was right for the name.
        void succeeded();
        // The password was wrong (or the name unknown): counted against the address and the
        // name. Returns the address's turn from which the wrong answer may go out.
        Clock::time_point failed();
        // How long the try waited for its check.
        std::chrono::milliseconds waited{0};

    private:
        friend class LogonThrottle;
        Check(LogonThrottle& throttle, std::string address, std::string name, bool turn);
        LogonThrottle* throttle_;
        std::string address_;
        std::string name_;
        bool turn_;  // holds the address's turn
    };

    // Waits until the try of the address at the logon name may be checked; nullopt when
    // abandoned() turned true first (the connection closed, the server stops).
    std::optional<Check> awaitCheck(const std::string& address, const std::string& logon,
                                    const std::function<bool()>& abandoned);
    // Waits until notBefore (the turn Check::failed gave), then for a wrong try's turn to be
    // answered at the logon name; false when abandoned() turned true first. `waited` gets the
    // time it waited.
    bool awaitWrongAnswer(const std::string& logon, Clock::time_point notBefore, const std::function<bool()>& abandoned,
                          std::chrono::milliseconds& waited);
    // Tries waiting for a check or a wrong answer.
    size_t waiting() const;

private:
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
    using AddressName = std::pair<std::string, std::string>;
    static std::string nameKey(const std::string& logon);
    // Waits until the ticket heads the queue and ready() says its time has come.
    bool awaitTurn(std::unique_lock<std::mutex>& lock, std::map<std::string, Queue>& queues, const std::string& key,
                   const std::function<Clock::time_point()>& ready, const std::function<bool()>& abandoned);
    template <class Key>
    Failures& entry(std::map<Key, Failures>& table, const Key& key, Clock::time_point now);
    Clock::time_point readyAfter(const std::map<std::string, Failures>& table, const std::string& key) const;
    void forgetOld(Clock::time_point now);
    void succeeded(const std::string& address, const std::string& name);
    Clock::time_point failed(const std::string& address, const std::string& name);
    void checkEnded(const std::string& address, const std::string& name, bool turn);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Wrong passwords checked, by address (with its last turn); and of those, each name's
    // share, which also sends the address's next tries at the name to wait for its turn.
    std::map<std::string, Failures> addressFailures_;
    std::map<AddressName, Failures> wrongAtName_;
    // Wrong answers given, by logon name.
    std::map<std::string, Failures> nameFailures_;
    // The addresses' turns, and the wrong answers' turns at each name.
    std::map<std::string, Queue> checks_;
    std::map<std::string, Queue> answers_;
    // Tries of an address at a name being checked.
    std::map<AddressName, int> checking_;
    size_t waiters_ = 0;
};
