// "DoThisFile": a listing run for the client on the server's race, and the turn that hands
// the client the run's print settings after it has fetched the output.

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/protocol/protocol_words.h"
#include "listing/prt_ctl.h"
#include "racedb/race_files.h"
#include "server/client_listing_run.h"
#include "server/connection_links.h"
#include "server/request_rights.h"
#include "server/role_lists.h"

using namespace protocol;

bool TCPServer::listingRequest(const Message& m) {
    const std::string& word = m.command();
    if (word != kDoThisFile) return false;
    // A bare "NAK" would be taken by the client as an output file name: a refused run is
    // answered "Cancel" with the reason, which ends the client's run.
    auto cancel = [&](const std::string& why) {
        logWrite(LOG_WARNING, "TCPServer::listingRequest", __LINE__,
                 "Refused \"" + word + "\" of \"" + clientName_ + "\": " + why);
        sendText(std::string(kCancel) + "|" + why);
    };
    std::optional<int> mode = m.strictNumber(2);
    if (!m.endsAfter(3) || !m.field(1) || (m.field(2) && (!mode || *mode < 0 || *mode > 3))) {
        cancel("The listing request is not understood");
        return true;
    }
    if (!canRunListings(role_)) {
        cancel("Your role may not run listings");
        return true;
    }
    const std::string file = m.text(1);
    const std::string name = file.substr(0, file.find(' '));
    if (!isRaceFileName(name) || name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
        cancel("Warning! Cannot find file: " + name);
        return true;
    }
    if (std::optional<std::vector<std::string>> list = readRoleList(role_.name)) {
        if (!roleListHas(*list, listingNameOf(name))) {
            cancel("Your role may not run " + name);
            return true;
        }
    }

    listing_ = std::make_unique<ListingRun>(*listingLink_, database_.get());
    listingLink_->beginRun();
    DebugLog("listing->DoThisFile:%s", file.c_str());
    const int result = listing_->runner.DoThisFile(file, mode.value_or(0));
    DebugLog("DoThisFile return:%d", result);
    if (stopping_) {
        listing_.reset();
        return true;
    }
    if (result == 1) {
        listingOutput_ = listing_->runner.getOutputFile();
        if (sendText(listingOutput_)) state_ = ConnectionState::ListingAcknowledge;
        else listing_.reset();
        return true;
    }
    listing_.reset();
    // The client waits for the end of its run unless it has given the run up itself.
    if (!listingLink_->clientEnded) sendAck();
    return true;
}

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
