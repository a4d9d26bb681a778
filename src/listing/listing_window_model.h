#pragma once
// The Listing window without the window: the race's listing files in the order the window
// shows them, the cursor and the highlighted items, the grid's geometry, type-ahead, the
// colours of the cells and the commands on the files (colour, priority, inactive, rename,
// delete). The window paints from it and sends it the user's keys and clicks.

#include "listing/listing_item.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Where a listings window finds its listing files and their comments. Empty functions mean
// the race folder on this disk; a workstation fills them with requests to its server.
struct ListingFileSource {
    // The listing file names; nullopt when they could not be had.
    std::function<std::optional<std::vector<std::string>>()> names;
    // A listing's comment; empty when none.
    std::function<std::string(const std::string& fileName)> comment;
};

class ListingWindowModel {
public:
    // The cursor starts where the last window left it.
    ListingWindowModel();
    // Keeps the cursor for the next window.
    ~ListingWindowModel();
    ListingWindowModel(const ListingWindowModel&) = delete;
    ListingWindowModel& operator=(const ListingWindowModel&) = delete;

    // Reads the race folder's listing files again and sorts them; the cursor is kept inside
    // the list, and only the current item stays highlighted (with keepSelection, the items
    // highlighted before stay so while they exist).
    void reload(bool keepSelection = false);
    // Takes the files from the source from now on.
    void setSource(ListingFileSource source) { source_ = std::move(source); }
    // The comment of a listing file.
    std::string comment(const std::string& fileName) const;
    const std::vector<ListingItem>& items() const { return items_; }
    int cursor() const { return cursor_; }
    const ListingItem* current() const;

    // The grid for a client area of `rows` lines and `width` characters.
    struct Grid {
        int rowsPerColumn = 0;
        int cellWidth = 0;  // characters
        int columnsNeeded = 0;
        int columnsVisible = 0;
        bool scrollBar = false;  // one row then goes to the scroll bar
    };
    Grid grid(int rows, int width) const;
    // Where an item stands: its row and its column counted from the first column.
    int rowOf(int index, int rowsPerColumn) const { return rowsPerColumn > 0 ? index % rowsPerColumn : 0; }
    int columnOf(int index, int rowsPerColumn) const { return rowsPerColumn > 0 ? index / rowsPerColumn : 0; }

    // Moves the cursor (kept in the list); unless multi-selecting, the previous item loses its
    // highlight. True when the cursor moved.
    bool moveTo(int index);
    // The item after the cursor whose name begins with the character (any case), wrapping
    // round; false when none does.
    bool typeAhead(char c);
    // A click on an item: Ctrl toggles it, Shift highlights the range from the cursor.
    void click(int index, bool ctrl, bool shift);
    bool multiSelect = false;

    // Every highlighted item gets the colour letter or sort digit (its file is renamed).
    void setColor(char letter);
    void setSortDigit(char digit);
    // The current item between inactive (X) and the default colour.
    void toggleInactive();
    bool rename(const std::string& name);
    // Deletes the current listing's file, and its name from every role's list of listings.
    bool deleteCurrent();

    // A cell's colours: yellow on blue text when highlighted, swapped when inverted.
    ListingColours cellColours(int index, bool inverted) const;

    // The names of the roles whose listing lists a deleted listing leaves (the multi-user
    // server's roles; by default those of QVRoles.xml, else "Default").
    static std::function<std::vector<std::string>()>& roleNames();

private:
    ListingFileSource source_;
    std::vector<ListingItem> items_;
    int cursor_ = 0;
};
