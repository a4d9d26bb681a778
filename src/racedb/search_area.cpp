#include "racedb/search_area.h"

#include "core/dates.h"
#include "racedb/database_state.h"
#include "racedb/field_def.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

SearchArea* newSearchArea(const FieldDef& field, int offset) {
    auto* area = new SearchArea;
    area->offset = offset;
    area->searchLength = field.searchLength;
    area->entryNumber = field.entryNumber;
    area->kind = field.kind;
    area->isDate = field.isDate;
    area->typeAhead = field.typeAhead;
    return area;
}

KeyStore& KeyStore::operator=(const KeyStore& other) {
    if (this == &other) return *this;
    resizeUncleared(other.size_);
    if (other.size_) std::memcpy(bytes_.get(), other.bytes_.get(), other.size_);
    return *this;
}

void KeyStore::resizeLeavingNew(size_t size, char fill, bool filled) {
    if (size > capacity_) {
        std::unique_ptr<char[]> grown(new char[size]);
        if (size_) std::memcpy(grown.get(), bytes_.get(), size_);
        bytes_ = std::move(grown);
        capacity_ = size;
    }
    if (filled && size > size_) std::memset(bytes_.get() + size_, fill, size - size_);
    size_ = size;
}

void allocSearchArea(SearchArea& area, int capacity, int filledAtOnce) {
    const size_t length = static_cast<size_t>(std::max(area.searchLength, 0));
    const size_t bytes = static_cast<size_t>(std::max(capacity, 0)) * length + kKeySlack;
    const size_t kept =
        std::min(static_cast<size_t>(std::clamp(filledAtOnce, 0, std::max(capacity, 0))) * length, bytes);
    area.keys.resizeUncleared(bytes);
    std::memset(area.keys.data() + kept, 0, bytes - kept);
    area.index.clear();
    area.highestNumber.reset();
}

void SearchArea::resizeKeys(int records) {
    size_t bytes = static_cast<size_t>(std::max(records, 0)) * static_cast<size_t>(std::max(searchLength, 0));
    size_t kept = keys.size() >= kKeySlack ? keys.size() - kKeySlack : 0;
    keys.resize(std::max(bytes, kept) + kKeySlack, ' ');
    if (bytes > kept) std::memset(keys.data() + kept, ' ', bytes - kept);
    index.grow(capacity());
}

void SearchArea::keysReloaded() {
    index.buildOnFirstLookUp();
    highestNumber.reset();
}

void freeSearchAreas(SearchArea*& list) {
    while (list) {
        SearchArea* next = list->next;
        delete list;
        list = next;
    }
}

SearchArea* findSearchArea(SearchArea* list, int entryNumber) {
    for (; list; list = list->next)
        if (list->entryNumber == entryNumber) return list;
    return nullptr;
}

char* searchAreaText(SearchArea* area, int record) { return area->key(record); }

namespace {

// Copies a short text: words of 8 bytes, the last one overlapping.
inline void copyShort(char* to, const char* from, size_t n) {
    if (n < 8) {
        for (size_t i = 0; i < n; ++i) to[i] = from[i];
        return;
    }
    size_t i = 0;
    for (; i + 8 < n; i += 8) std::memcpy(to + i, from + i, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
}

// Upper-cases eight characters at once: a byte below 0x80 from 'a' to 'z' loses its 0x20 bit.
inline uint64_t upperCaseWord(uint64_t word) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    uint64_t low = word & kLow7;
    uint64_t atLeastA = low + 0x1F1F1F1F1F1F1F1FULL;  // high bit set from 'a' (0x61) on
    uint64_t aboveZ = low + 0x0505050505050505ULL;    // high bit set from '{' (0x7B) on
    uint64_t lower = atLeastA & ~aboveZ & ~word & kHigh;
    return word ^ (lower >> 2);
}

inline char upperCaseChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

#if defined(__SSE2__)
// Upper-cases sixteen characters at once, as upperCaseWord does eight: compared as signed
// bytes, those from 0x80 on lie below 'a'.
inline __m128i upperCaseBlock(__m128i block) {
    const __m128i lower =
        _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(block, _mm_set1_epi8('z' + 1)));
    return _mm_xor_si128(block, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
}
#endif

// copyShort, upper-casing as it copies; overlapping pieces are written twice alike.
inline void copyUpperCased(char* to, const char* from, size_t n) {
#if defined(__SSE2__)
    if (n >= 16) {
        auto copyBlock = [&](size_t at) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), upperCaseBlock(block));
        };
        for (size_t i = 0; i + 16 < n; i += 16) copyBlock(i);
        copyBlock(n - 16);
        return;
    }
