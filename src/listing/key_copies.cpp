
#include "listing/key_copies.h"
#include "racedb/record_store.h"
#include "racedb/search_area.h"

KeyCopies::KeyCopies() = default;
KeyCopies::~KeyCopies() = default;

SearchArea* KeyCopies::of(const SearchArea* area) {
    if (!area) return nullptr;
    for (const auto& [number, copy] : copies_) {
        if (number == area->entryNumber) return copy.get();
    }
    auto copy = std::make_unique<SearchArea>();
    if (recordStore().copyKeys(area->entryNumber, *copy) != RecordStatus::Ok) {
        copy = std::make_unique<SearchArea>();
        copy->searchLength = area->searchLength;
        copy->entryNumber = area->entryNumber;
    }
    copies_.emplace_back(area->entryNumber, std::move(copy));
    return copies_.back().second.get();
}
