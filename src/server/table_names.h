#pragma once
// Lookups by name in the tables of logons and roles: names compare whole, without regard to
// the case of ASCII letters; the first match wins.

#include <strings.h>

#include <string>
#include <string_view>
#include <vector>

inline bool sameTableName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The index of the first entry whose name (given by nameOf) equals the text; the number of
// entries when there is none.
template <typename Entry, typename NameOf>
int indexOfName(const std::vector<Entry>& entries, std::string_view text, NameOf nameOf) {
    for (size_t i = 0; i < entries.size(); ++i)
        if (sameTableName(nameOf(entries[i]), text)) return static_cast<int>(i);
    return static_cast<int>(entries.size());
}
