#pragma once
// Sending registrations to the ChronoTrack Live event: the CSV document of the records (the
// columns "CTLive_fields_mapping.ini" maps, under the service's names; a record without an
// external id is given the next one, kept in its record), its upload (two or more records as
// a job whose progress is followed), and the entry ids of the reply written into the mapped
// "entry_id" field. Each element of the reply finds its record by the external id the
// document sent; an empty entry id is never written, and a failed request writes nothing.

#include "online/clients/ctlive_client.h"
#include "online/uploads/entrant_export.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct FieldDef;

// The document of the records in list order; `listed` gets the records in it and their
// external ids. False (after a box) without an external-id field or when a record cannot be
// read or written.
struct CTLiveDocument {
    std::string text;
    std::vector<int> records;
    std::vector<std::string> externalIds;
};
[[nodiscard]] bool buildCTLiveDocument(FieldDef* form, const std::vector<int>& records, CTLiveDocument& document);
// The same through a listing's columns (named by their fields' labels): the data columns the
// mapping names, under the service's names, and the results columns, with the listing's
// delimiter and header choice.
[[nodiscard]] bool buildCTLiveListingDocument(FieldDef* form, std::vector<EntrantColumn> columns,
                                              const std::vector<int>& records, char delimiter, bool header,
                                              CTLiveDocument& document);

// The records of the menu upload: every live record (all), or those changed since the last
// upload (a stamp after it; with none, a stamp or a blank entry id).
std::vector<int> ctLiveUploadRecords(FieldDef* form, bool all, const std::string& lastUpload);

struct CTLiveUploadRun {
    std::chrono::milliseconds pollInterval{2000};
    // The job's status, rows done and percent done after each progress reply.
    std::function<void(const std::string& status, const std::string& rows, const std::string& percent)> progress;
    // A rejected entry's element; false stops showing them.
    std::function<bool(const std::string& element)> showRejected;
};

struct CTLiveUploadOutcome {
    OnlineStatus status = OnlineStatus::NetworkFailed;
    int written = 0;   // entry ids written
    int rejected = 0;  // elements with a FAILURE status
};

CTLiveUploadOutcome uploadCTLiveDocument(CTLiveClient& client, FieldDef* form, const CTLiveDocument& document,
                                         const CTLiveUploadRun& run, const std::atomic<bool>& cancelled);

// The race's client with its event, for the uploads of listings and data entry; null after a
// box (`noLogin` when no login is stored).
std::shared_ptr<CTLiveClient> ctLiveUploadClient(const char* noLogin);
// Sends the document in the foreground: rejected entries are shown one by one until No, a
// failed request says so. The number of entry ids written; -1 when the request failed.
int sendCTLiveDocument(CTLiveClient& client, FieldDef* form, const CTLiveDocument& document);
