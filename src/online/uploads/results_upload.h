#pragma once
// A listing's results file ("<set name>.GRU" in the race folder: a header line of column
// names, then one result row a line) posted to a RunSignUp result set in chunks of 500 rows.
// A complete results file (first row placed 1) clears the set first, once everything the
// upload needs has been read (the file, the set's custom fields): a failure before the clear
// leaves the public results as they were. A chunk counts as sent only when the service
// accepted it; a chunk that fails is sent again (kChunkTries in all) before the upload ends,
// and the message then says what the set's public results hold.

#include "online/uploads/result_sets.h"

#include <chrono>
#include <string>
#include <string_view>

inline constexpr int kResultsChunkRows = 500;
inline constexpr int kChunkTries = 3;

// The pauses after each chunk, after the last and before a chunk is sent again; zero in tests.
struct ResultsUploadPauses {
    std::chrono::milliseconds afterChunk{1000};
    std::chrono::milliseconds atEnd{500};
    std::chrono::milliseconds beforeRetry{2000};
};

// What an upload or clear reply says.
struct ResultsUploadReply {
    bool accepted = false;    // an object without a non-null "error"
    bool setDeleted = false;  // "error"."error_msg" begins with "Result set deleted"
    std::string message;      // "error"."error_msg", when given
};
ResultsUploadReply parseResultsUploadReply(std::string_view reply);

// True when the file's first result row has exactly "1" in its "place" column.
bool resultsFileStartsComplete(const std::string& path);

struct ResultsUploadOutcome {
    OnlineStatus status = OnlineStatus::NotAvailable;
    int rowsSent = 0;         // rows of the accepted chunks
    int chunksSent = 0;       // accepted requests
    bool setDeleted = false;  // the service no longer has the set (its list file is gone)
    bool cleared = false;     // the set's earlier results were cleared
    std::string message;      // for the user when not Ok: what failed and what the set now holds
};

// Uploads "<name>.GRU" of the race folder: to set `setId` (full results), or by name (CSV
// import) when `csvImport`. setId is also the set a complete upload clears first.
ResultsUploadOutcome uploadResultsFile(ServiceClient& client, const ResultSetTarget& target, long long setId,
                                       const std::string& name, bool csvImport,
                                       const ResultsUploadPauses& pauses = {});
