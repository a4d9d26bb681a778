#pragma once
// What a listing run hands to the online services: registration uploads of the listed
// records, result uploads, the downloads a listing starts, the registration ids it stores and
// the reports of a listing-file run. The online layer's start-up wiring fills these hooks;
// without one, the step does nothing.

#include "racedb/delimited_export.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class RecordEngine;
struct ListingDef;
struct PrtCtl;

struct ListingOnlineHooks {
    // Writes the records in the upload layout of an online system (kinds 1, 3 to 7, 10, 11)
    // through its field-mapping file; the arguments as a plain export takes them.
    std::function<void(RecordEngine& db, const std::vector<ExportColumn>& columns, FILE* file,
                       const std::vector<int>& records, char delimiter, bool header, bool isoDates, int kind,
                       int firstRow)>
        exportForSystem;
    // Writes "RunSignUpJsonUpload.txt", the participants document of the listed records.
    std::function<void(RecordEngine& db, const std::vector<int>& records)> exportParticipants;
    // Sends an upload file to the registration service (event id, second id, flag).
    std::function<void(const std::string& file, const std::vector<int>& records, RecordEngine& db,
                       const std::string& eventId, const std::string& secondId, bool flag)>
        registrationUpload;
    // ChronoTrack Live and Xact registration uploads of the listed records.
    std::function<void(const std::string& file, const std::vector<int>& records, RecordEngine& db)> ctLiveRegistrations;
    std::function<void(const std::string& file, const std::vector<int>& records, RecordEngine& db)> xactRegistrations;
    // Records the time of the last upload.
    std::function<void()> saveUploadTime;
    // RESULTS TO Xact and RESULTS TO Active: the listed records' results.
    std::function<void(const ListingDef& def, const std::vector<int>& records)> xactTimes;
    std::function<void(const ListingDef& def, const std::vector<int>& records)> activeWorksResults;
    // DOWNLOAD FROM ctlive: the ChronoTrack Live download command of the main window.
    std::function<void()> ctLiveDownload;
    // SYNC TO RACE.INI: one registration id per record number, stored in the race's online
    // profile, which is then saved.
    std::function<void(const std::vector<std::string>& ids)> storeRegistrationIds;
    // The external report of a listing-file run, by its code (1 ChronoTrack Live, 3, 5 and
    // 7 RunSignUp-style, 12 TFRRS, 13 Pellmark); the record is the run's own.
    std::function<void(int code, const PrtCtl& record)> externalReport;
    // Stores the current online platform as the race's results platform; false when it
    // could not be kept.
    std::function<bool()> storeResultsPlatform;
    // The registration ids the race holds for the online results service (one per record
    // number, empty when none), for the rows of a results document.
    std::function<std::vector<std::string>()> registrationIds;
    // The first race id of the TFRRS service's saved race list, empty when none.
    std::function<std::string()> tfrrsMeetId;
};

ListingOnlineHooks& listingOnlineHooks();

// The online platform codes the listing engine acts on.
inline constexpr int kPlatformCtLive = 4;
inline constexpr int kPlatformPellmark = 8;
inline constexpr int kPlatformRunSignUp = 10;
inline constexpr int kPlatformTfrrs = 18;
inline constexpr int kPlatformResults = 17;
inline constexpr int kPlatformMyLaps = 19;

// The current online platform of the race (the main window's online system).
int currentOnlinePlatform();
