#include "racedb/merge_sort.h"

#include "racedb/search_area.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>

namespace {

// Sorts stably by a three-way compare that is a strict weak ordering.
template <class T, class Compare>
void stableSort(T* array, int n, Compare cmp) {
    if (n < 2) return;
    std::stable_sort(array, array + n, [&](const T& a, const T& b) { return cmp(a, b) < 0; });
}

// The epsilon compare of doubles is no strict weak ordering: "equal" does not carry over
// (a ~ b and b ~ c, yet a < c), and std::stable_sort is undefined without one. This
// bottom-up merge sort gives a defined order for any compare (each merge takes the left
// element on 0) and keeps the input order of values it calls equal.
template <class T, class Compare>
void mergeSort(T* array, int n, Compare cmp) {
    if (n < 2) return;
    std::vector<T> work(static_cast<size_t>(n));
    T* source = array;
    T* target = work.data();
    for (int width = 1; width < n; width *= 2) {
        for (int start = 0; start < n; start += 2 * width) {
            const int leftEnd = std::min(start + width, n), rightEnd = std::min(start + 2 * width, n);
            int l = start, r = leftEnd, out = start;
            while (l < leftEnd && r < rightEnd)
                target[out++] = cmp(source[l], source[r]) <= 0 ? source[l++] : source[r++];
            out = static_cast<int>(std::copy(source + l, source + leftEnd, target + out) - target);
            std::copy(source + r, source + rightEnd, target + out);
        }
        std::swap(source, target);
    }
    if (source != array) std::copy(source, source + n, array);
}

// Collation weights of single-byte text.
struct Weights {
    std::array<uint16_t, 256> primary{};   // 0: ignored until all else is equal
    std::array<uint8_t, 256> secondary{};  // accent
    std::array<uint8_t, 256> tertiary{};   // 1 for capitals
};

Weights buildWeights() {
    Weights w;
    uint16_t next = 1;
    // Blanks and punctuation, in word-sort order.
    const unsigned char symbols[] = " \xA0!\"#$%&()*,./:;?@[\\]^_`{|}~";
    for (const unsigned char* p = symbols; *p; ++p) w.primary[*p] = next++;
    // Other symbols of the code page, in code order.
    auto isLetterOrDigit = [](int c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 0x8A || c == 0x8C ||
               c == 0x8E || c == 0x9A || c == 0x9C || c == 0x9E || c == 0x9F || c == 0xAA || c == 0xB2 || c == 0xB3 ||
               c == 0xB9 || c == 0xBA || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
    };
    for (int c = 0x80; c < 256; ++c)
        if (!isLetterOrDigit(c) && c != 0xA0 && c != 0xAD && w.primary[c] == 0) w.primary[c] = next++;
    for (const char* p = "+<=>"; *p; ++p) w.primary[static_cast<unsigned char>(*p)] = next++;
    for (int d = 0; d < 10; ++d) w.primary['0' + d] = next++;
    w.primary[0xB9] = w.primary['1'];
    w.primary[0xB2] = w.primary['2'];
    w.primary[0xB3] = w.primary['3'];
    w.secondary[0xB9] = w.secondary[0xB2] = w.secondary[0xB3] = 1;
    uint16_t letterBase = next;
    for (int c = 0; c < 26; ++c) {
        w.primary['a' + c] = w.primary['A' + c] = static_cast<uint16_t>(letterBase + c);
        w.tertiary['A' + c] = 1;
    }
    // Accented letters of the code page: base letter, accent class, case.
    struct Accented {
        const char* bytes;
        char base;
        uint8_t accent;
    };
    const Accented accented[] = {
        {"\xE1\xC1", 'a', 1}, {"\xE0\xC0", 'a', 2}, {"\xE2\xC2", 'a', 3}, {"\xE4\xC4", 'a', 4}, {"\xE3\xC3", 'a', 5},
        {"\xE5\xC5", 'a', 6}, {"\xE6\xC6", 'a', 7}, {"\xAA\xAA", 'a', 8}, {"\xE7\xC7", 'c', 1}, {"\xF0\xD0", 'd', 1},
        {"\xE9\xC9", 'e', 1}, {"\xE8\xC8", 'e', 2}, {"\xEA\xCA", 'e', 3}, {"\xEB\xCB", 'e', 4}, {"\xED\xCD", 'i', 1},
        {"\xEC\xCC", 'i', 2}, {"\xEE\xCE", 'i', 3}, {"\xEF\xCF", 'i', 4}, {"\xF1\xD1", 'n', 1}, {"\xF3\xD3", 'o', 1},
        {"\xF2\xD2", 'o', 2}, {"\xF4\xD4", 'o', 3}, {"\xF6\xD6", 'o', 4}, {"\xF5\xD5", 'o', 5}, {"\xF8\xD8", 'o', 6},
        {"\x9C\x8C", 'o', 7}, {"\xBA\xBA", 'o', 8}, {"\x9A\x8A", 's', 1}, {"\xDF\xDF", 's', 2}, {"\xFE\xDE", 't', 1},
        {"\xFA\xDA", 'u', 1}, {"\xF9\xD9", 'u', 2}, {"\xFB\xDB", 'u', 3}, {"\xFC\xDC", 'u', 4}, {"\xFD\xDD", 'y', 1},
        {"\xFF\x9F", 'y', 2}, {"\x9E\x8E", 'z', 1},
    };
    for (const Accented& a : accented) {
        auto lower = static_cast<unsigned char>(a.bytes[0]);
        auto upper = static_cast<unsigned char>(a.bytes[1]);
        w.primary[lower] = w.primary[upper] = w.primary[static_cast<unsigned char>(a.base)];
        w.secondary[lower] = w.secondary[upper] = a.accent;
        if (upper != lower) w.tertiary[upper] = 1;
    }
    return w;
}

const Weights& weights() {
    static const Weights w = buildWeights();
    return w;
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Compares one level of weights over the characters that are not ignored.
template <class Table>
int compareLevel(const Table& table, const std::array<uint16_t, 256>& primary, const unsigned char* a, size_t la,
                 const unsigned char* b, size_t lb) {
    size_t i = 0, j = 0;
    for (;;) {
        while (i < la && primary[a[i]] == 0) ++i;
        while (j < lb && primary[b[j]] == 0) ++j;
        if (i == la || j == lb) return (i == la ? 0 : 1) - (j == lb ? 0 : 1);
        if (table[a[i]] != table[b[j]]) return table[a[i]] < table[b[j]] ? -1 : 1;
        ++i;
        ++j;
    }
}

const char* areaKey(const SearchArea* area, int record) { return area->key(record); }

int keysMissingLast(const char* a, const char* b, int length, bool descending) {
    bool blankA = isBlankKey(a, length), blankB = isBlankKey(b, length);
    if (blankA || blankB) return blankA == blankB ? 0 : (blankA ? 1 : -1);
    int r = compareKeyTexts(a, b, length);
    return descending ? -r : r;
}

int compareIntValues(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

int compareSortKeys(const SortKey* keys, int a, int b, const int* tieKeys, bool descending, bool allBlanksLast) {
    for (const SortKey* k = keys; k; k = k->next) {
        const char* ka = k->key(a);
        const char* kb = k->key(b);
        int r;
        if (allBlanksLast) {
            r = keysMissingLast(ka, kb, k->searchLength, k->descending);
        } else {
            if (k->blanksLast) r = keysMissingLast(ka, kb, k->searchLength, false);
            else r = compareKeyTexts(ka, kb, k->searchLength);
            if (k->descending) r = -r;
        }
        if (r != 0) return r;
    }
    if (tieKeys) {
        int r = compareIntValues(tieKeys[a], tieKeys[b]);
        return descending ? -r : r;
    }
    return 0;
}

// Blanks, digits and capitals collate in the order of their bytes (blank before digits before
// letters, one case, no accents and nothing ignored).
const std::array<bool, 256>& plainCharacters() {
    static const std::array<bool, 256> plain = [] {
        std::array<bool, 256> table{};
        table[' '] = true;
        for (int c = '0'; c <= '9'; ++c) table[static_cast<size_t>(c)] = true;
        for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<size_t>(c)] = true;
        return table;
    }();
    return plain;
}

// A key of up to kMaxCodedKeyLength plain characters is coded in 6 bits a character (the byte
// less 0x20), the first character highest, above a position of kPositionBits: the codes order
// as the keys collate, and as their positions among equal keys.
constexpr int kMaxCodedKeyLength = 6;
constexpr int kPositionBits = 64 - 6 * kMaxCodedKeyLength;

// Sorts items by their bits from kPositionBits on, keeping the order of equal ones: a counting
// sort on 12 bits at a time, lowest first, skipping digits that all items share.
void radixSortCodes(std::vector<uint64_t>& items, int codeBits) {
    constexpr int kDigitBits = 12;
    constexpr size_t kBuckets = size_t{1} << kDigitBits;
    const int digits = (codeBits + kDigitBits - 1) / kDigitBits;
    std::vector<uint32_t> counts(static_cast<size_t>(digits) * kBuckets, 0);
    auto digitOf = [](uint64_t item, int d) {
        return static_cast<size_t>(item >> (kPositionBits + d * kDigitBits)) & (kBuckets - 1);
    };
    for (uint64_t item : items)
        for (int d = 0; d < digits; ++d) ++counts[static_cast<size_t>(d) * kBuckets + digitOf(item, d)];
    std::vector<uint64_t> sorted(items.size());
    for (int d = 0; d < digits; ++d) {
        uint32_t* count = counts.data() + static_cast<size_t>(d) * kBuckets;
        if (*std::max_element(count, count + kBuckets) == items.size()) continue;
        uint32_t next = 0;
        for (size_t b = 0; b < kBuckets; ++b) {
            uint32_t c = count[b];
            count[b] = next;
            next += c;
        }
        for (uint64_t item : items) sorted[count[digitOf(item, d)]++] = item;
        items.swap(sorted);
    }
}

// sortByKeyText for keys of at most kMaxCodedKeyLength plain characters; false, with nothing
// sorted, when a key holds another character or there are too many keys.
bool sortByCodedKeys(const SearchArea* area, int* index, int n, bool descending) {
    const int length = area->searchLength;
    if (length > kMaxCodedKeyLength || n >= (1 << kPositionBits)) return false;
    const std::array<bool, 256>& plain = plainCharacters();
    const int codeBits = 6 * length;
    const uint64_t highest = (uint64_t{1} << codeBits) - 1;
    std::vector<uint64_t> items(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const auto* key = reinterpret_cast<const unsigned char*>(area->key(index[i]));
        uint64_t code = 0;
        bool allPlain = true;
        for (int j = 0; j < length; ++j) {
            allPlain &= plain[key[j]];
            code |= uint64_t{static_cast<unsigned>(key[j] - 0x20) & 0x3Fu} << (6 * (length - 1 - j));
        }
        if (!allPlain) return false;
        if (descending) code = highest - code;
        items[static_cast<size_t>(i)] = code << kPositionBits | static_cast<uint64_t>(i);
    }
    radixSortCodes(items, codeBits);
    const uint64_t positionMask = (uint64_t{1} << kPositionBits) - 1;
    std::vector<int> sorted(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) sorted[static_cast<size_t>(i)] = index[items[static_cast<size_t>(i)] & positionMask];
    std::copy(sorted.begin(), sorted.end(), index);
    return true;
}

}  // namespace

const char* SortKey::key(int record) const {
    return area ? area->key(record) : keys + static_cast<size_t>(record) * static_cast<size_t>(searchLength);
}

int compareKeyTexts(const char* a, const char* b, int length) {
    size_t la = strnlen(a, static_cast<size_t>(std::max(length, 0)));
    size_t lb = strnlen(b, static_cast<size_t>(std::max(length, 0)));
    if (la == lb && std::memcmp(a, b, la) == 0) return 0;
    const auto* ua = reinterpret_cast<const unsigned char*>(a);
    const auto* ub = reinterpret_cast<const unsigned char*>(b);
    const Weights& w = weights();
    if (int r = compareLevel(w.primary, w.primary, ua, la, ub, lb)) return r;
    if (int r = compareLevel(w.secondary, w.primary, ua, la, ub, lb)) return r;
    if (int r = compareLevel(w.tertiary, w.primary, ua, la, ub, lb)) return r;
    // Equal but for ignored characters: fewer of them first, then the bytes.
    auto ignored = [&](const unsigned char* t, size_t n) {
        return std::count_if(t, t + n, [&](unsigned char c) { return w.primary[c] == 0; });
    };
    if (auto ia = ignored(ua, la), ib = ignored(ub, lb); ia != ib) return ia < ib ? -1 : 1;
    int r = std::memcmp(a, b, std::min(la, lb));
    return r != 0 ? sign(r) : sign(static_cast<int>(la) - static_cast<int>(lb));
}

namespace {

// 0x80 in each byte of the word that is a plain character: a blank, a digit or a capital.
inline uint64_t plainBytes(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHigh = kOnes * 0x80;
    const uint64_t low = word & kOnes * 0x7F;
    // 0x80 in the bytes from `first` to `last` (of those below 0x80): the first sum passes 0x7F
    // from `first` on, the second from past `last` on, and neither carries into the next byte.
    auto within = [low](uint64_t first, uint64_t last) {
        return (low + kOnes * (0x80 - first)) & ~(low + kOnes * (0x7F - last)) & kHigh;
    };
    return (within(' ', ' ') | within('0', '9') | within('A', 'Z')) & ~word;
}

// True when the keys of the index are plain characters (which collate in the order of their
// bytes) and already in ascending order: records kept in bib order, as most races keep them.
// Reads the keys up to the first one out of order.
bool plainKeysInOrder(const SearchArea* area, const int* index, int n) {
    const int length = area->searchLength;
    if constexpr (std::endian::native == std::endian::little) {
        if (length <= 8) {
            // A key in one word: its bytes tested at once, and the word byte-swapped orders as
            // the key's bytes do. The cleared bytes past the length count as plain.
            constexpr uint64_t kHigh = 0x8080808080808080ULL;
            const uint64_t past = kHigh & ~keyBytesWord("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", length);
            uint64_t previous = 0;
            for (int i = 0; i < n; ++i) {
                const uint64_t bytes = keyBytesWord(area->key(index[i]), length);
                if ((plainBytes(bytes) | past) != kHigh) return false;
                const uint64_t ordered = __builtin_bswap64(bytes);
                if (ordered < previous) return false;
                previous = ordered;
            }
            return true;
        }
    }
    const size_t bytes = static_cast<size_t>(length);
    const std::array<bool, 256>& plain = plainCharacters();
    const unsigned char* previous = nullptr;
    for (int i = 0; i < n; ++i) {
        const auto* key = reinterpret_cast<const unsigned char*>(area->key(index[i]));
        for (size_t j = 0; j < bytes; ++j)
            if (!plain[key[j]]) return false;
        if (previous && std::memcmp(previous, key, bytes) > 0) return false;
        previous = key;
    }
    return true;
}

}  // namespace

void sortByKeyText(const SearchArea* area, int* index, int n, bool descending) {
    int length = area->searchLength;
    if (n > 1 && length > 0 && !descending && plainKeysInOrder(area, index, n)) return;
    if (n > 1 && length > 0 && sortByCodedKeys(area, index, n, descending)) return;
    stableSort(index, n, [&](int a, int b) {
        int r = compareKeyTexts(areaKey(area, a), areaKey(area, b), length);
        return descending ? -r : r;
    });
}

void sortByTextBlanksLast(const SearchArea* area, int* index, int n, bool descending) {
    int length = area->searchLength;
    stableSort(index, n,
               [&](int a, int b) { return keysMissingLast(areaKey(area, a), areaKey(area, b), length, descending); });
}

void sortByKeys(const SortKey* keys, int* index, int n, const int* tieKeys, bool descending) {
    if (!keys) {
        if (tieKeys) sortByIntKeys(tieKeys, index, n, descending);
        return;
    }
    if (keys->next || tieKeys) {
        stableSort(index, n, [&](int a, int b) { return compareSortKeys(keys, a, b, tieKeys, descending, false); });
        return;
    }
    const SortKey* k = keys;
    if (k->blanksLast)
        stableSort(index, n,
                   [&](int a, int b) { return keysMissingLast(k->key(a), k->key(b), k->searchLength, false); });
    else
        stableSort(index, n, [&](int a, int b) {
            int r = compareKeyTexts(k->key(a), k->key(b), k->searchLength);
            return k->descending ? -r : r;
        });
}

void sortByKeysBlanksLast(const SortKey* keys, int* index, int n, const int* tieKeys, bool descending) {
    stableSort(index, n, [&](int a, int b) { return compareSortKeys(keys, a, b, tieKeys, descending, true); });
}

void sortByIntKeys(const int* keys, int* index, int n, bool descending) {
    stableSort(index, n, [&](int a, int b) {
        int r = compareIntValues(keys[a], keys[b]);
        return descending ? -r : r;
    });
}

void sortByDoubleKeys(const double* keys, int* index, int n) {
    stableSort(index, n, [&](int a, int b) { return keys[a] < keys[b] ? -1 : (keys[a] > keys[b] ? 1 : 0); });
}

void sortInts(int* array, int n, bool descending) {
    stableSort(array, n, [&](int a, int b) {
        int r = compareIntValues(a, b);
        return descending ? -r : r;
    });
}

void sortDoubles(double* array, int n, bool descending) {
    mergeSort(array, n, [&](double a, double b) {
        double d = a - b;
        int r = (d < DBL_EPSILON && d > -DBL_EPSILON) ? 0 : (a < b ? -1 : 1);
        return descending ? -r : r;
    });
}
