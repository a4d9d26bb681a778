#include "server/client_files.h"

#include "core/race_paths.h"
#include "platform/file_access.h"
#include "platform/settings_store.h"
#include "core/protocol/role_rights.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && platform::equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

std::optional<ClientFile> clientFile(const std::string& folder, const std::string& path) {
    std::optional<fs::path> inside = platform::realPathInside(folder, path);
    if (!inside) return std::nullopt;
    std::string name = inside->generic_string();
    fs::path separator(folder);
    return ClientFile{(separator / *inside).string(), name, clientFileKind(name)};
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

ClientFileKind clientFileKind(const std::string& inside) {
    const size_t slash = inside.rfind('/');
    const std::string_view base = std::string_view(inside).substr(slash == std::string::npos ? 0 : slash + 1);
    if (platform::equalsNoCase(base, "QVClients.xml") || platform::equalsNoCase(base, "QVRoles.xml"))
        return ClientFileKind::UserTable;
    const size_t firstSlash = inside.find('/');
    if (firstSlash != std::string::npos && platform::equalsNoCase(std::string_view(inside).substr(0, firstSlash), "Roles"))
        return ClientFileKind::RoleList;
    if (slash == std::string::npos && !raceName.empty()) {
        if (platform::equalsNoCase(base, raceName + ".lock")) return ClientFileKind::RaceLock;
        if (platform::equalsNoCase(base, raceName + ".DTA")) return ClientFileKind::RaceData;
    }
    if (endsWithNoCase(base, ".DTA")) return ClientFileKind::RecordData;
    for (const char* extension : {".FN2", ".FN4", ".TM4", ".TM2", ".FNA", ".journal", ".saving"})
        if (endsWithNoCase(base, extension)) return ClientFileKind::Results;
    if (endsWithNoCase(base, ".LST")) return ClientFileKind::Listing;
    if (slash == std::string::npos && platform::equalsNoCase(base, "events_mapping.ini")) return ClientFileKind::Mapping;
    return ClientFileKind::SetUp;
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
    case ClientFileKind::RaceLock: return false;
    case ClientFileKind::RoleList: return canAdminister(role);
    case ClientFileKind::RaceData:
    case ClientFileKind::RecordData: return canReadRecords(role);
    case ClientFileKind::Results: return canReadResults(role);
    case ClientFileKind::Listing: return canRunListings(role) || canEditListings(role);
    case ClientFileKind::Mapping:
    case ClientFileKind::SetUp: return true;
    }
    return false;
}

bool mayWriteClientFile(ClientFileKind kind, const protocol::RoleRecord& role, bool exists) {
    switch (kind) {
    case ClientFileKind::UserTable:
    case ClientFileKind::RaceLock:
    case ClientFileKind::RaceData:
    case ClientFileKind::Results: return false;
    case ClientFileKind::Listing: return exists ? canEditListings(role) : canCreateListings(role);
    case ClientFileKind::Mapping: return canAdminister(role) || canRecordReads(role);
    case ClientFileKind::RoleList:
    case ClientFileKind::RecordData:
    case ClientFileKind::SetUp: return canAdminister(role);
    }
    return false;
}
