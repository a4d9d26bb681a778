#include "listing/listing_def.h"

#include "racedb/field_def.h"

ListingDef::ListingDef() {
    auto blank = std::make_unique<ListingField>();
    blank->trailingText.clear();
    fields.push_back(std::move(blank));
}

ListingDef::~ListingDef() {
    if (cloneForm) freeFieldDefs(cloneForm);
}
