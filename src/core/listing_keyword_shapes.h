#pragma once
// What loading a listing needs to know of a keyword: whether it takes a value and whether
// its values are secrets. The listing part's keyword table answers; until it is installed
// no keyword takes a value and every one is secret.

#include "core/installed.h"

#include <string_view>

class ListingKeywordShapes {
public:
    virtual ~ListingKeywordShapes() = default;
    // The keyword (trailing blanks cut) is followed by a value from column 21.
    virtual bool takesValue(std::string_view) const { return false; }
    // Its values and the answers to its questions are never logged.
    virtual bool isSecret(std::string_view) const { return true; }
};

Installed<ListingKeywordShapes>& listingKeywordShapesSlot();
inline const ListingKeywordShapes& listingKeywordShapes() { return listingKeywordShapesSlot().get(); }
