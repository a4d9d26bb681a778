#pragma once
// The program's description of itself: the version texts compiled into the program, and
// the reader that the About box and the client window's version line ask.

#include <string_view>

struct VersionEntry {
    const char* key;
    const char* value;
};

// "FileDescription", "FileVersion", "InternalName", "OriginalFilename", "ProductName",
// "ProductVersion" and "LegalCopyright". There is no "SpecialBuild" entry.
inline constexpr int versionEntryCount = 7;
extern const VersionEntry versionEntries[versionEntryCount];

class TProjectRCVersion {
public:
    // Each query sets `out` to the value and returns true, or returns false when the program
    // has no such entry. The texts live as long as the program.
    bool queryProductName(const char*& out) const;
    bool queryProductVersion(const char*& out) const;
    bool queryLegalCopyright(const char*& out) const;
    bool querySpecialBuild(const char*& out) const;

private:
    static bool queryValue(std::string_view key, const char*& out);
};
