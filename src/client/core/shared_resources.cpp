#include "client/core/shared_resources.h"

#include "client/core/client_settings.h"
#include "client/core/file_requests.h"
#include "core/debug_log.h"

namespace fs = std::filesystem;

namespace {

bool present(const fs::path& file, std::uintmax_t& size) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return false;
    size = fs::file_size(file, error);
    return !error;
}

void fetch(TCPClient& link, const std::string& name, const fs::path& folder) {
    const FileStatus status = GetFile(link, name, folder);
    DebugLog("Fetch %s: %s", name.c_str(), fileStatusText(status));
}

}  // namespace

void fetchSharedResources(TCPClient& link, const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    std::uintmax_t size = 0;
    if (!present(folder / "qvclient.bmp", size)) fetch(link, "qvclient.bmp", folder);
    // The help file: a copy of another size than the server's comes again; an empty one stays.
    if (!present(folder / "QVServer.chm", size)) {
        fetch(link, "QVServer.chm", folder);
    } else if (size != 0) {
        const std::optional<int32_t> served = getFileSize(link, "QVServer.chm");
        if (served && *served > 0 && static_cast<std::uintmax_t>(*served) != size) fetch(link, "QVServer.chm", folder);
    }
    if (!present(folder / "siren.wav", size)) fetch(link, "siren.wav", folder);
}

fs::path workstationSoundFile(const std::string& path) {
    std::error_code error;
    if (fs::exists(path, error)) return path;
    return clientFolder() / fs::path(path).filename();
}
