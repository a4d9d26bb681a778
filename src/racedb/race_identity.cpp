#include "racedb/race_identity.h"

#include "core/digests.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/paths.h"
#include "core/protocol/logon_replies.h"
#include "core/race_paths.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"

#include <filesystem>
#include <mutex>

namespace {

constexpr size_t kIdDigits = protocol::kRaceIdLength;
constexpr const char* kIdExtension = "raceid";

// Two connections asking at once make one id.
std::mutex identityMutex;

std::string readIdFile(const std::string& path) {
    FILE* file = platform::openFile(path, "rb");
    if (!file) return {};
    char text[80];
    const size_t got = std::fread(text, 1, sizeof text, file);
    std::fclose(file);
    return std::string(text, got);
}

}  // namespace

std::optional<std::string> parseRaceIdFile(std::string_view text) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
    if (!protocol::isRaceIdentity(text)) return std::nullopt;
    return std::string(text);
}

std::string openRaceIdentity() {
    if (raceFolder.empty() || raceName.empty()) return {};
    std::lock_guard lock(identityMutex);
    const std::string path = raceFilePath(kIdExtension);
    std::optional<std::string> id = parseRaceIdFile(readIdFile(path));
    if (!id) {
        std::string made = randomHex(kIdDigits / 2);
        if (made.empty() || !platform::writeFileAtomically(path, made + "\n")) {
            logWrite(LOG_ERROR, QV_HERE, __LINE__, "Can't keep the race's id in " + path);
            return {};
        }
        id = std::move(made);
    }
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::weakly_canonical(raceFolder, ec);
    if (ec) folder = raceFolder;
    return sha256Hex(*id + "\n" + folder.string()).substr(0, kIdDigits);
}
