#include "online/clients/service_keys.h"

#include "core/digests.h"
#include "core/install_keys.h"
#include "core/message_boxes.h"
#include "online/clients/service_credentials.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

std::filesystem::path serviceKeyFilePath() { return installKeyFilePath(); }

std::string serviceKey(const std::string& name) { return installKey(name); }

std::string runSignUpSignature(bool testSite) {
    return protectedApiSignature(testSite ? runSignUpTestApiKeyId : runSignUpApiKeyId,
                                 serviceKey(testSite ? runSignUpTestApiSecretValue : runSignUpApiSecretValue));
}

void reportMissingKey(const std::string& name) {
    static std::mutex mutex;
    static std::set<std::string> told;
    {
        std::lock_guard lock(mutex);
        if (!told.insert(lower(name)).second) return;
    }
    infoBox("This installation has no \"%s\" in its key file %s.\nNothing was sent.", name.c_str(),
            serviceKeyFilePath().string().c_str());
}

std::filesystem::path privateReplyFolder(const std::filesystem::path& raceFolder) {
    const std::filesystem::path folder = raceFolder / "online";
    ::mkdir(folder.c_str(), 0700);
    struct stat info {};
    // Ours, a real folder (no link), readable by nobody else.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return {};
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return {};
    return folder;
}
