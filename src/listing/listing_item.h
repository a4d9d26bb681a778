#pragma once
// One listing file of a race folder. Its name, name[.digit][.letter].lst, carries the
// listing's display name, a sort digit that orders the listing lists and a colour letter
// for its cell; Overall.12.Red.lst has the sort digit '1' and the colour letter 'R'.

#include <string>
#include <vector>

class ListingItem {
public:
    // Builds the item from a file name without folder, as found in the race folder.
    explicit ListingItem(std::string fileName);

    // The display name: the file name up to its first '.'.
    const std::string& getName() const { return name_; }
    // The full file name, without folder.
    const std::string& getFileName() const { return fileName_; }
    // '1' to '9' (or '0'), ' ' when the name has none.
    char getSortDigit() const { return sortDigit_; }
    // ' ' when the name has none (the default colour).
    char getColor() const { return color_; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on) { highlighted_ = on; }

    // The order of the listing lists: items with a sort digit first, digits ascending, then
    // display names without regard to case. Negative, 0 or positive.
    int compare(const ListingItem& other) const;

    // Each stores the new value and renames the file of the race folder to match; the
    // result is renameFile's.
    bool setName(const std::string& name);
    bool setColor(char letter);
    bool setSortDigit(char digit);
    // Renames the file to name[.digit].letter.lst (a blank colour is written B). True when
    // the file was renamed, and when the name was refused as too long (with a message);
    // false when nothing had to change or the rename failed (with a message).
    bool renameFile();

private:
    std::string name_;
    std::string fileName_;
    char sortDigit_ = ' ';
    char color_ = ' ';
    bool highlighted_ = false;
};

// The colours of a listing's cell by its colour letter (red, green, blue each).
struct ListingColours {
    unsigned char background[3];
    unsigned char text[3];
};
ListingColours listingColours(char letter);

// The listing files of a folder (names holding ".lst", any case) in the order the file
// system gives them.
std::vector<ListingItem> listListingFiles(const std::string& folder);
