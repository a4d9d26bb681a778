#include "racedb/search_area.h"

#include "core/dates.h"

#include <algorithm>
#include <cstring>

void allocSearchArea(SearchArea& area, int capacity) {
    area.keys.assign(static_cast<size_t>(std::max(capacity, 0)) * static_cast<size_t>(std::max(area.searchLength, 0)) + kKeySlack, 0);
}

void SearchArea::resizeKeys(int records) {
    size_t bytes = static_cast<size_t>(std::max(records, 0)) * static_cast<size_t>(std::max(searchLength, 0));
    size_t kept = keys.size() >= kKeySlack ? keys.size() - kKeySlack : 0;
    keys.resize(std::max(bytes, kept) + kKeySlack, ' ');
    if (bytes > kept) std::fill(keys.begin() + static_cast<std::ptrdiff_t>(kept), keys.begin() + static_cast<std::ptrdiff_t>(bytes), ' ');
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

void upperCaseText(char* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
}

void makeSearchKey(char* key, const SearchArea& area, std::string_view value, bool upperCase) {
    size_t length = static_cast<size_t>(area.searchLength);
    size_t n = std::min(length, value.size());
    std::memcpy(key, value.data(), n);
    std::memset(key + n, ' ', length - n);
    if (upperCase) upperCaseText(key, length);
    if (area.isDate) dateFieldToSortable(key, area.searchLength);
}

bool sameSearchKeys(const SearchArea* list, int a, int b) {
    for (; list; list = list->next)
        if (std::memcmp(list->key(a), list->key(b), static_cast<size_t>(list->searchLength)) != 0) return false;
    return true;
}
