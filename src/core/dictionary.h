#pragma once
// Dictionary: an ordered list of key=value text pairs kept in a file (field mappings,
// header mappings, location-to-event mappings, custom variables). Keys, and values in
// getKey, compare without regard to case. Duplicate keys are allowed; adding never
// replaces a pair. Nothing is saved unless save() is called.
//
// File: one pair per line, "key=value"; the key is everything before the first '=', the
// value everything after it, neither trimmed. Lines without '=' are ignored; lines longer
// than 511 characters are read in pieces of 511.
//
// Lookups return copies of the stored texts, so a result stays valid whatever happens to
// the dictionary afterwards.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Dictionary {
public:
    // Empty, with no file.
    Dictionary();
    // Reads the file; a missing file gives an empty dictionary that still names the file.
    explicit Dictionary(const std::string& fileName);
    ~Dictionary();

    // Appends the pair; a null value is stored as empty. Always true.
    bool add(std::string_view key, std::string_view value);
    bool add(std::string_view key, const char* value);

    // The value of the first pair whose key matches and whose value is not empty.
    std::optional<std::string> get(std::string_view key) const;
    // From the pair at `index` (from 0), the value of the first pair whose key matches,
    // empty values included; `index` then points behind it, or is -1 (with nullopt) when
    // there is none. Call again while index is not -1 to visit every value of a key.
    std::optional<std::string> getNext(std::string_view key, int& index) const;
    // The key of the first pair whose value matches.
    std::optional<std::string> getKey(std::string_view value) const;

    // Removes the first pair whose key matches and whose value is not empty; false when none.
    bool remove(std::string_view key);

    void setFileName(const std::string& fileName);

    // When anything changed since loading or the last save, writes every pair to the file,
    // replacing it. True only when the file cannot be written; false also when nothing changed.
    bool save();

private:
    std::vector<std::pair<std::string, std::string>> entries_;
    std::string fileName_;
    bool changed_ = false;
};
