#pragma once
// Remembers, for the open race, the online platform its registrations came from and the one
// its results were last uploaded to. Both live in a file of the race folder ("race_data.pd"):
// two signed 32-bit little-endian platform numbers, registration first, 8 bytes in all.
// Platform numbers are those of the online-platform name table (0 to 22); 0 means none known.
//
// One process-wide instance; every operation but GetInstance holds the store's mutex, so
// the UI thread and the download threads may call it.

#include <string>

inline constexpr const char* kRacePlatformStoreFile = "race_data.pd";
inline constexpr int kRacePlatformStoreExists = -110001;
inline constexpr int kRacePlatformStoreNotBuilt = -110002;
inline constexpr int kRacePlatformStoreNoFileName = -110003;

class RacePersistentAgent {
public:
    // Builds the instance for the file name (such as "race_data.pd") and reads the file once.
    // 0, or kRacePlatformStoreExists, kRacePlatformStoreNoFileName, kRacePlatformStoreNotBuilt.
    static int CreateInstance(const std::string& fileName);
    static void DestroyInstance();
    static RacePersistentAgent* GetInstance();

    // The held value when non-zero, else what the file holds (0 when it cannot be read).
    int GetRegistrationPlatform();
    int GetResultsPlatform();
    // True when the value was already held or the file was written. The value stays set in
    // memory when the write fails.
    bool SetRegistrationPlatform(int platform);
    bool SetResultsPlatform(int platform);

    RacePersistentAgent(const RacePersistentAgent&) = delete;
    RacePersistentAgent& operator=(const RacePersistentAgent&) = delete;

private:
    explicit RacePersistentAgent(std::string fileName);
    ~RacePersistentAgent();

    // The held values belong to one race folder; when the folder changes they start over at 0.
    void followRaceFolder();
    int heldOrRead(int& held);
    bool setPlatform(int& held, int platform);
    bool persist();
    bool retrieve();

    std::string file_name_;
    int registration_platform_ = 0;
    int results_platform_ = 0;
    std::string heldFolder_;  // race folder text the held values were read or written for
    bool fileRead_ = false;   // the held values are the file's (read or written)
};
