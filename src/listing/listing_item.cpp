#include "listing/listing_item.h"

#include <cctype>
#include <strings.h>
#include <vector>

namespace {

// The '.'-separated parts of a name; empty parts are skipped.
std::vector<std::string> splitAtDots(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t dot = name.find('.', start);
        if (dot == std::string::npos) dot = name.size();
        if (dot > start) parts.push_back(name.substr(start, dot - start));
        start = dot + 1;
    }
    return parts;
}

// The first character of a part as a colour letter; 'L' is the start of the extension "lst".
char colorOf(const std::string& part) {
    char c = part[0];
    return (c == 'L' || c == 'l') ? ' ' : c;
}

}  // namespace

ListingItem::ListingItem(std::string fileName) : fileName_(std::move(fileName)) {
    std::vector<std::string> parts = splitAtDots(fileName_);
    if (parts.empty()) return;
    name_ = parts[0];
    if (parts.size() < 2) return;
    if (std::isdigit(static_cast<unsigned char>(parts[1][0]))) {
        sortDigit_ = parts[1][0];
        if (parts.size() > 2) color_ = colorOf(parts[2]);
    } else {
        color_ = colorOf(parts[1]);
    }
}

int ListingItem::compare(const ListingItem& other) const {
    if (sortDigit_ == other.sortDigit_) return ::strcasecmp(name_.c_str(), other.name_.c_str());
    if (sortDigit_ == ' ') return 1;
    if (other.sortDigit_ == ' ') return -1;
    return sortDigit_ < other.sortDigit_ ? -1 : 1;
}
