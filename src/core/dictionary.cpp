/*
 * Keeps key=value pairs in file order in a vector and searches them from the front. The
 * constructor fills the list directly, while add, remove and setFileName set changed_, which is
 * what makes save write the file. Pairs with an empty value stay in the list, but get and remove
 * pass over them.
 */
#include "core/dictionary.h"

#include "core/debug_log.h"
#include "core/line_reader.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"
#include "platform/settings_store.h"

#include <cstdio>

namespace {

constexpr size_t kLineSize = 512;  // pieces of up to 511 characters

}  // namespace

Dictionary::Dictionary() { DebugLog("Dictionary constructor"); }

Dictionary::Dictionary(const std::string& fileName) : fileName_(fileName) {
    DebugLog("Dictionary constructor: %s", fileName.c_str());
    FILE* file = platform::openFile(fileName, "rb");
    if (!file) return;
    std::string line;
    while (readLine(line, kLineSize, file)) {
        size_t equals = line.find('=');
        // An '=' at the very end of the text gives an empty value, because substr accepts a start
        // equal to the length.
        if (equals == std::string::npos) continue;
        entries_.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    std::fclose(file);
}

Dictionary::~Dictionary() { DebugLog("free filename"); }

bool Dictionary::add(std::string_view key, std::string_view value) {
    entries_.emplace_back(std::string(key), std::string(value));
    changed_ = true;
    return true;
}

// Turns null into an empty view first, since a string_view must not be built from a null pointer.
bool Dictionary::add(std::string_view key, const char* value) {
    return add(key, value ? std::string_view(value) : std::string_view());
}

std::optional<std::string> Dictionary::get(std::string_view key) const {
    for (const auto& [k, v] : entries_)
        if (!v.empty() && platform::equalsNoCase(k, key)) return v;
    return std::nullopt;
}

std::optional<std::string> Dictionary::getNext(std::string_view key, int& index) const {
    // A negative index starts the loop at the end, so calling again after the last match finds
    // nothing instead of starting over. With matches at 0 and 2, the index runs 0, 1, 3 and then
    // -1.
    for (size_t i = index < 0 ? entries_.size() : static_cast<size_t>(index); i < entries_.size(); ++i) {
        if (platform::equalsNoCase(entries_[i].first, key)) {
            index = static_cast<int>(i + 1);
            return entries_[i].second;
        }
    }
    index = -1;
    return std::nullopt;
}

std::optional<std::string> Dictionary::getKey(std::string_view value) const {
    for (const auto& [k, v] : entries_)
        if (platform::equalsNoCase(v, value)) return k;
    return std::nullopt;
}

bool Dictionary::remove(std::string_view key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (!it->second.empty() && platform::equalsNoCase(it->first, key)) {
            entries_.erase(it);
            changed_ = true;
            return true;
        }
    }
    return false;
}

// Marks the list as changed so that the next save writes it under the new name even when no pair
// was touched.
void Dictionary::setFileName(const std::string& fileName) {
    fileName_ = fileName;
    changed_ = true;
}

bool Dictionary::save() {
    if (!changed_) return false;
    if (fileName_.empty()) return true;
    platform::AtomicFileWriter writer(platform::resolveExistingPath(fileName_));
    for (const auto& [k, v] : entries_) {
        writer.write(k);
        writer.write("=");
        writer.write(v);
        writer.write("\n");
    }
    // changed_ stays set when the commit fails, so a later save tries again.
    if (!writer.commit()) return true;
    changed_ = false;
    return false;
}
