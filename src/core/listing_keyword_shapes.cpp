/*
 * Holds the one shared slot for keyword shapes, constructed at first use.
 */
#include "core/listing_keyword_shapes.h"

Installed<ListingKeywordShapes>& listingKeywordShapesSlot() {
    static Installed<ListingKeywordShapes> slot;
    return slot;
}
