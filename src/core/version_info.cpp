/*
 * Answers questions about the program from a fixed table of key and value texts. Each public query
 * passes its own key to one shared search, which hands out a pointer into the table and no copy.
 */
#include "core/version_info.h"

// The product version is the version text followed by the release date.
const VersionEntry versionEntries[versionEntryCount] = {
    {"FileDescription", "Quoravel Server"},
    {"FileVersion", QV_VERSION_TEXT},
    {"InternalName", "QVServer"},
    {"OriginalFilename", "QVServer.exe"},
    {"ProductName", "Quoravel"},
    {"ProductVersion", QV_VERSION_TEXT " 2024.02.07"},
    {"LegalCopyright", "Copyright (C) 2024 Calverd Software"},
};

bool TProjectRCVersion::queryValue(std::string_view key, const char*& out) {
    for (const VersionEntry& entry : versionEntries) {
        // The string_view compares contents, so a key must match exactly, case included.
        if (key == entry.key) {
            out = entry.value;
            return true;
        }
    }
    // out keeps its former value here, so callers must test the result first.
    return false;
}

bool TProjectRCVersion::queryProductName(const char*& out) const { return queryValue("ProductName", out); }
bool TProjectRCVersion::queryProductVersion(const char*& out) const { return queryValue("ProductVersion", out); }
bool TProjectRCVersion::queryLegalCopyright(const char*& out) const { return queryValue("LegalCopyright", out); }
bool TProjectRCVersion::querySpecialBuild(const char*& out) const { return queryValue("SpecialBuild", out); }
