/*
 * Turns the names of listing files into items and writes changes to an item back as a rename on
 * disk. The constructor cuts a name at its dots into display name, sort digit and colour letter;
 * the setters change one of these and call renameFile, which builds the whole name anew from all
 * three. fileName_ ties an item to its file, as it is the source of the next rename.
 * listListingFiles makes the items of a folder unsorted, and compare supplies their order.
 */
#include "listing/listing_item.h"

#include "core/message_boxes.h"
#include "core/race_paths.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <strings.h>
#include <vector>

namespace {

// The '.'-separated parts of a name; empty parts are skipped.
std::vector<std::string> splitAtDots(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t dot = name.find('.', start);
        // The last part ends with the name; start then becomes size() + 1, which ends the loop.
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
    // A name of nothing but dots has no parts. Since empty parts are dropped, the first character
    // of a part can be read below without a test.
    if (parts.empty()) return;
    name_ = parts[0];
    if (parts.size() < 2) return;
    // With a sort digit the colour is looked for one part later. In "Overall.lst" and
    // "Overall.3.lst" the part looked at is "lst", which colorOf reads as no colour.
    if (std::isdigit(static_cast<unsigned char>(parts[1][0]))) {
        sortDigit_ = parts[1][0];
        if (parts.size() > 2) color_ = colorOf(parts[2]);
    } else {
        color_ = colorOf(parts[1]);
    }
}

int ListingItem::compare(const ListingItem& other) const {
    if (sortDigit_ == other.sortDigit_) return ::strcasecmp(name_.c_str(), other.name_.c_str());
    // As a character, ' ' is less than '0', so without these two tests the items that have no
    // digit would come first.
    if (sortDigit_ == ' ') return 1;
    if (other.sortDigit_ == ' ') return -1;
    return sortDigit_ < other.sortDigit_ ? -1 : 1;
}

bool ListingItem::setName(const std::string& name) {
    name_ = name;
    return renameFile();
}

bool ListingItem::setColor(char letter) {
    color_ = letter;
    return renameFile();
}

bool ListingItem::setSortDigit(char digit) {
    sortDigit_ = digit;
    return renameFile();
}

bool ListingItem::renameFile() {
    if (name_.size() > 120) {
        warningBox("Problem renaming file: New file name is too long.");
        return true;
    }
    // A blank colour and B look the same in a list, since listingColours gives both its default.
    if (color_ == ' ') color_ = 'B';
    color_ = static_cast<char>(std::toupper(static_cast<unsigned char>(color_)));
    std::string newName = name_ + ".";
    // Name Overall, digit '3' and letter 'r' give Overall.3.R.lst; with digit '0' or ' ' it is
    // Overall.R.lst.
    if (sortDigit_ != '0' && sortDigit_ != ' ') newName += std::string(1, sortDigit_) + ".";
    newName += std::string(1, color_) + ".lst";
    bool renamed = false;
    if (newName != fileName_) {
        std::error_code error;
        // The folder and the name are joined as they are, so raceFolder has to end in a separator.
        std::filesystem::rename(raceFolder + fileName_, raceFolder + newName, error);
        if (error) warningBox("Problem renaming file: %s to %s", fileName_.c_str(), newName.c_str());
        else renamed = true;
    }
    fileName_ = newName;
    return renamed;
}

ListingColours listingColours(char letter) {
    switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'R': return {{255, 0, 0}, {255, 255, 255}};
    case 'G': return {{0, 255, 0}, {0, 0, 0}};
    case 'F': return {{255, 0, 255}, {0, 0, 0}};
    case 'T': return {{0, 255, 255}, {0, 0, 0}};
    case 'O': return {{255, 128, 51}, {0, 0, 0}};
    case 'Q': return {{0, 102, 51}, {255, 255, 255}};
    case 'S': return {{2, 3, 125}, {255, 255, 255}};
    case 'P': return {{102, 51, 0}, {255, 255, 255}};
    case 'M': return {{0, 0, 0}, {255, 255, 255}};
    case 'X': return {{192, 192, 192}, {128, 128, 128}};
    default: return {{0, 0, 255}, {255, 255, 255}};
    }
}

std::vector<ListingItem> listListingFiles(const std::string& folder) {
    std::vector<ListingItem> items;
    std::error_code error;
    // With the error argument, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
        if (!entry.is_regular_file(error)) continue;
        std::string name = entry.path().filename().string();
        std::string lower;
        for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find(".lst") != std::string::npos) items.emplace_back(name);
    }
    return items;
}
