#include "platform/file_access.h"

#include "platform/settings_store.h"

#include <cstdlib>
#include <mutex>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Finds `name` in `folder` without case; empty when there is no such entry.
std::string matchInFolder(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
    if (ec) return {};
    for (const auto& entry : it) {
        std::string candidate = entry.path().filename().string();
        if (equalsNoCase(candidate, name)) return candidate;
    }
    return {};
}

}  // namespace

std::string resolveExistingPath(const std::string& path) {
    std::error_code ec;
    if (path.empty() || fs::exists(path, ec)) return path;
    fs::path p(path);
    fs::path resolved = p.is_absolute() ? p.root_path() : fs::path();
    for (const auto& part : p.relative_path()) {
        std::string name = part.string();
        if (name.empty() || name == "." || name == "..") {
            resolved /= part;
            continue;
        }
        fs::path direct = resolved / part;
        if (fs::exists(direct, ec)) {
            resolved = direct;
            continue;
        }
        std::string match = matchInFolder(resolved, name);
        if (match.empty()) return path;
        resolved /= match;
    }
    return resolved.string();
}

FILE* openFile(const std::string& path, const char* mode) {
    std::string m;
    for (const char* c = mode; *c; ++c)
        if (*c != 't') m += *c;
    return std::fopen(resolveExistingPath(path).c_str(), m.c_str());
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(resolveExistingPath(path), ec);
}

std::optional<fs::path> realPathInside(const std::string& folder, const std::string& path) {
    if (folder.empty()) return std::nullopt;
    std::error_code ec;
    fs::path named(folder);
    if (!named.has_filename()) named = named.parent_path();  // "race/" as "race"
    const fs::path root = fs::weakly_canonical(named, ec);
    if (ec) return std::nullopt;
    const fs::path real = fs::weakly_canonical(fs::path(path), ec);
    if (ec) return std::nullopt;
    // A link whose target is missing is left as a link by the resolution above.
    if (fs::is_symlink(fs::symlink_status(real, ec))) return std::nullopt;
    fs::path inside = real.lexically_relative(root);
    if (inside.empty() || inside == "." || *inside.begin() == "..") return std::nullopt;
    return inside;
}

namespace {

struct PrivateFolder {
    std::mutex mutex;
    fs::path root;    // the temporary folder it was made in
    fs::path folder;  // empty until made
    pid_t owner = 0;
};

PrivateFolder& privateFolder() {
    static PrivateFolder* made = new PrivateFolder;  // outlives the handler below
    return *made;
}

// At the end of the program that made it (a child started by fork leaves it alone).
void removePrivateFolder() {
    PrivateFolder& p = privateFolder();
    std::lock_guard lock(p.mutex);
    if (p.folder.empty() || p.owner != ::getpid()) return;
    std::error_code ec;
    fs::remove_all(p.folder, ec);
}

}  // namespace

fs::path privateTemporaryFolder() {
    std::error_code ec;
    const fs::path root = fs::temp_directory_path(ec);
    if (ec) return {};
    PrivateFolder& p = privateFolder();
    std::lock_guard lock(p.mutex);
    // Made again when the temporary folder changed or the folder was removed meanwhile.
    if (!p.folder.empty() && p.root == root && p.owner == ::getpid() && fs::is_directory(p.folder, ec) &&
        !fs::is_symlink(p.folder, ec))
        return p.folder;
    std::string pattern = (root / "quoravel-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) return root;  // mkdtemp makes it with mode 0700
    static bool registered = std::atexit(removePrivateFolder) == 0;
    (void)registered;
    p.root = root;
    p.folder = name.data();
    p.owner = ::getpid();
    return p.folder;
}

}  // namespace platform
