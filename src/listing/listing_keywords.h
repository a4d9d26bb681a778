#pragma once
// The vocabulary of listing headers: one entry per keyword, numbered by its position. The
// header interpreter dispatches on the number; the listing editor completes from the names.

#include <string_view>

struct ListingKeyword {
    constexpr ListingKeyword(const char* name, unsigned char takesValue) : name(name), takesValue(takesValue) {}

    // Upper case, at most 19 characters; the full-stop keywords are lower case; the last
    // entry is empty.
    const char* name;
    // 1: the keyword is followed by a value from column 21 (how the editor lays it out).
    unsigned char takesValue;
};

inline constexpr int listingKeywordCount = 334;
extern const ListingKeyword listingKeywords[listingKeywordCount];

// The number of the first entry whose name equals the keyword without regard to case, or
// -1 when none does. The caller cuts trailing blanks first. An empty keyword matches
// nothing, so the empty last entry is never found.
int findListingKeyword(std::string_view keyword);

// True for the keywords whose values are secrets (passwords, keys): their values and the
// answers to their questions are never logged.
bool isSecretListingKeyword(std::string_view keyword);
