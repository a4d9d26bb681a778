#include "timing/runner_keys.h"

#include "core/settings.h"
#include "racedb/database_state.h"
#include "racedb/record_search.h"
#include "racedb/search_area.h"

void forEachChipArea(bool withBibArea, const std::function<bool(SearchArea&)>& visit) {
    const int areas = Settings.chipFields;
    SearchArea* area = dbState().searchAreas;
    for (int i = 0; area && i < areas; ++i, area = area->next) {
        if (i == 0 && !withBibArea) continue;
        if (visit(*area)) return;
    }
}

SearchArea* bibArea() { return dbState().searchAreas; }

int searchArea(SearchArea& area, const std::string& key, bool wrap) {
    const int count = dbState().n_records;
    return srch(&area, key.c_str(), area.searchLength, count, 0, wrap);
}

std::string rightJustified(const std::string& text, const SearchArea& area) {
    const size_t length = static_cast<size_t>(std::max(area.searchLength, 0));
    std::string key = text.substr(0, length);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    return std::string(length - key.size(), ' ') + key;
}

std::string bibKey(const std::string& bib, int keyLength, bool allZeros) {
    if (keyLength <= 0) return {};
    const size_t length = static_cast<size_t>(keyLength);
    std::string key =
        bib.size() < length ? std::string(length - bib.size(), '0') + bib : bib.substr(bib.size() - length);
    const size_t limit = allZeros ? length : length - 1;
    for (size_t i = 0; i < limit && key[i] == '0'; ++i) key[i] = ' ';
    return key;
}

std::string recordBibKey(int record) {
    SearchArea* area = bibArea();
    if (!area || record < 0) return {};
    DatabaseState::ReadLock lock = dbState().readLock();
    if (record >= area->capacity()) return {};
    return std::string(area->key(record), static_cast<size_t>(area->searchLength));
}
