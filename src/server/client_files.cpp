#include "server/client_files.h"

#include "core/debug_log.h"
#include "core/race_paths.h"
#include "platform/file_access.h"
#include "platform/settings_store.h"
#include "core/protocol/role_rights.h"
#include "racedb/listing_output_files.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && platform::equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

bool endsWithOneOf(std::string_view text, std::initializer_list<std::string_view> suffixes) {
    for (std::string_view suffix : suffixes)
        if (endsWithNoCase(text, suffix)) return true;
    return false;
}

bool equalsOneOf(std::string_view text, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names)
        if (platform::equalsNoCase(text, name)) return true;
    return false;
}

// Whether the real path lies in the folder of the program's settings (its TLS key and
// certificate beside them), wherever the race folder is.
bool inSettingsFolder(const fs::path& real) {
    std::error_code error;
    const fs::path settings = fs::weakly_canonical(platform::SettingsStore::userStorePath().parent_path(), error);
    if (error || settings.empty()) return false;
    const fs::path relative = real.lexically_relative(settings);
    return !relative.empty() && *relative.begin() != "..";
}

std::optional<ClientFile> clientFile(const std::string& folder, const std::string& path) {
    std::optional<fs::path> inside = platform::realPathInside(folder, path);
    if (!inside) return std::nullopt;
    std::string name = inside->generic_string();
    fs::path separator(folder);
    ClientFile file{(separator / *inside).string(), name, clientFileKind(name)};
    std::error_code error;
    if (inSettingsFolder(fs::weakly_canonical(file.path, error))) file.kind = ClientFileKind::Private;
    return file;
}

}  // namespace

std::optional<std::string> normaliseClientFileName(std::string_view name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return std::nullopt;
    if (name.size() > 1 && name[1] == ':') return std::nullopt;
    std::string out;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        for (char c : part)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
        if (!out.empty()) out += '/';
        out += part;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

ClientFileKind clientFileKind(const std::string& path) {
    // A name is judged as a Windows machine sharing the race folder reads it: the dots and
    // spaces that end a part of it are no part of the name ("5K.PLC." is 5K.PLC).
    std::string inside;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
        if (start > 0) inside += '/';
        inside += part;
        start = end + 1;
    }
    const size_t slash = inside.rfind('/');
    const std::string_view base = std::string_view(inside).substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t firstSlash = inside.find('/');
    const std::string_view first = std::string_view(inside).substr(0, firstSlash);
    if (inside.empty() || inside[0] == '.' || inside.find("/.") != std::string::npos) return ClientFileKind::Private;
    if (endsWithOneOf(base, {".pem", ".key", ".crt", ".cer", ".der", ".csr", ".p12", ".pfx", ".reg"}))
        return ClientFileKind::Private;
    if (platform::equalsNoCase(base, "QVClients.xml") || platform::equalsNoCase(base, "QVRoles.xml"))
        return ClientFileKind::UserTable;
    if (firstSlash != std::string::npos && platform::equalsNoCase(first, "Roles")) return ClientFileKind::RoleList;
    if (slash == std::string::npos && !raceName.empty()) {
        if (platform::equalsNoCase(base, raceName + ".lock")) return ClientFileKind::RaceLock;
        // The data file, and the copy of it a rebuild of the form keeps to put it back from.
        if (platform::equalsNoCase(base, raceName + ".DTA") || platform::equalsNoCase(base, raceName + ".DDD"))
            return ClientFileKind::RaceData;
    }
    // The copy of another data file that a rebuild of the form keeps holds every record too.
    if (endsWithOneOf(base, {".DTA", ".DDD"})) return ClientFileKind::RecordData;
    if (endsWithNoCase(base, ".journal")) return ClientFileKind::ReadJournal;
    if (endsWithOneOf(base, {".FN2", ".FN4", ".TM4", ".TM2", ".FNA", ".PLC", ".saving"})) return ClientFileKind::Results;
    if (endsWithNoCase(base, ".LST")) return ClientFileKind::Listing;
    if (slash == std::string::npos && platform::equalsNoCase(base, "events_mapping.ini")) return ClientFileKind::Mapping;
    if ((firstSlash != std::string::npos && equalsOneOf(first, {"Logs", "CrashReports"})) ||
        endsWithNoCase(base, ".log") ||
        equalsOneOf(base, {kDebugLogFile, "error_log.txt", "IgnoredRawChipReads.txt", "BugSplatAdditionalFile.txt"}))
        return ClientFileKind::Log;
    if (slash == std::string::npos) {
        const bool namedAfterRace = !raceName.empty() && base.size() > raceName.size() &&
                                    platform::equalsNoCase(base.substr(0, raceName.size() + 1), raceName + ".");
        const std::string_view extension = namedAfterRace ? base.substr(raceName.size() + 1) : std::string_view();
        if (equalsOneOf(extension, {"frm", "val", "val.xml", "def.xml", "DEF", "ini"}) ||
            equalsOneOf(base, {"KEYS", "DIVISION", "Events.xml", "EVENTS"}))
            return ClientFileKind::SetUp;
    }
    if (isListingOutputName(base) || platform::equalsNoCase(base, "MergeProb.txt")) return ClientFileKind::ListingOutput;
    return ClientFileKind::RaceFile;
}

