#include "timing/pending_read.h"

#include <algorithm>
#include <cstring>

int PendingRead::take(char* dest, int capacity, std::string* location, std::string* connectionName) {
    if (count_.load(std::memory_order_acquire) == 0 || capacity <= 1) return 0;
    int n;
    {
        std::lock_guard lock(mutex_);
        size_t size = data_.size();
        if (size == 0) {
            count_.store(0, std::memory_order_release);
            return 0;
        }
        n = static_cast<int>(std::min(size, static_cast<size_t>(capacity - 1)));
        // Data that does not fit is kept for the next take, cut behind a line end when there is one.
        if (static_cast<size_t>(n) < size) {
            for (int i = n; i > 0; --i)
                if (data_[static_cast<size_t>(i - 1)] == '\r' || data_[static_cast<size_t>(i - 1)] == '\n') {
                    n = i;
                    break;
                }
        }
        std::memcpy(dest, data_.data(), static_cast<size_t>(n));
        dest[n] = '\0';
        if (location) *location = location_;
        if (connectionName) *connectionName = connectionName_;
        data_.erase(0, static_cast<size_t>(n));
        count_.store(static_cast<int>(data_.size()), std::memory_order_release);
    }
    emptied_.notify_all();
    return n;
}

void PendingRead::append(std::string_view data) {
    std::lock_guard lock(mutex_);
    data_.append(data);
    count_.store(static_cast<int>(data_.size()), std::memory_order_release);
}

void PendingRead::clear() {
    {
        std::lock_guard lock(mutex_);
        data_.clear();
        count_.store(0, std::memory_order_release);
    }
    emptied_.notify_all();
}
