#pragma once
// PendingRead: the slot through which a device connection thread hands received data to the
// thread that polls the device rows. The slot is empty or full: the device thread fills an
// empty slot and waits until the poll has taken it; the poll copies the data out and empties
// the slot. The data are whole lines, with the connection's location and connection name.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

inline constexpr size_t kLocationLength = 24;
inline constexpr size_t kConnectionNameLength = 64;

class PendingRead {
public:
    // Device thread: fills the empty slot and waits until it has been taken. False when
    // stopWaiting() turned true first (the data are then dropped).
    template <typename StopWaiting>
    bool handOff(std::string_view data, std::string_view location, std::string_view connectionName,
                 StopWaiting stopWaiting);

    // Poll: when the slot is full, copies its data (at most capacity - 1 bytes; the rest
    // stays for the next take) into dest with a terminator, the location and connection name
    // into the strings when given, and returns the count; 0 when the slot is empty.
    int take(char* dest, int capacity, std::string* location = nullptr, std::string* connectionName = nullptr);

    // Appends to the slot without waiting (a listener that collects packets).
    void append(std::string_view data);

    bool full() const { return count_.load(std::memory_order_acquire) != 0; }
    // Wakes a device thread waiting for the slot (its row is being stopped).
    void wake() { emptied_.notify_all(); }
    // Drops what is waiting.
    void clear();

private:
    mutable std::mutex mutex_;
    std::condition_variable emptied_;
    std::string data_;
    std::string location_;
    std::string connectionName_;
    std::atomic<int> count_{0};
};

template <typename StopWaiting>
bool PendingRead::handOff(std::string_view data, std::string_view location, std::string_view connectionName,
                          StopWaiting stopWaiting) {
    if (data.empty()) return true;
    std::unique_lock lock(mutex_);
    // The slot is never overwritten while full.
    while (count_.load(std::memory_order_acquire) != 0) {
        if (stopWaiting()) return false;
        emptied_.wait_for(lock, std::chrono::milliseconds(100));
    }
    data_.assign(data);
    location_.assign(location.substr(0, kLocationLength));
    connectionName_.assign(connectionName.substr(0, kConnectionNameLength));
    count_.store(static_cast<int>(data_.size()), std::memory_order_release);
    while (count_.load(std::memory_order_acquire) != 0) {
        if (stopWaiting()) return false;
        emptied_.wait_for(lock, std::chrono::milliseconds(100));
    }
    return true;
}
