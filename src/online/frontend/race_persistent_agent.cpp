/*
 * Keeps two platform numbers for the open race, one for registration and one for results, in
 * memory and in a small file in the race folder. One shared agent exists between CreateInstance
 * and DestroyInstance, and callers reach it through GetInstance. The public getters and setters
 * take agentMutex and leave the work to private helpers, which expect it to be held already. Each
 * access first checks whether raceFolder has changed and, if so, forgets the numbers of the
 * previous race. A held 0 means that no number is known, so a getter then turns to the file.
 */
#include "online/frontend/race_persistent_agent.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/race_paths.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <new>

namespace {

constexpr int kHighestPlatformNumber = 22;
// Two numbers of four bytes each, registration first; a file of another size is refused.
constexpr long kFileSize = 8;

std::mutex agentMutex;
// Atomic so that GetInstance can read it without the mutex; it is changed only with the mutex
// held.
std::atomic<RacePersistentAgent*> instance{nullptr};

// The lowest byte comes first whatever the machine's own order: 7, 0, 0, 0 gives 7. The bytes are
// widened to unsigned before shifting, so the top one can't overflow a signed int.
bool readInt32(FILE* file, int32_t& value) {
    unsigned char bytes[4];
    if (std::fread(bytes, 1, 4, file) != 4) return false;
    value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                 static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

void putInt32(unsigned char* out, int32_t value) {
    auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

bool validPlatform(int32_t platform) { return platform >= 0 && platform <= kHighestPlatformNumber; }

}  // namespace

// Returns 0 even when the race has no readable file yet; the numbers are then 0 until a setter
// stores one.
int RacePersistentAgent::CreateInstance(const std::string& fileName) {
    logMethodStart(QV_HERE, __LINE__);
    std::lock_guard lock(agentMutex);
    if (instance.load()) return kRacePlatformStoreExists;
    if (fileName.empty()) return kRacePlatformStoreNoFileName;
    RacePersistentAgent* agent = nullptr;
    try {
        agent = new RacePersistentAgent(fileName);
    } catch (const std::bad_alloc&) {
        return kRacePlatformStoreNotBuilt;
    }
    // Published before the file is read, but a getter called meanwhile waits for the mutex and so
    // sees the result of retrieve.
    instance.store(agent);
    agent->followRaceFolder();
    agent->retrieve();
    return 0;
}

// Does nothing when there is no agent. Pointers obtained earlier from GetInstance must not be used
// afterwards.
void RacePersistentAgent::DestroyInstance() {
    std::lock_guard lock(agentMutex);
    delete instance.exchange(nullptr);
}

RacePersistentAgent* RacePersistentAgent::GetInstance() { return instance.load(); }

RacePersistentAgent::RacePersistentAgent(std::string fileName) : file_name_(std::move(fileName)) {
    logWrite(LOG_TRACE, QV_HERE, __LINE__, "__ CONSTRUCTOR __");
}

RacePersistentAgent::~RacePersistentAgent() {
    logWrite(LOG_TRACE, QV_HERE, __LINE__, "__ DESTRUCTOR __");
    registration_platform_ = 0;
    results_platform_ = 0;
}

int RacePersistentAgent::GetRegistrationPlatform() {
    logMethodStart(QV_HERE, __LINE__);
    std::lock_guard lock(agentMutex);
    return heldOrRead(registration_platform_);
}

int RacePersistentAgent::GetResultsPlatform() {
    logMethodStart(QV_HERE, __LINE__);
    std::lock_guard lock(agentMutex);
    return heldOrRead(results_platform_);
}

bool RacePersistentAgent::SetRegistrationPlatform(int platform) {
    logMethodStart(QV_HERE, __LINE__);
    std::lock_guard lock(agentMutex);
    return setPlatform(registration_platform_, platform);
}

bool RacePersistentAgent::SetResultsPlatform(int platform) {
    logMethodStart(QV_HERE, __LINE__);
    std::lock_guard lock(agentMutex);
    return setPlatform(results_platform_, platform);
}

// Clearing fileRead_ along with the numbers makes the next setter read the new race's file before
// writing to it.
void RacePersistentAgent::followRaceFolder() {
    std::string folder = raceFolder;
    if (folder == heldFolder_) return;
    heldFolder_ = std::move(folder);
    registration_platform_ = 0;
    results_platform_ = 0;
    fileRead_ = false;
}

// `held` refers to one of the two members, so retrieve refills it behind the reference. A stored 0
// is not remembered as known, and the file is read again at each call.
int RacePersistentAgent::heldOrRead(int& held) {
    followRaceFolder();
    if (held != 0) return held;
    return retrieve() ? held : 0;
}

bool RacePersistentAgent::setPlatform(int& held, int platform) {
    followRaceFolder();
    // The file is written whole: read it first so the other platform it holds is kept.
    if (!fileRead_) retrieve();
    // An unchanged number needs no write. This also covers setting 0 when no file could be read:
    // the call succeeds and no file is created.
    if (held == platform) return true;
    // Set before the write because persist takes both numbers from the members.
    held = platform;
    return persist();
}

// Writes both numbers in the layout retrieve expects. The new content counts only once commit
// succeeds; a failure in either step returns false.
bool RacePersistentAgent::persist() {
    logMethodStart(QV_HERE, __LINE__);
    std::string path = platform::resolveExistingPath(heldFolder_ + file_name_);
    platform::AtomicFileWriter writer(path);
    if (!writer.isOpen()) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "Can't open file '" + path);
        return false;
    }
    unsigned char bytes[kFileSize];
    putInt32(bytes, registration_platform_);
    putInt32(bytes + 4, results_platform_);
    if (!writer.write(bytes, sizeof bytes) || !writer.commit()) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "Can't write file '" + path);
        return false;
    }
    // Memory and file now agree, so the next setter for this race need not read the file first.
    fileRead_ = true;
    return true;
}

