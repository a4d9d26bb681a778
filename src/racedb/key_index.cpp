#include "racedb/key_index.h"

#include "racedb/search_area.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>

namespace {

constexpr int32_t kOut = -2;  // a record that is not indexed
constexpr size_t kFirstSlots = 16;
constexpr int kHeadBits = 25;
constexpr uint32_t kHeadMask = (uint32_t{1} << kHeadBits) - 1;
static_assert(kMaxIndexedRecords <= static_cast<int>(kHeadMask));

int32_t headOf(uint32_t slot) { return static_cast<int32_t>(slot & kHeadMask) - 1; }
uint32_t tagOf(uint32_t hash) { return hash & ~kHeadMask; }
uint32_t makeSlot(int32_t head, uint32_t hash) { return tagOf(hash) | static_cast<uint32_t>(head + 1); }

// The power of two of slots that holds `keys` keys at most four fifths full.
size_t slotsFor(size_t keys) { return std::bit_ceil(std::max(kFirstSlots, keys + (keys + 3) / 4)); }

// Taken by the thread that builds an index for its first look-up; builds are rare and short.
std::mutex& buildMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

bool isIndexableKey(const char* key, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (key[i] != ' ' && key[i] != '\0') return true;
    return false;
}

uint32_t keyHash(const char* key, size_t length) {
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ length;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, key + i, 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCDULL;
        h ^= h >> 32;
    }
    if (i < length) {
        uint64_t word = 0;
        std::memcpy(&word, key + i, length - i);
        h = (h ^ word) * 0xC4CEB9FE1A85EC53ULL;
    }
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    return static_cast<uint32_t>(h);
}

void KeyIndex::release() {
    slots_.clear();
    slots_.shrink_to_fit();
    next_.clear();
    next_.shrink_to_fit();
    prev_.clear();
    prev_.shrink_to_fit();
    keys_ = 0;
}

void KeyIndex::clear() {
    release();
    state_.store(State::Off, std::memory_order_release);
}

void KeyIndex::buildOnFirstLookUp() {
    release();
    state_.store(State::Pending, std::memory_order_release);
}

void KeyIndex::fill(const SearchArea& area) {
    release();
    const int capacity = area.capacity();
    if (capacity > kMaxIndexedRecords) return;
    next_.assign(static_cast<size_t>(capacity), kOut);
    prev_.assign(static_cast<size_t>(capacity), kOut);
    // Room for every key to be distinct, so that the table is not rehashed while it fills;
    // a table left mostly empty is made smaller afterwards.
    const size_t length = static_cast<size_t>(area.searchLength);
    size_t keyed = 0;
    for (int r = 0; r < capacity; ++r) keyed += isIndexableKey(area.key(r), length);
    slots_.assign(slotsFor(keyed), Slot{});
    for (int r = 0; r < capacity; ++r) add(area, r);
    const size_t fitting = slotsFor(keys_);
    if (fitting * 4 <= slots_.size()) rehash(area, fitting);
}

void KeyIndex::build(const SearchArea& area) {
    if (area.searchLength <= 0 || area.capacity() > kMaxIndexedRecords) {
        clear();
        return;
    }
    fill(area);
    state_.store(State::Built, std::memory_order_release);
}

bool KeyIndex::ensureBuilt(const SearchArea& area) {
    State state = state_.load(std::memory_order_acquire);
    if (state != State::Pending) return state == State::Built;
    // Other readers may look up at the same time; the keys cannot change while the lock is held.
    std::lock_guard lock(buildMutex());
    if (state_.load(std::memory_order_acquire) == State::Pending) build(area);
    return built();
}

void KeyIndex::grow(int capacity) {
    if (!built() || capacity <= static_cast<int>(next_.size())) return;
    if (capacity > kMaxIndexedRecords) {
        clear();
        return;
    }
    next_.resize(static_cast<size_t>(capacity), kOut);
    prev_.resize(static_cast<size_t>(capacity), kOut);
}

void KeyIndex::reserve(const SearchArea& area, size_t more) {
    if (!built()) return;
    const size_t fitting = slotsFor(keys_ + more);
    if (fitting > slots_.size()) rehash(area, fitting);
}

size_t KeyIndex::findSlot(const SearchArea& area, const char* key, uint32_t hash) const {
    const size_t mask = slots_.size() - 1;
    const size_t length = static_cast<size_t>(area.searchLength);
    const uint32_t tag = tagOf(hash);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot slot = slots_[i];
        if (slot == 0) return i;
        if (tagOf(slot) == tag && std::memcmp(area.key(headOf(slot)), key, length) == 0) return i;
    }
}

