/*
 * Keeps the list of listing files with a cursor and highlights, and carries out the user's
 * commands on them. reload fills and sorts the list, from the source's functions when they are set
 * and otherwise from the race folder, and brings the cursor back into range; the other methods
 * work on that list by index. Colour, digit and name changes go through the items and leave the
 * order alone, and a deletion leaves its item in the list, so a reload must follow for the list to
 * match the files. The cursor position outlives the model in a variable of this file.
 */
#include "listing/listing_window_model.h"

#include "core/app_globals.h"
#include "core/race_paths.h"
#include "listing/listing_comment.h"
#include "listing/listing_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Shared by all models: the one destroyed last sets it. It may lie beyond the next model's list
// until reload clamps it.
int savedCursor = 0;

// The role names of a QVRoles.xml of the race folder or the program's folder.
std::vector<std::string> rolesOfFile() {
    std::vector<std::string> names;
    // The race folder comes first, and the first file that opens decides. If it names no role the
    // result is empty; "Default" is used only when neither file opens.
    for (const std::string& folder : {raceFolder, homePath}) {
        std::ifstream in(folder + "QVRoles.xml");
        if (!in) continue;
        std::string line;
        while (std::getline(in, line)) {
            // Takes the first quoted text after the tag, one role per line: <role name="Timer">
            // gives Timer. Empty quotes are passed over.
            size_t tag = line.find("<role ");
            size_t open = tag == std::string::npos ? tag : line.find('"', tag);
            size_t close = open == std::string::npos ? open : line.find('"', open + 1);
            if (close != std::string::npos && close > open + 1)
                names.push_back(line.substr(open + 1, close - open - 1));
        }
        return names;
    }
    return {"Default"};
}

}  // namespace

std::function<std::vector<std::string>()>& ListingWindowModel::roleNames() {
    // Handed out by reference so that a caller can put another function in its place.
    static std::function<std::vector<std::string>()> names = rolesOfFile;
    return names;
}

ListingWindowModel::ListingWindowModel() : cursor_(savedCursor) {}

ListingWindowModel::~ListingWindowModel() { savedCursor = cursor_; }

void ListingWindowModel::reload(bool keepSelection) {
    // Remembered by file name, because the items are built anew and their positions may change.
    std::vector<std::string> selected;
    if (keepSelection) {
        for (const ListingItem& item : items_) {
            if (item.isHighlighted()) selected.push_back(item.getFileName());
        }
    }
    if (source_.names) {
        // Without an answer the list shown stays.
        if (std::optional<std::vector<std::string>> names = source_.names()) {
            items_.clear();
            for (const std::string& name : *names) items_.emplace_back(name);
        }
    } else {
        items_ = listListingFiles(raceFolder);
    }
    for (ListingItem& item : items_) {
        if (std::find(selected.begin(), selected.end(), item.getFileName()) != selected.end())
            item.setHighlighted(true);
    }
    // Sorted after the highlights are set, so they travel with their items. The cursor is a mere
    // position and may now stand on another file.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const ListingItem& a, const ListingItem& b) { return a.compare(b) < 0; });
    const int count = static_cast<int>(items_.size());
    // With 5 items a cursor at 7 moves to 4; with none it becomes 0.
    if (cursor_ >= count) cursor_ = std::max(count - 1, 0);
    if (cursor_ < 0) cursor_ = 0;
    if (count) items_[static_cast<size_t>(cursor_)].setHighlighted(true);
}

std::string ListingWindowModel::comment(const std::string& fileName) const {
    return source_.comment ? source_.comment(fileName) : getListingComment(fileName);
}

const ListingItem* ListingWindowModel::current() const {
    return cursor_ >= 0 && cursor_ < static_cast<int>(items_.size()) ? &items_[static_cast<size_t>(cursor_)] : nullptr;
}

// For 25 items, a longest name of 12, 10 rows and a width of 40, a cell takes 14 characters; 3
// columns are needed and 2 fit. The scroll bar then takes a row, and with 9 rows the need is
// computed again: 24 / 9 + 1 = 3.
ListingWindowModel::Grid ListingWindowModel::grid(int rows, int width) const {
    Grid g;
    size_t longest = 0;
    for (const ListingItem& item : items_) longest = std::max(longest, item.getName().size());
    g.cellWidth = static_cast<int>(std::max<size_t>(longest, 9)) + 2;
    g.rowsPerColumn = std::max(rows, 1);
    const int count = static_cast<int>(items_.size());
    g.columnsNeeded = count ? (count - 1) / g.rowsPerColumn + 1 : 0;
    g.columnsVisible = width / g.cellWidth;
    if (g.columnsNeeded > g.columnsVisible) {
        g.scrollBar = true;
        g.rowsPerColumn = std::max(g.rowsPerColumn - 1, 1);
        g.columnsNeeded = count ? (count - 1) / g.rowsPerColumn + 1 : 0;
    }
    return g;
}

