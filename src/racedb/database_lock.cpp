/*
 * Defines the single recursive mutex that callers across the program share.
 */
#include "racedb/database_lock.h"

std::recursive_mutex globalLock;