void KeyIndex::rehash(const SearchArea& area, size_t size) {
    std::vector<Slot> old(size, Slot{});
    old.swap(slots_);
    const size_t mask = size - 1;
    const size_t length = static_cast<size_t>(area.searchLength);
    for (const Slot slot : old) {
        if (slot == 0) continue;
        size_t i = keyHash(area.key(headOf(slot)), length) & mask;
        while (slots_[i] != 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

void KeyIndex::eraseSlot(const SearchArea& area, size_t slot) {
    // Linear probing: later entries of the run move back into the gap when their home
    // position does not lie between the gap and themselves.
    const size_t mask = slots_.size() - 1;
    const size_t length = static_cast<size_t>(area.searchLength);
    size_t gap = slot;
    for (size_t j = (gap + 1) & mask; slots_[j] != 0; j = (j + 1) & mask) {
        size_t home = keyHash(area.key(headOf(slots_[j])), length) & mask;
        bool stays = gap <= j ? (gap < home && home <= j) : (gap < home || home <= j);
        if (stays) continue;
        slots_[gap] = slots_[j];
        gap = j;
    }
    slots_[gap] = Slot{};
}

void KeyIndex::insert(const SearchArea& area, int n) {
    if (built()) add(area, n);
}

void KeyIndex::add(const SearchArea& area, int n) {
    if (n < 0 || static_cast<size_t>(n) >= next_.size() || next_[static_cast<size_t>(n)] != kOut) return;
    const char* key = area.key(n);
    const size_t length = static_cast<size_t>(area.searchLength);
    if (!isIndexableKey(key, length)) return;
    if (slotsFor(keys_ + 1) > slots_.size()) rehash(area, std::max(kFirstSlots, slots_.size() * 2));
    const uint32_t hash = keyHash(key, length);
    Slot& slot = slots_[findSlot(area, key, hash)];
    const auto at = [](std::vector<int32_t>& v, int32_t r) -> int32_t& { return v[static_cast<size_t>(r)]; };
    if (slot == 0) {
        slot = makeSlot(n, hash);
        ++keys_;
        at(next_, n) = -1;
        at(prev_, n) = n;
        return;
    }
    const int32_t head = headOf(slot);
    const int32_t tail = at(prev_, head);
    if (n > tail) {  // records mostly come in ascending order
        at(next_, tail) = n;
        at(prev_, n) = tail;
        at(next_, n) = -1;
        at(prev_, head) = n;
    } else if (n < head) {
        at(next_, n) = head;
        at(prev_, n) = tail;
        at(prev_, head) = n;
        slot = makeSlot(n, hash);
    } else {
        int32_t p = head;
        while (at(next_, p) < n) p = at(next_, p);
        const int32_t following = at(next_, p);
        at(next_, n) = following;
        at(prev_, n) = p;
        at(prev_, following) = n;
        at(next_, p) = n;
    }
}

void KeyIndex::remove(const SearchArea& area, int n) {
    if (!built() || n < 0 || static_cast<size_t>(n) >= next_.size() || next_[static_cast<size_t>(n)] == kOut) return;
    const char* key = area.key(n);
    const size_t length = static_cast<size_t>(area.searchLength);
    const size_t s = findSlot(area, key, keyHash(key, length));
    const auto at = [](std::vector<int32_t>& v, int32_t r) -> int32_t& { return v[static_cast<size_t>(r)]; };
    const int32_t head = headOf(slots_[s]);
    if (head < 0) {
        // The stored key was changed behind the index: look-ups read the keys from now on.
        clear();
        return;
    }
    const int32_t following = at(next_, n);
    if (n == head) {
        if (following == -1) {
            eraseSlot(area, s);
            --keys_;
        } else {
            at(prev_, following) = at(prev_, n);
            slots_[s] = (slots_[s] & ~kHeadMask) | static_cast<uint32_t>(following + 1);
        }
    } else {
        const int32_t p = at(prev_, n);
        at(next_, p) = following;
        if (following != -1) at(prev_, following) = p;
        else at(prev_, head) = p;
    }
    at(next_, n) = kOut;
    at(prev_, n) = kOut;
}

int KeyIndex::firstInOrder(const SearchArea& area, const char* key, int first, int usable, bool wraps,
                           const uint8_t* live) const {
    if (!built() || slots_.empty()) return -1;
    const size_t length = static_cast<size_t>(area.searchLength);
    const int32_t head = headOf(slots_[findSlot(area, key, keyHash(key, length))]);
    int wrapped = -1;
    for (int32_t r = head; r >= 0; r = next_[static_cast<size_t>(r)]) {
        if (r >= usable) break;  // the rest come later still
        if (!live[r]) continue;
        if (r >= first) return r;
        if (wrapped < 0) wrapped = r;
    }
    return wraps ? wrapped : -1;
}

size_t KeyIndex::memoryBytes() const {
    return slots_.capacity() * sizeof(Slot) + (next_.capacity() + prev_.capacity()) * sizeof(int32_t);
}