bool ListingWindowModel::moveTo(int index) {
    const int count = static_cast<int>(items_.size());
    if (count == 0) return false;
    index = std::clamp(index, 0, count - 1);
    if (index == cursor_) return false;
    if (!multiSelect) items_[static_cast<size_t>(cursor_)].setHighlighted(false);
    cursor_ = index;
    items_[static_cast<size_t>(cursor_)].setHighlighted(true);
    return true;
}

bool ListingWindowModel::typeAhead(char c) {
    const int count = static_cast<int>(items_.size());
    if (count == 0) return false;
    const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Starts behind the cursor and stops short of it: from item 3 of 5 the order is 4, 0, 1, 2.
    // The current item itself is not tested.
    for (int step = 1; step < count; ++step) {
        int index = (cursor_ + step) % count;
        const std::string& name = items_[static_cast<size_t>(index)].getName();
        if (!name.empty() && std::toupper(static_cast<unsigned char>(name[0])) == wanted) return moveTo(index);
    }
    return false;
}

void ListingWindowModel::click(int index, bool ctrl, bool shift) {
    const int count = static_cast<int>(items_.size());
    if (count == 0) return;
    index = std::clamp(index, 0, count - 1);
    // A plain click ends multi-selection; Ctrl or Shift starts it, and moveTo then leaves old
    // highlights standing.
    multiSelect = ctrl;
    if (shift) {
        // The range starts at the old cursor, which is why cursor_ changes only at the end.
        // Highlights outside the range stay.
        for (int i = std::min(index, cursor_); i <= std::max(index, cursor_); ++i)
            items_[static_cast<size_t>(i)].setHighlighted(true);
        multiSelect = true;
    } else if (!ctrl) {
        for (ListingItem& item : items_) item.setHighlighted(false);
        items_[static_cast<size_t>(index)].setHighlighted(true);
    } else {
        ListingItem& item = items_[static_cast<size_t>(index)];
        item.setHighlighted(!item.isHighlighted());
    }
    cursor_ = index;
}

void ListingWindowModel::setColor(char letter) {
    for (ListingItem& item : items_) {
        if (item.isHighlighted()) item.setColor(letter);
    }
}

void ListingWindowModel::setSortDigit(char digit) {
    for (ListingItem& item : items_) {
        if (item.isHighlighted()) item.setSortDigit(digit);
    }
}

void ListingWindowModel::toggleInactive() {
    if (cursor_ < 0 || cursor_ >= static_cast<int>(items_.size())) return;
    ListingItem& item = items_[static_cast<size_t>(cursor_)];
    // Works on the cursor's item, highlighted or not. A colour other than X is not remembered:
    // switching twice ends at blank.
    item.setColor(std::toupper(static_cast<unsigned char>(item.getColor())) == 'X' ? ' ' : 'X');
}

bool ListingWindowModel::rename(const std::string& name) {
    // A dot or slash is refused, since the name becomes part of a file name.
    if (cursor_ < 0 || cursor_ >= static_cast<int>(items_.size()) || name.empty() ||
        name.find('.') != std::string::npos || name.find('/') != std::string::npos)
        return false;
    return items_[static_cast<size_t>(cursor_)].setName(name);
}

bool ListingWindowModel::deleteCurrent() {
    const ListingItem* item = current();
    if (!item) return false;
    std::error_code error;
    // The file goes first: if it is missing or cannot be removed, the role lists stay untouched.
    if (!std::filesystem::remove(raceFolder + item->getFileName(), error)) return false;
    // A role's list is kept in the lists' folder "Roles", or, by older servers, in the race
    // folder itself.
    std::vector<std::string> lists;
    for (const std::string& role : roleNames()()) {
        lists.push_back(raceFolder + "Roles/" + role + ".ini");
        lists.push_back(raceFolder + role + ".ini");
    }
    for (const std::string& list : lists) {
        std::ifstream in(list);
        if (!in) continue;
        std::vector<std::string> lines;
        bool removed = false;
        for (std::string line; std::getline(in, line);) {
            std::string name = line;
            while (!name.empty() && (name.back() == '\r' || name.back() == '\n')) name.pop_back();
            // Drops only the first matching line of a list; the others are written back without
            // their carriage returns.
            if (!removed && name == item->getName()) removed = true;
            else lines.push_back(name);
        }
        in.close();
        // A list that did not name the listing is not rewritten. A list that cannot be opened for
        // writing does not change the result.
        if (!removed) continue;
        if (FILE* out = std::fopen(list.c_str(), "w")) {
            for (const std::string& line : lines) std::fprintf(out, "%s\n", line.c_str());
            std::fclose(out);
        }
    }
    return true;
}

ListingColours ListingWindowModel::cellColours(int index, bool inverted) const {
    if (index < 0 || index >= static_cast<int>(items_.size())) return listingColours(' ');
    const ListingItem& item = items_[static_cast<size_t>(index)];
    // The highlight comes before inversion, so a highlighted cell looks the same either way.
    if (item.isHighlighted()) return {{255, 255, 0}, {0, 0, 255}};
    ListingColours colours = listingColours(item.getColor());
    if (inverted) {
        for (int k = 0; k < 3; ++k) std::swap(colours.background[k], colours.text[k]);
    }
    return colours;
}
