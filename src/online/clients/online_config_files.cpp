/*
 * Finds a service's endpoint in a small configuration file kept beside the settings store's own
 * file, and replaces text files of the race folder.
 */
#include "online/clients/online_config_files.h"

#include "core/debug_log.h"
#include "core/registry.h"
#include "platform/atomic_file.h"
#include "platform/settings_store.h"
#include "racedb/race_files.h"

#include <filesystem>
#include <fstream>

std::string configuredEndpoint(const char* fileName, const std::string& fallback) {
    const std::filesystem::path path = registryStore().path().parent_path() / fileName;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        DebugLog("configuredEndpoint: no %s", fileName);
        return fallback;
    }
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // Each getline overwrites line, so the loop leaves the third line in it; a file with fewer
    // lines gives an empty endpoint, not the fallback.
    for (int i = 0; i < 3; ++i)
        if (!std::getline(in, line)) return {};
    const size_t open = line.find("<url>");
    if (open == std::string::npos) return {};
    std::string url = line.substr(open + 5);
    if (const size_t close = url.find("</url>"); close != std::string::npos) url.resize(close);
    while (!url.empty() && (url.back() == '\r' || url.back() == ' ')) url.pop_back();
    return url;
}

bool writeRaceText(const char* name, const std::string& text) {
    const std::string path = raceFiles().pathForWriting(name);
    // The && order matters: an empty path stops the write, and save runs only once the new content
    // is in place.
    return !path.empty() && platform::writeFileAtomically(path, text) && raceFiles().save(name);
}
