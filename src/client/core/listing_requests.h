#pragma once
#include "client/core/file_requests.h"
// The workstation's listing requests: the listing files it may run ("getLstFiles"), a listing
// file's text as the server's loader reads it ("GetQuoravelFile", in memory or into a
// folder), and a listing run on the server ("DoThisFile"), which serves the server's messages
// while the run goes on (questions, notes, browse windows) and fetches the run's output into
// the work folder. Each is one exchange on the link; a lost link or a reply out of shape is a
// failure the caller sees. Names the server sends are kept under their bare names in the work folder only.

#include "core/protocol/display_replies.h"
#include "listing/prt_ctl.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TCPClient;

// What the server's messages ask of the person at the workstation; the window side fills it.
// An empty function answers as Cancel would (and shows nothing).
struct ListingRunQuestions {
    // "error": an OK/Cancel box; true for OK.
    std::function<bool(const std::string& text)> okCancel;
    // "warn", "info" and "Cancel": a warning box.
    std::function<void(const std::string& text)> warn;
    // An information box ("No records to browse").
    std::function<void(const std::string& text)> inform;
    // "query": a number; nullopt when not answered.
    std::function<std::optional<int>(const std::string& question, const std::string& second)> askNumber;
    // "querystr": a text; nullopt when cancelled (sent as a blank).
    std::function<std::optional<std::string>(const std::string& title1, const std::string& title2,
                                             const std::string& keyword, const std::string& value)>
        askText;
    // "IndexBrowse" and "RemoveDupsBrowse": a browser over the records.
    std::function<void(const std::vector<int>& records)> browseListing;
    std::function<void(const std::vector<int>& records)> browseDuplicates;
    // "Announce" and "LiveResultsEx": the display the run hands over (the announcer with the
    // run's print-control record, the board with one byte per record, 1 = selected). Unset:
    // the display is refused.
    std::function<void(const protocol::AnnouncerMessage& message, const PrtCtl& prt)> openAnnouncer;
    std::function<void(const protocol::BoardMessage& message, std::vector<uint8_t> selected)> openLiveResults;
};

enum class ListingRunStatus {
    Ok,         // the run ended as the server meant it to (with or without output)
    Failed,     // the link was lost, or a message came out of shape
    Cancelled,  // the server gave the run up ("Cancel"); its text was shown
};

// The end of a run.
struct ListingRunEnd {
    // The output in the work folder; empty when the run had none or it could not be kept.
    std::filesystem::path output;
    // The run's print settings from the server, when an output came (its destination is
    // the local output).
    std::optional<PrtCtl> prt;
    // The output is a file the listing names (a DESTINATION), not the run's own output.
    bool ownFile = false;
};

enum class ListingFileStatus {
    Ok,
    Missing,  // the server has no such listing, or it is empty
    Warned,   // the server's loader warned (a file it includes is missing); the text is the warning
    Refused,  // "NAK": the role may not read listings, or the name was refused
    Failed,   // the link was lost or the reply was out of shape
};
// The listing file's lines, each ended by CR LF, into `text` (the warning when Warned).
[[nodiscard]] ListingFileStatus GetQuoravelFile(TCPClient& link, const std::string& name,
                                                const ListingRunQuestions& questions, std::string& text);
// The same exchange into folder/<bare name>: the loader's warnings are logged and its
// questions answered as Cancel would; the local file is written only when the whole text came.
[[nodiscard]] FileStatus GetQuoravelFile(TCPClient& link, std::string_view name, const std::filesystem::path& folder);

// Runs the listing on the server in the mode of prt's output flags (editor, preview, browser,
// else printer); its output is written into workFolder.
[[nodiscard]] ListingRunStatus DoThisFile(TCPClient& link, const std::string& listing, const PrtCtl& prt,
                                          const std::filesystem::path& workFolder,
                                          const ListingRunQuestions& questions, ListingRunEnd& end);
