#pragma once
// The replies of listing runs as the workstation reads them: the list of listing files, the
// messages the server sends while a run goes on (questions, notes, browse windows, displays,
// the end of the run and its output file), the size that leads a sent file, and the local
// name of an output file. The server writes the same forms (server/listing_requests.cpp,
// listing/listing_host.cpp, listing/listing_loader.cpp); none of these readers trusts a size,
// count or name it was sent.

#include "core/protocol/file_replies.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

// The local names of the server's temporary outputs.
inline constexpr const char* kTextOutputName = "QVTMP$$$.TXT";
inline constexpr const char* kHtmlOutputName = "QVTMP$$$.HTML";
// The output name the workstation shows without fetching anything.
inline constexpr const char* kUntitledOutput = "untitled.txt";
// Bytes of a listing file or output the workstation takes at most.
inline constexpr size_t kListingFileLimit = 64u << 20;
// Record numbers of a browse message at most.
inline constexpr int kBrowseRecordsLimit = 1 << 20;


// One message of the server while a listing runs.
struct ListingMessage {
    enum class Kind {
        End,               // "ACK": the run is over
        Error,             // "error|text": OK/Cancel, answered 'Y' or 'N'
        Warn,              // "warn|text": a warning, answered "ACK"; the run is over
        Info,              // "info|text": a note, answered "ACK"
        Query,             // "query|question|second text": a number and a flag
        QueryText,         // "querystr|title|title|keyword|value": a text
        RemoveDupsBrowse,  // "RemoveDupsBrowse|n": "ACK", then n record numbers
        IndexBrowse,       // "IndexBrowse|n": as RemoveDupsBrowse
        Cancel,            // "Cancel|text": the server gave the run up
        Announce,          // the announcer's display
        LiveResults,       // "LiveResultsEx": the live-results board
        Untitled,          // "untitled.txt"
        OutputFile,        // any other text: the name of the run's output file
        Refused,           // "NAK" in any form
    };
    Kind kind = Kind::OutputFile;
    // The message's fields after its word (for OutputFile the whole text).
    std::vector<std::string> fields;
    // RemoveDupsBrowse and IndexBrowse: the count, checked (0 when it is no count in range).
    int count = 0;
    // A browse count that is no number, negative or over kBrowseRecordsLimit.
    bool badCount = false;

    std::string field(size_t i) const { return i < fields.size() ? fields[i] : std::string(); }
};
ListingMessage parseListingMessage(std::string_view message);

// The length the server reads of the answer to a "querystr" message with these fields: the
// answer is cut to it so that nothing of it is left over for the next request.
size_t queryAnswerLimit(const ListingMessage& query);

// What the workstation does with an output file name: every output comes to its work folder.
enum class OutputKind {
    Text,     // the server's temporary text output: kept as kTextOutputName
    Html,     // the temporary HTML output: kept as kHtmlOutputName
    OwnFile,  // a file of its own (a DESTINATION): kept under its bare name
};
OutputKind outputKind(std::string_view name);

// The local name of an output file of that kind (nullopt for a bad name).
std::optional<std::string> localOutputName(std::string_view serverName, OutputKind kind);

// How a reply that may be a sized file begins: its first 4 bytes, or "NAK" alone. A size
// whose bytes begin "NAK" comes whole at once, so a reader that has "NAK" waits briefly for a
// fourth byte (isRefusalStart) before it takes the reply as a refusal.
enum class SizedReplyStart {
    Size,     // a size within the limit
    TooBig,   // a size over the limit, negative, or not 4 bytes
    Refused,  // "NAK" alone
    Message,  // "warn|" or "querystr|": the loader asks or warns before the size
};
SizedReplyStart sizedReplyStart(std::string_view first4, size_t limit);
// Whether the first 3 bytes are "NAK": a refusal, or the start of a size.
bool isRefusalStart(std::string_view first3);

}  // namespace protocol
