#pragma once
// A reader-writer lock in which a waiting writer holds back new readers, so that a steady
// stream of searches cannot keep growth or key writes waiting forever. Not recursive: a
// thread that holds it in either mode must not take it again.

#include <pthread.h>

class StateMutex {
public:
    StateMutex();
    ~StateMutex();
    StateMutex(const StateMutex&) = delete;
    StateMutex& operator=(const StateMutex&) = delete;

    void lock() { pthread_rwlock_wrlock(&lock_); }
    void unlock() { pthread_rwlock_unlock(&lock_); }
    void lock_shared() { pthread_rwlock_rdlock(&lock_); }
    void unlock_shared() { pthread_rwlock_unlock(&lock_); }

private:
    pthread_rwlock_t lock_;
};
