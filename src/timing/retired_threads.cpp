#include "timing/retired_threads.h"

#include <mutex>
#include <vector>

namespace {
std::mutex retiredMutex;
std::vector<std::shared_ptr<DeviceThread>>& retired() {
    static auto* list = new std::vector<std::shared_ptr<DeviceThread>>();
    return *list;
}
}  // namespace

void retireThread(std::shared_ptr<DeviceThread> thread) {
    if (!thread) return;
    std::lock_guard lock(retiredMutex);
    retired().push_back(std::move(thread));
}

void reapRetiredThreads() {
    std::vector<std::shared_ptr<DeviceThread>> ended;
    {
        std::lock_guard lock(retiredMutex);
        auto& list = retired();
        for (auto it = list.begin(); it != list.end();) {
            if ((*it)->GetStatus() != DeviceThread::Running) {
                ended.push_back(std::move(*it));
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
}

int retiredThreadCount() {
    std::lock_guard lock(retiredMutex);
    return static_cast<int>(retired().size());
}