std::optional<ClientFile> existingClientFile(const std::string& folder, std::string_view name) {
    std::optional<std::string> normal = normaliseClientFileName(name);
    if (!normal || folder.empty()) return std::nullopt;
    std::optional<ClientFile> file = clientFile(folder, platform::resolveExistingPath(folder + *normal));
    std::error_code error;
    if (!file || !fs::is_regular_file(file->path, error)) return std::nullopt;
    return file;
}

bool leadsOutsideFolder(const std::string& folder, std::string_view name) {
    std::optional<std::string> normal = normaliseClientFileName(name);
    if (!normal || folder.empty()) return false;
    const std::string path = platform::resolveExistingPath(folder + *normal);
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error)) && !platform::realPathInside(folder, path);
}

std::optional<ClientFile> clientFileForWriting(const std::string& folder, std::string_view name) {
    std::optional<std::string> normal = normaliseClientFileName(name);
    if (!normal || folder.empty()) return std::nullopt;
    return clientFile(folder, platform::resolveExistingPath(folder + *normal));
}

bool servedFromProgramFolder(const std::string& inside) {
    static const char* const kPicturesAndSounds[] = {".png", ".bmp", ".jpg", ".jpeg", ".gif", ".wav"};
    auto endsWithOneOf = [&](std::initializer_list<const char*> more) {
        for (const char* extension : kPicturesAndSounds)
            if (endsWithNoCase(inside, extension)) return true;
        for (const char* extension : more)
            if (endsWithNoCase(inside, extension)) return true;
        return false;
    };
    const size_t slash = inside.find('/');
    if (slash == std::string::npos) return endsWithOneOf({});
    const bool inCommon = platform::equalsNoCase(std::string_view(inside).substr(0, slash), "Common");
    return inCommon && inside.find('/', slash + 1) == std::string::npos && endsWithOneOf({".lst", ".frm"});
}

bool mayReadClientFile(ClientFileKind kind, const protocol::RoleRecord& role) {
    switch (kind) {
    case ClientFileKind::UserTable:
    case ClientFileKind::RaceLock:
    case ClientFileKind::Private: return false;
    case ClientFileKind::RoleList:
    case ClientFileKind::ReadJournal:
    case ClientFileKind::Log: return canAdminister(role);
    case ClientFileKind::RaceData:
    case ClientFileKind::RecordData: return canReadRecords(role);
    case ClientFileKind::Results: return canReadResults(role);
    case ClientFileKind::Listing: return canRunListings(role) || canEditListings(role);
    case ClientFileKind::Mapping:
    case ClientFileKind::SetUp: return true;
    case ClientFileKind::ListingOutput:
        return canReadResults(role) || canRunListings(role) || canEditListings(role) || canAdminister(role);
    case ClientFileKind::RaceFile:
        return canReadResults(role) || canRunListings(role) || canEditListings(role) || canRecordReads(role) ||
               canAdminister(role);
    }
    return false;
}

bool mayReadProgramFile(ClientFileKind kind, const protocol::RoleRecord& role) {
    switch (kind) {
    case ClientFileKind::UserTable:
    case ClientFileKind::RaceLock:
    case ClientFileKind::Private: return false;
    case ClientFileKind::Listing: return mayReadClientFile(kind, role);
    default: return true;
    }
}

bool mayWriteClientFile(ClientFileKind kind, const protocol::RoleRecord& role, bool exists) {
    switch (kind) {
    case ClientFileKind::UserTable:
    case ClientFileKind::RaceLock:
    case ClientFileKind::Private:
    case ClientFileKind::RaceData:
    case ClientFileKind::ReadJournal:
    case ClientFileKind::Results: return false;
    case ClientFileKind::Listing: return exists ? canEditListings(role) : canCreateListings(role);
    case ClientFileKind::Mapping: return canAdminister(role) || canRecordReads(role);
    case ClientFileKind::RoleList:
    case ClientFileKind::RecordData:
    case ClientFileKind::SetUp:
    case ClientFileKind::Log:
    case ClientFileKind::ListingOutput:
    case ClientFileKind::RaceFile: return canAdminister(role);
    }
    return false;
}

bool keepsSecretLinesOnServer(ClientFileKind kind) {
    switch (kind) {
    case ClientFileKind::Listing:
    case ClientFileKind::Mapping:
    case ClientFileKind::SetUp:
    case ClientFileKind::Log:
    case ClientFileKind::ListingOutput:
    case ClientFileKind::RaceFile: return true;
    default: return false;
    }
}
