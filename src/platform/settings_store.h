#pragma once
// The program's settings store: keys of named values, kept in one text file under
// $XDG_CONFIG_HOME/quoravel/ (default ~/.config/quoravel/). Each value has one of three
// kinds (binary, 32-bit integer, text); value names and key paths compare without case.
// Every save writes a temporary file and renames it into place.
//
// File format (UTF-8, editable by hand; text values are Windows-1252 inside the program):
//   ; comment
//   [Software\Calverd Software\Quoravel]
//   "Log Level"=dword:00000003
//   "Auto save results"=hex:01
//   "External Editor"="xdg-open"
//   "J-chip Initial character"=hex(4):52     (a value of another kind or size)

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegKind : uint32_t { String = 1, Binary = 3, Dword = 4 };

struct RegValue {
    RegKind kind = RegKind::Binary;
    std::string data;  // raw bytes: text without its NUL, integers little-endian

    static RegValue dword(uint32_t v);
    static RegValue text(std::string_view s);
    static RegValue binary(std::string_view bytes);
    bool operator==(const RegValue&) const = default;
};

class SettingsStore {
public:
    explicit SettingsStore(std::filesystem::path file);

    // The user's store. Its path follows $XDG_CONFIG_HOME at the first call.
    static SettingsStore& user();
    static std::filesystem::path userStorePath();

    const std::filesystem::path& path() const { return path_; }

    // Reads the file once (later calls do nothing unless reload is set). A missing file is an
    // empty store. Lines that cannot be read are counted and skipped.
    bool load(bool reload = false);
    // Writes the store atomically when it changed since the last load or save. False when the
    // folder or the file could not be written.
    bool flush();

    std::optional<RegValue> get(std::string_view key, std::string_view name);
    void set(std::string_view key, std::string_view name, RegValue value);
    bool remove(std::string_view key, std::string_view name);
    std::vector<std::string> valueNames(std::string_view key);

    int badLines() const { return badLines_; }

    // The file text of the current contents (what flush would write).
    std::string serialize();

private:
    struct Entry {
        std::string name;  // as first written
        RegValue value;
    };
    struct Key {
        std::string path;
        std::vector<Entry> values;
    };
    Key* findKey(std::string_view key, bool create);
    void parse(std::string_view text);

    std::filesystem::path path_;
    std::recursive_mutex mutex_;
    std::vector<Key> keys_;
    bool loaded_ = false;
    bool dirty_ = false;
    int badLines_ = 0;
};

// ASCII case-insensitive equality, as value names compare.
bool equalsNoCase(std::string_view a, std::string_view b);

}  // namespace platform
