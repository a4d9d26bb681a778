#pragma once
// The RaceIt registration download: pages of registrations from a registration id on, each
// registration written over the record of its registration id (the "registration_id" field
// or the field mapped to it, a search field), else into a free slot; its columns mapped
// through RaceIt_fields_mapping.ini and its custom questions through
// RaceIt_custom_fields_mapping.ini, both of the race folder. The next start id is the last
// id read plus one, for the caller to keep only after a complete run.

#include "online/downloads/field_mapping.h"
#include "online/clients/raceit_client.h"

#include <atomic>
#include <functional>
#include <string>

struct FieldDef;

inline constexpr const char* kRaceItCustomMappingFile = "RaceIt_custom_fields_mapping.ini";

struct RaceItDownload {
    std::string eventId;
    int pageSize = 250;
    long long start = 0;
    // Told after each page with the registrations written so far.
    std::function<void(int written)> pageDone;
};

struct RaceItDownloadOutcome {
    enum class End { Done, Cancelled, Failed };
    End end = End::Failed;
    int written = 0;
    int broken = 0;           // registrations left unclosed in their page
    long long nextStart = 0;  // the start of the next incremental download
    int pages = 0;
};

// A value of exactly two '/' that reads as month/day/year, in the Settings' date format;
// other values as they are.
std::string raceItValue(const std::string& value);

// Runs the download on the calling thread. Boxes tell the user what failed.
RaceItDownloadOutcome downloadRaceItRegistrations(RaceItClient& client, const RaceItDownload& run, FieldDef* form,
                                                  FieldQuestion ask, const std::atomic<bool>& cancelled);
