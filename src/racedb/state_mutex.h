#pragma once
// A reader-writer lock in which a waiting writer holds back new readers, so that a steady
// stream of searches cannot keep growth or key writes waiting forever. Not recursive: a
// thread that holds it in either mode must not take it again. It counts the times it was
// taken exclusive, so that what is built from the guarded state can tell whether the state
// may have changed since.

#include <pthread.h>

#include <cstdint>

class StateMutex {
public:
    StateMutex();
    ~StateMutex();
    StateMutex(const StateMutex&) = delete;
    StateMutex& operator=(const StateMutex&) = delete;

    void lock() {
        pthread_rwlock_wrlock(&lock_);
        ++exclusiveTimes_;
    }
    void unlock() { pthread_rwlock_unlock(&lock_); }
    void lock_shared() { pthread_rwlock_rdlock(&lock_); }
    void unlock_shared() { pthread_rwlock_unlock(&lock_); }
    // The times it was taken exclusive; read while holding it in either mode.
    uint64_t exclusiveTimes() const { return exclusiveTimes_; }

private:
    pthread_rwlock_t lock_;
    uint64_t exclusiveTimes_ = 0;
};