// Takes both numbers or neither: they are read into locals, and the members are set only at the
// end. With 7 for registration and 40 for results, both become 0 and the result is false.
bool RacePersistentAgent::retrieve() {
    const char* const kMethod = QV_HERE;
    logMethodStart(kMethod, __LINE__);
    if (heldFolder_.empty()) return false;
    std::string path = heldFolder_ + file_name_;
    FILE* file = platform::openFile(path, "rb");
    if (!file) {
        logWrite(LOG_WARNING, kMethod, __LINE__, "Can't open file '" + path);
        return false;
    }
    // If seeking fails, size stays -1 and the file is refused by the size test.
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);

    int32_t registration = 0;
    int32_t results = 0;
    bool ok = false;
    if (size == 0) {
        logWrite(LOG_WARNING, kMethod, __LINE__, "Empty file '" + path);
    } else if (size != kFileSize) {
        logWrite(LOG_WARNING, kMethod, __LINE__, "Corrupted file '" + path + " the size is " + std::to_string(size));
    } else if (!readInt32(file, registration)) {
        logWrite(LOG_WARNING, kMethod, __LINE__, "Corrupt file '" + path);
    } else if (!validPlatform(registration)) {
        logWrite(LOG_WARNING, kMethod, __LINE__,
                 "Corrupt value for registration_platform_ '" + std::to_string(registration));
    } else {
        ok = readInt32(file, results);
        if (!ok) logWrite(LOG_WARNING, kMethod, __LINE__, "Corrupt file '" + path);
        // After a failed read results is still 0, which is valid, so only the first warning is
        // logged.
        if (!validPlatform(results)) {
            logWrite(LOG_WARNING, kMethod, __LINE__, "Corrupt value for results_platform_ '" + std::to_string(results));
            ok = false;
        }
    }
    std::fclose(file);

    registration_platform_ = ok ? registration : 0;
    results_platform_ = ok ? results : 0;
    fileRead_ = ok;
    return ok;
}
