// "DoThisFile": a listing run for the client on the server's race, and the turn that hands
// the client the run's print settings after it has fetched the output.

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/protocol/protocol_words.h"
#include "core/protocol/wire_ints.h"
#include "listing/display_hand_offs.h"
#include "listing/prt_ctl.h"
#include "racedb/race_files.h"
#include "server/client_listing_run.h"
#include "server/connection_links.h"
#include "server/display_messages.h"
#include "server/request_table.h"
#include "server/role_lists.h"
#include "server/server_shared.h"

#include <chrono>

using namespace protocol;

// Checks the request, the role's right, the file name and the role's list in that order, and runs
// the listing only when all of them pass. A run with output leaves listing_ alive for
// listingAcknowledgeTurn(); the other ways out drop it.
void TCPServer::doThisFile(const Message& m) {
    const std::string& word = m.command();
    // A bare "NAK" would be taken by the client as an output file name: a refused run is
    // answered "Cancel" with the reason, which ends the client's run.
    auto cancel = [&](const std::string& why) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__,
                 "Refused \"" + word + "\" of \"" + clientName() + "\": " + why);
        sendCancel(why);
    };
    // The mode may be left out, and the run then gets 0. When it is given it must be a number from
    // 0 to 3, so 4 or a word is refused.
    std::optional<int> mode = m.strictNumber(2);
    if (!m.endsAfter(3) || !m.field(1) || (m.field(2) && (!mode || *mode < 0 || *mode > 3))) {
        cancel("The listing request is not understood");
        return;
    }
    if (!holdsRight(RequestRight::RunListings, role_)) {
        cancel("Your role may not run listings");
        return;
    }
    const std::string file = m.text(1);
    // Only the part before the first space is checked as a file name: "A.LST 2" gives "A.LST", and
    // text without a space is taken whole. The runner still gets the full text.
    const std::string name = file.substr(0, file.find(' '));
    // A separator would let the name point into another folder, so it is refused even if the rest
    // of the name would pass.
    if (!isRaceFileName(name) || name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
        cancel("Warning! Cannot find file: " + name);
        return;
    }
    // A role without a list is not restricted here; once there is a list, the listing must be on
    // it.
    if (std::optional<std::vector<std::string>> list = readRoleList(role_.name)) {
        if (!roleListHas(*list, listingNameOf(name))) {
            cancel("Your role may not run " + name);
            return;
        }
    }

    listing_ = std::make_unique<ListingRun>(*listingLink_, database_.get());
    listingLink_->beginRun();
    DebugLog("listing->DoThisFile:%s", file.c_str());
    const int result = listing_->runner.DoThisFile(file, mode.value_or(0));
    DebugLog("DoThisFile return:%d", result);
    // When the server is stopping, the run is dropped and the client gets no answer.
    if (stopping_) {
        listing_.reset();
        return;
    }
    // The output's name is sent in place of an ACK. The run has to outlive this turn because its
    // print settings are sent only after the client acknowledges, so it is dropped here only if
    // the name could not be sent.
    if (result == 1 && !listingLink_->clientEnded) {
        listingOutput_ = listing_->runner.getOutputFile();
        listingOutputIsTemporary_ = listingOutput_ == listing_->runner.tmpFileName();
        if (sendText(listingOutput_)) state_ = ConnectionState::ListingAcknowledge;
        else listing_.reset();
        return;
    }
    listing_.reset();
    // The client waits for the end of its run unless it has given the run up itself.
    if (!listingLink_->clientEnded) sendAck();
}

// Takes one answer and then ends the run whatever it was. An ACK is answered with the packed print
// settings; any other answer gets nothing, and a failed receive ends the connection as well.
void TCPServer::listingAcknowledgeTurn() {
    DebugLog("Listing: Should get ACK");
    std::string answer;
    if (socket_.receiveOnce(answer, kListingAckLimit) != ConnectionSocket::Result::Ok) {
        listing_.reset();
        endConnection();
        return;
    }
    if (answer.compare(0, 3, kAck) == 0 && listing_) {
        auto block = packPrtCtl(*listing_->runner.prtCtl());
        if (!sendBytes(std::string_view(reinterpret_cast<const char*>(block.data()), block.size()))) endConnection();
    }
    listing_.reset();
}

// ---- Displays handed to the client by its run ----

