#pragma once
// The Xact registration download: entrant.prepare_retrieve since the client's version mark,
// the columns mapped through Xact_fields_mapping.ini of the race folder (each unknown column
// asked once), then the entrants in chunks, each written over the record whose key in the
// first column's search field matches, else into a free slot. A record found keeps what the
// download does not fill (bibs and chips given here). The highest "version" seen is the new
// mark, for the caller to keep only after a complete run.

#include "online/downloads/field_mapping.h"
#include "online/clients/xact_client.h"

#include <atomic>
#include <functional>
#include <string>

struct FieldDef;

inline constexpr const char* kXactHeadersFile = "XactHeaders.ini";
inline constexpr const char* kXactDataTypesFile = "XactDataTypes.ini";

struct XactDownload {
    int rowsPerChunk = 1000;
    // Told after each chunk with the entrants written so far.
    std::function<void(int written)> chunkDone;
};

struct XactDownloadOutcome {
    enum class End { Done, Cancelled, Failed };
    End end = End::Failed;
    int written = 0;
    int highestVersion = 0;  // at least the mark the run started from
    int chunks = 0;          // entrant.retrieve calls made
};

// Runs the download on the calling thread. Boxes tell the user what failed.
XactDownloadOutcome downloadXactEntrants(XactClient& client, const XactDownload& run, FieldDef* form,
                                         FieldQuestion ask, const std::atomic<bool>& cancelled);
