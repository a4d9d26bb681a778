/*
 * Puts a running listing's questions, messages and result windows before the user, either at this
 * computer or at a client across a link. Both hosts answer the same calls: LocalListingHost uses
 * message boxes, input lines and the windows installed in the slot, while RemoteListingHost sends
 * a text with its fields separated by '|' and waits for the reply. A reply has to be read to its
 * end before the next message goes out, or the rest would be taken for the next answer. Over the
 * link, an empty optional means cancelled, no connection or no usable answer.
 */
#include "listing/listing_host.h"

#include "core/function_name.h"
#include "listing/display_hand_offs.h"
#include "listing/listing_online_hooks.h"
#include "racedb/race_files.h"
#include "racedb/selection_dialogs.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "listing/listing_keywords.h"
#include "core/message_boxes.h"
#include "core/sounds.h"
#include "core/status_text.h"
#include "core/ui_host.h"

#include <algorithm>
#include <cstdlib>

namespace {

// strtol stops at the first character that does not belong to the number: "12 km" gives 12, and
// text without a number gives 0. The local askNumber therefore returns 0 for such text and nullopt
// only for Cancel.
int leadingInt(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

std::string trimmedRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// A window of a local run that the program has not installed: nothing opens, and the log
// says so.
bool noWindow(const char* method, const char* what) {
    // The result is false in every case, so that callers can return it directly. __LINE__ is the
    // line of this helper, so `method` is what shows where the window was wanted.
    logWrite(2, method, __LINE__, std::string("No ") + what + " is installed: the listing shows nothing");
    return false;
}

}  // namespace

std::string localProblemText(const ListingProblem& p) {
    std::string text = p.message + "\n" + p.keyword + "     " + p.value;
    if (p.hasSource) {
        text += "\n\nSource: " + p.source + "\nLine: " + std::to_string(p.line) + "\nStatement: " + p.statement + " " +
                p.value;
    }
    return text;
}

// The slot is built on the first call, so it is ready even when the initialisation of a global
// elsewhere asks for it. Windows are installed through the returned reference.
Installed<ListingWindows>& listingWindowsSlot() {
    static Installed<ListingWindows> slot;
    return slot;
}

LocalListingHost& LocalListingHost::instance() {
    static LocalListingHost host;
    return host;
}

std::optional<int> LocalListingHost::askNumber(const std::string&, const std::string&, const std::string& localPrompt) {
    std::optional<std::string> answer = ui::uiHost().inputLine(kProductCaption, localPrompt, "", 132);
    if (!answer) return std::nullopt;
    return leadingInt(*answer);
}

std::optional<std::string> LocalListingHost::askText(const std::string&, const std::string&, const std::string&,
                                                     const std::string&, const std::string& localPrompt) {
    std::optional<std::string> answer = ui::uiHost().inputLine(kProductCaption, localPrompt, "", 80);
    // Cancel gives an empty string and not nullopt, so the caller cannot tell it from an empty
    // answer; askNumber does keep the two apart.
    if (!answer) return std::string();
    std::string text = answer->substr(0, 80);
    return trimmedRight(text);
}

bool LocalListingHost::reportError(const ListingProblem& problem) {
    simpleBeep();
    return ui::uiHost().showMessageBox(ui::BoxKind::OkCancel, "Error", localProblemText(problem)) == ui::BoxAnswer::Ok;
}

void LocalListingHost::reportWarning(const ListingProblem& problem) {
    simpleBeep();
    ui::uiHost().showMessageBox(ui::BoxKind::Info, "Error", localProblemText(problem));
}

// The text goes in as the argument of "%s", so that a '%' in it, as in "50% done", is shown and
// not read as a format. The three methods below do the same.
bool LocalListingHost::confirm(const std::string& text) { return okCancelBox("%s", text.c_str()); }

bool LocalListingHost::notice(const std::string& text) { return okCancelBox("%s", text.c_str()); }

void LocalListingHost::info(const std::string& text) { infoBox("%s", text.c_str()); }

void LocalListingHost::warning(const std::string& text) { warningBox("%s", text.c_str()); }

void LocalListingHost::progress(const std::string& text) {
    listingWindows().showProgress(text);
}

bool LocalListingHost::browseRecords(const std::vector<int>& records) {
    // A false from the window call is taken to mean that no window is installed; the log entry is
    // then the only trace of it.
    if (!listingWindows().browseListing(records)) return noWindow(QV_HERE, "listing browser");
    return true;
}

// ---- A client's run ----

std::optional<int> RemoteListingHost::askNumber(const std::string& value, const std::string& keyword,
                                                const std::string&) {
    // The client answers with two integers, the number and then a status, and both are read before
    // anything is decided. 12 and 1 give 12, while 12 and 0 give nullopt. Leaving after the number
    // would keep the status in the link, where the next question would read it as its answer.
    if (!link_.sendText("query|" + value + "|" + keyword)) return std::nullopt;
    std::optional<int> number = link_.receiveInt();
    if (!number) return std::nullopt;
    DebugLog("Got integer back from client %d", *number);
    std::optional<int> status = link_.receiveInt();
    if (!status) return std::nullopt;
    DebugLog("Got client response %d", *status);
    if (*status == 0) return std::nullopt;
    // The go-on flag is 0 or 1: anything else is no answer (a request sent meanwhile).
    if (*status != 1) return cancelRun();
    return *number;
}

// The return type std::nullopt_t converts to an optional of either kind, so askNumber and askText
// can both return this call directly.
std::nullopt_t RemoteListingHost::cancelRun() {
    logWrite(LOG_WARNING, QV_HERE, __LINE__,
             "\"" + link_.clientName() + "\" answered a question of its listing with something else");
    link_.sendText("Cancel|The answer to the listing's question was not understood");
    return std::nullopt;
}

std::optional<std::string> RemoteListingHost::askText(const std::string& title1, const std::string& title2,
                                                      const std::string& keyword, const std::string& value,
                                                      const std::string&) {
    std::string message = "querystr|" + title1 + "|" + title2 + "|" + keyword + "|" + value;
    DebugLog("%s", message.c_str());
    if (!link_.sendText(message)) return std::nullopt;
    std::optional<std::string> reply = link_.receiveReply(160);
    if (!reply) return std::nullopt;
    // A typed answer has no field separator and no control character: anything else is a
    // request the workstation sent meanwhile, never a file name or a value.
    for (char c : *reply)
        if (c == '|' || (static_cast<unsigned char>(c) < 0x20 && c != '\t')) return cancelRun();
    // For these keywords the log notes only that a reply came, not its text.
    if (isSecretListingKeyword(keyword)) DebugLog("Response from client received");
    else DebugLog("Response from client: %s", reply->c_str());
    return *reply;
}

// The client gets no source, line or statement, unlike the local box. No answer counts as a
// refusal, since only 'Y' gives true.
bool RemoteListingHost::reportError(const ListingProblem& p) {
    std::optional<char> answer = link_.askClient("error|" + p.message + "\n" + p.keyword + "     " + p.value);
    return answer && *answer == 'Y';
}

void RemoteListingHost::reportWarning(const ListingProblem& p) {
    std::string message = "warn|" + p.message + "\n" + p.keyword + "     " + p.value;
    DebugLog("%s", message.c_str());
    // askClient yields a single character, and the second read takes what the client sends after
    // it, so that it does not run into the next exchange. When the first answer fails there is no
    // second wait.
    if (!link_.askClient(message)) return;
    if (std::optional<std::string> reply = link_.receiveReply(10)) DebugLog("Reply from client - %s", reply->c_str());
}

bool RemoteListingHost::confirm(const std::string& text) {
    // Sent as "error" because that is the message whose answer is a 'Y' or something else; "info"
    // and "warn" bring no decision back.
    std::optional<char> answer = link_.askClient("error|" + text);
    return answer && *answer == 'Y';
}

// The client answers an "info" message with "ACK" (read whole, so that nothing of it is
// left for the next exchange).
bool RemoteListingHost::notice(const std::string& text) {
    // The wait starts only when the message went out. Receiving a reply is enough: its text is not
    // compared with "ACK".
    return link_.sendText("info|" + text) && link_.receiveReply(128).has_value();
}

void RemoteListingHost::info(const std::string& text) { notice(text); }

void RemoteListingHost::warning(const std::string& text) {
    if (link_.askClient("warn|" + text)) link_.receiveReply(10);
}

bool RemoteListingHost::browseRecords(const std::vector<int>& records) { return link_.sendIndexBrowse(records); }

// ---- Hand-offs and questions added by the later phases ----

bool LocalListingHost::askYesNo(const std::string& text) {
    return ui::uiHost().showMessageBox(ui::BoxKind::YesNoAlert, kProductCaption, text) == ui::BoxAnswer::Yes;
}

bool LocalListingHost::browseDuplicates(const std::vector<int>& records) {
    if (!listingWindows().browseDuplicates(records))
        return noWindow(QV_HERE, "duplicates browser");
    return true;
}

bool LocalListingHost::openAnnouncer(const AnnouncerHandOff& handOff) {
    if (!listingWindows().openAnnouncer(handOff)) return noWindow(QV_HERE, "announcer window");
    return true;
}

bool LocalListingHost::openLiveResults(const LiveResultsHandOff& handOff) {
    if (!listingWindows().openLiveResults(handOff))
        return noWindow(QV_HERE, "live-results board");
    return true;
}

std::optional<std::string> LocalListingHost::askPlaceholder(const std::string& heading, bool& ignore) {
    ignore = false;
    // The outer optional is empty when no dialog is installed, the inner one when the dialog gave
    // no text. The caller gets nullopt for both, and only the first is logged.
    std::optional<std::optional<std::string>> answer = listingWindows().askPlaceholder(heading, ignore);
    if (!answer) {
        noWindow(QV_HERE, "column dialog");
        return std::nullopt;
    }
    return *answer;
}

bool RemoteListingHost::askYesNo(const std::string& text) {
    std::optional<char> answer = link_.askClient("error|" + text);
    return answer && *answer == 'Y';
}

// The client shows its column dialog: "querystr|Placeholder|<choices, ';' between>|<heading>|".
// Its answer is the chosen text, a first byte 255 for Ignore, or nothing for Cancel. With the
// Pellmark service the choices are its result fields, and the answer is the chosen field's id.
std::optional<std::string> RemoteListingHost::askPlaceholder(const std::string& heading, bool& ignore) {
    // Cleared first, so that the early returns below do not leave an old value with the caller.
    ignore = false;
    std::vector<std::string> choices;
    std::vector<std::string> ids;
    if (const int platform = currentOnlinePlatform(); platform == kPlatformPellmark) {
        // Labels and ids run in parallel: the label at one index stands for the id at the same
        // index, so the two lists must keep the same order and length. When the mapping cannot be
        // read both stay empty, and the question goes out without choices.
        if (std::optional<GetPXHeader::ResultFields> fields =
                GetPXHeader::readResultFields(raceFiles().openForReading("PellmarkMapping.txt"))) {
            choices = std::move(fields->labels);
            ids = std::move(fields->ids);
        }
    } else {
        choices = GetHeader::placeholdersFor(platform);
    }
    std::string list;
    for (const std::string& c : choices) list += (list.empty() ? "" : ";") + c;
    if (!link_.sendText("querystr|Placeholder|" + list + "|" + heading + "|")) return std::nullopt;
    std::optional<std::string> reply = link_.receiveReply(48);
    if (!reply) return std::nullopt;
    std::string answer = trimmedRight(*reply);
    while (!answer.empty() && (answer.back() == '\r' || answer.back() == '\n' || answer.back() == '\0'))
        answer.pop_back();
    // The cast matters: where char is signed, byte 255 reads as -1 and would never equal 255.
    // Ignore returns an empty string with the flag set, which keeps it apart from the nullopt of
    // Cancel.
    if (!answer.empty() && static_cast<unsigned char>(answer[0]) == 255) {
        ignore = true;
        return std::string();
    }
    if (answer.empty()) return std::nullopt;
    if (!ids.empty()) {
        // With the labels "Bib", "Name" and "Time", the answer "Name" is found at index 1 and
        // becomes ids[1]. Of two equal labels the first one counts, and an answer that is not
        // among the labels is returned as it came.
        auto chosen = std::find(choices.begin(), choices.end(), answer);
        if (chosen != choices.end()) answer = ids[static_cast<size_t>(chosen - choices.begin())];
    }
    return answer;
}
