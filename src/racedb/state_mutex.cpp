/*
 * Sets the lock's kind on the attributes before initialising it, because glibc's default kind lets
 * new readers pass a waiting writer.
 */
#include "racedb/state_mutex.h"

StateMutex::StateMutex() {
    pthread_rwlockattr_t attributes;
    pthread_rwlockattr_init(&attributes);
    pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(&lock_, &attributes);
    pthread_rwlockattr_destroy(&attributes);
}

StateMutex::~StateMutex() { pthread_rwlock_destroy(&lock_); }