bool TCPServer::sendCancel(const std::string& text) { return sendText(std::string(kCancel) + "|" + text); }

// Waits for the client's answer to a display request. Without an answer it gives nullopt, and
// except when the server is stopping the connection has then been ended, so callers just return
// false and send nothing more.
std::optional<std::string> TCPServer::receiveAnswer(size_t maxLength, const char* request) {
    if (stopping_) return std::nullopt;
    // One deadline is set for the whole wait, counted from this call.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(shared_.settings.replyTimeoutSeconds);
    std::string answer;
    const ConnectionSocket::Result result = socket_.receiveOnce(answer, maxLength, deadline);
    if (result == ConnectionSocket::Result::Ok) return answer;
    if (result == ConnectionSocket::Result::TimedOut) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__,
                 "No answer from \"" + clientName() + "\" to " + request + " within " +
                     std::to_string(shared_.settings.replyTimeoutSeconds) + " seconds");
        // A late answer would be taken for a request: the client's run cannot go on in step.
        sendCancel("The server had no answer from this workstation");
    } else {
        DebugLog("Connection closed");
    }
    endConnection();
    return std::nullopt;
}

// Always returns false, so that a caller can cancel the run and report failure in one statement.
// The log gets the answer's length, not its text. The connection is left open.
bool TCPServer::refuseDisplay(const char* request, const std::string& answer) {
    logWrite(
        LOG_WARNING, QV_HERE, __LINE__,
        "\"" + clientName() + "\" did not take " + request + " (answer of " + std::to_string(answer.size()) + " bytes)");
    sendCancel("The workstation did not take the listing's display");
    return false;
}

namespace {
// Only the first three characters are compared, so text after them does not matter. An empty or
// shorter answer is simply no match.
bool isAck(const std::string& answer) { return answer.compare(0, 3, kAck) == 0; }
}  // namespace

// Sends the number of records first and the records themselves only after the client's ACK. For
// three records the first message ends in "|3". With none, the exchange is complete at the ACK and
// no empty block follows.
bool TCPServer::sendRemoveDupsBrowse(const std::vector<int>& records) {
    if (!sendText(std::string(kRemoveDupsBrowse) + "|" + std::to_string(records.size()))) return false;
    std::optional<std::string> answer = receiveAnswer(24, kRemoveDupsBrowse);
    if (!answer) return false;
    if (!isAck(*answer)) return refuseDisplay(kRemoveDupsBrowse, *answer);
    return records.empty() || sendBytes(intArrayBytes(records));
}

bool TCPServer::sendAnnounce(const AnnouncerHandOff& handOff) {
    const std::string message = announceMessage(handOff);
    // Checked before anything is sent, so the client gets either the whole message or a cancel. A
    // message of exactly the limit still goes.
    if (message.size() > kListingMessageLimit) {
        sendCancel("The announcer has more fields than a workstation can take");
        return false;
    }
    if (!sendText(message)) return false;
    std::optional<std::string> answer = receiveAnswer(8191, kAnnounce);
    if (!answer) return false;
    if (!isAck(*answer)) return refuseDisplay(kAnnounce, *answer);
    auto block = packPrtCtl(handOff.prt);
    return sendBytes(std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
}

// Takes two acknowledged steps: the message, then the selection. The second ACK matters as much as
// the first, since true tells the caller that the client has taken both.
bool TCPServer::sendLiveResults(const LiveResultsHandOff& handOff) {
    const std::string message = liveResultsMessage(handOff);
    if (message.size() > kListingMessageLimit) {
        sendCancel("The live results have more fields than a workstation can take");
        return false;
    }
    if (!sendText(message)) return false;
    std::optional<std::string> answer = receiveAnswer(2047, kLiveResultsEx);
    if (!answer) return false;
    if (!isAck(*answer)) return refuseDisplay(kLiveResultsEx, *answer);
    // The selection is its length as an integer followed by one byte for each entry, so an empty
    // selection still sends the length 0.
    std::string selection = intBytes(static_cast<int>(handOff.selected.size()));
    selection.append(handOff.selected.begin(), handOff.selected.end());
    if (!sendBytes(selection)) return false;
    answer = receiveAnswer(2047, kLiveResultsEx);
    if (!answer) return false;
    if (!isAck(*answer)) return refuseDisplay(kLiveResultsEx, *answer);
    return true;
}
