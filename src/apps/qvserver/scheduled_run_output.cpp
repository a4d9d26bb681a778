#include "apps/qvserver/scheduled_run_output.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "online/clients/service_keys.h"

#include <cstdio>
#include <filesystem>
#include <stdlib.h>
#include <unistd.h>
#include <vector>

std::shared_ptr<const std::string> ownRunOutput(const std::string& raceFolder) {
    std::filesystem::path folder = privateReplyFolder(raceFolder);
    if (folder.empty()) folder = std::filesystem::temp_directory_path();
    const std::string pattern = (folder / "listing-run-XXXXXX.TXT").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) {
        logWrite(1, QV_HERE, __LINE__, "Cannot make an output file in " + folder.string());
        return nullptr;
    }
    ::close(fd);
    return std::shared_ptr<const std::string>(new std::string(name.data()), [](const std::string* path) {
        std::remove(path->c_str());
        delete path;
    });
}
