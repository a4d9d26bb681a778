#pragma once
// The ChronoTrack Live registration download: CSV pages of the event's entries (or of one
// race's, or its teams or groups) through the client, each column to its field
// (ctlive_mapping.h), each row written over the record of the same key ("entry_id", or
// "team_id" for teams, as mapped) or as a new record, one locked write a row. A page of as
// many rows (written and dropped as WITHDRAWN or DEFERRED) as the page size asks for the next.
// The highest "entry_mtime" seen is the run's new stamp, for the caller to keep only after a
// complete run that wrote records.

#include "online/clients/ctlive_client.h"
#include "online/downloads/field_mapping.h"

#include <atomic>
#include <functional>
#include <string>

struct FieldDef;

struct CTLiveDownload {
    CTLiveResource what = CTLiveResource::EventEntries;
    const CTLiveRace* race = nullptr;  // for RaceEntries
    bool incremental = false;
    long long stamp = 0;  // the stamp kept from the last download (entries changed after it)
    int pageSize = 1000;
    // Told after each page with the records written so far.
    std::function<void(int written)> pageDone;
};

struct CTLiveOutcome {
    enum class End { Done, Cancelled, Failed };
    End end = End::Failed;
    int written = 0;
    int pages = 0;
    long long tracked = 0;  // the highest entry_mtime seen (0 when none)
    std::string message;    // for the wait dialog's bottom line
};

CTLiveOutcome downloadCTLive(CTLiveClient& client, const CTLiveDownload& run, FieldDef* form, FieldQuestion ask,
                             const std::atomic<bool>& cancelled);
