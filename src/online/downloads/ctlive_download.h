#pragma once
// The ChronoTrack Live registration download: CSV pages of the event's entries (or of one
// race's, or its teams or groups) through the client, each column to its field
// (ctlive_mapping.h), each row written over the record of the same key ("entry_id", or
// "team_id" for teams, as mapped) or as a new record, one locked write a row. A page of as
// many rows (written and dropped as WITHDRAWN or DEFERRED) as the page size asks for the next.
//
// The service pages by page number, in an order it does not publish: a row that changes or
// leaves while the pages are read may move another into a page already read. So a run of
// more than one page reads them again from page 1 until a pass brings nothing new
// (page_passes.h); a row read again is written only when it changed. A run that cannot be
// sure it read every row fails with a word.
//
// The run's new stamp is the newest "entry_mtime" read, held before the service's clock at
// its first reply as far as the stamps read allow (stamp_bounds.h): a change made while the
// run read, or a registration stamped ahead of that clock, comes again by the next run. The
// caller keeps it only after a complete run that wrote records. Of a registration stamped
// ahead the timer is told once.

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
    int written = 0;  // entries stored, each once however often it was read
    int pages = 0;
    long long tracked = 0;  // the stamp to keep (see above); the run's own when none was read
    std::string message;    // for the wait dialog's bottom line (a failed run's, told in a box too)
    std::string failure;    // Failed: what went wrong, in words for the sync's state
};

CTLiveOutcome downloadCTLive(CTLiveClient& client, const CTLiveDownload& run, FieldDef* form, FieldQuestion ask,
                             const std::atomic<bool>& cancelled);
