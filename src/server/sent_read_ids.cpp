#include "server/sent_read_ids.h"

#include <deque>
#include <mutex>
#include <unordered_map>

namespace {

constexpr size_t kKeptIds = 100000;

std::mutex idsMutex;
std::unordered_map<std::string, int> answers;
std::deque<std::string> order;  // oldest first

}  // namespace

std::optional<int> storeSentReadOnce(const std::string& id, const std::function<std::optional<int>()>& store) {
    if (id.empty()) return store();
    // One lock over the look-up and the store: a second send of the same read waits for the first.
    std::lock_guard lock(idsMutex);
    if (auto found = answers.find(id); found != answers.end()) return found->second;
    std::optional<int> answer = store();
    if (!answer) return answer;
    answers.emplace(id, *answer);
    order.push_back(id);
    if (order.size() > kKeptIds) {
        answers.erase(order.front());
        order.pop_front();
    }
    return answer;
}