#endif
    if (n >= 8) {
        uint64_t word;
        for (size_t i = 0; i + 8 < n; i += 8) {
            std::memcpy(&word, from + i, 8);
            word = upperCaseWord(word);
            std::memcpy(to + i, &word, 8);
        }
        std::memcpy(&word, from + n - 8, 8);
        word = upperCaseWord(word);
        std::memcpy(to + n - 8, &word, 8);
    } else if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        uint64_t word = upperCaseWord(head | uint64_t{tail} << 32);
        head = static_cast<uint32_t>(word);
        tail = static_cast<uint32_t>(word >> 32);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else {
        for (size_t i = 0; i < n; ++i) to[i] = upperCaseChar(from[i]);
    }
}

}  // namespace

void upperCaseText(char* text, size_t length) {
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        word = upperCaseWord(word);
        std::memcpy(text + i, &word, 8);
    }
    for (; i < length; ++i) text[i] = upperCaseChar(text[i]);
}

namespace {

// The steps after copying that make field text a key, over `count` keys in a row.
void finishKeys(const SearchArea& area, char* keys, int count, bool upperCase) {
    const size_t length = static_cast<size_t>(area.searchLength);
    if (upperCase) upperCaseText(keys, length * static_cast<size_t>(count));
    if (area.isDate)
        for (int i = 0; i < count; ++i) dateFieldToSortable(keys + static_cast<size_t>(i) * length, area.searchLength);
}

}  // namespace

void makeSearchKey(char* key, const SearchArea& area, std::string_view value, bool upperCase) {
    size_t length = static_cast<size_t>(area.searchLength);
    size_t n = std::min(length, value.size());
    copyShort(key, value.data(), n);
    if (n < length) std::memset(key + n, ' ', length - n);
    finishKeys(area, key, 1, upperCase);
}

void writeSearchKey(DatabaseState& db, SearchArea& area, int n, std::string_view value) {
    const size_t length = static_cast<size_t>(std::max(area.searchLength, 0));
    char small[64];
    std::string large;
    char* made = small;
    if (length > sizeof small) {
        large.resize(length);
        made = large.data();
    }
    makeSearchKey(made, area, value, db.upperCaseKeys);
    char* key = area.key(n);
    if (std::memcmp(key, made, length) == 0) return;
    area.index.remove(area, n);
    std::memcpy(key, made, length);
    area.index.insert(area, n);
    area.highestNumber.keyWritten(
        area, n, n >= 0 && static_cast<size_t>(n) < db.inUse.size() && db.inUse[static_cast<size_t>(n)]);
}

void makeSearchKeys(SearchArea& area, int first, const char* images, int count, size_t stride, bool upperCase) {
    const size_t length = static_cast<size_t>(area.searchLength);
    // Keys written while the index is built leave it and come back under their new text.
    if (area.index.built())
        for (int i = 0; i < count; ++i) area.index.remove(area, first + i);
    char* key = area.key(first);
    const char* field = images + area.offset;
    // Upper-cased while each key is at hand, not in a second pass over the whole store.
    if (upperCase)
        for (int i = 0; i < count; ++i, key += length, field += stride) copyUpperCased(key, field, length);
    else
        for (int i = 0; i < count; ++i, key += length, field += stride) copyShort(key, field, length);
    finishKeys(area, area.key(first), count, false);
    if (area.index.built())
        for (int i = 0; i < count; ++i) area.index.insert(area, first + i);
    area.highestNumber.reset();
}

bool sameSearchKeys(const SearchArea* list, int a, int b) {
    for (; list; list = list->next)
        if (std::memcmp(list->key(a), list->key(b), static_cast<size_t>(list->searchLength)) != 0) return false;
    return true;
}
