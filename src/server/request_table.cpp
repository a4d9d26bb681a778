// The request table and the dispatch of one request to its row.

#include "server/request_table.h"

#include "core/debug_log.h"
#include "core/protocol/listing_replies.h"
#include "core/protocol/protocol_words.h"
#include "core/protocol/request_forms.h"
#include "server/race_facade.h"
#include "core/protocol/role_rights.h"

#include <algorithm>

using namespace protocol;

const std::vector<RequestRow>& TCPServer::requestTable() {
    using R = RequestRight;
    constexpr RightRefusal nak = RightRefusal::Nak;
    constexpr RightRefusal byHandler = RightRefusal::ByHandler;
    static const std::vector<RequestRow> rows = {
        // Log-on and keep-alive.
        {kHello, R::Anyone, nak, &TCPServer::Hello},
        {kPing, R::Anyone, nak, &TCPServer::ping},
        {kRaceId, R::LoggedOn, nak, &TCPServer::raceId},
        // Counts and fields.
        {kGetNRecords, R::LoggedOn, nak, &TCPServer::getNRecords},
        {kGetNCompetitors, R::LoggedOn, nak, &TCPServer::getNCompetitors},
        {kGetNoOfFields, R::LoggedOn, nak, &TCPServer::getNoOfFields},
        {kGetBibFieldNo, R::LoggedOn, nak, &TCPServer::getBibFieldNo},
        {kGetCurrRecord, R::UseDataEntry, nak, &TCPServer::getCurrRecord},
        {kGetFieldLength, R::LoggedOn, nak, &TCPServer::getFieldLength},
        {kGetFieldName, R::LoggedOn, nak, &TCPServer::getFieldName},
        {kGetFieldInfo, R::LoggedOn, nak, &TCPServer::getFieldInfo},
        // Records.
        {kReadRec, R::ReadRecords, nak, &TCPServer::readRec},
        {kReadRecs, R::ReadRecords, nak, &TCPServer::readRecs},
        {kReadField, R::ReadRecords, nak, &TCPServer::readField},
        {kReadFieldBuffer, R::ReadRecords, nak, &TCPServer::readFieldBuffer},
        {kGetRecord, R::UseDataEntry, nak, &TCPServer::getRecord},
        {kSetRecord, R::UseDataEntry, nak, &TCPServer::setRecord},
        {kWriteRec, R::ChangeRecords, nak, &TCPServer::writeRec},
        {kSetNRecords, R::CreateRecords, nak, &TCPServer::setNRecords},
        {kSetNCompetitors, R::EditRecords, nak, &TCPServer::setNCompetitors},
        {kSetCurrRecord, R::UseDataEntry, nak, &TCPServer::setCurrRecord},
        {kPutDb, R::AddRunners, nak, &TCPServer::putDb},
        {kSwapRegId, R::EditRecords, nak, &TCPServer::swapRegId},
        // Indexes.
        {kCreateIndex, R::ReadRecords, nak, &TCPServer::createIndex},
        {kReCreateIndex, R::ReadRecords, nak, &TCPServer::reCreateIndex},
        // Services of the server.
        {kStuffInKeyboard, R::TypeKeys, nak, &TCPServer::stuffInKeyboard},
        {kSendSms, R::SendTextMessages, nak, &TCPServer::sendSms},
        {kInstantPrint, R::ReadRecords, nak, &TCPServer::instantPrint},
        // Data entry and results stores: each operation has a row of its own.
        {kEnter, R::PerOperation, nak, &TCPServer::enterRequest},
        {kResults, R::PerOperation, nak, &TCPServer::resultsRequest},
        // Listings and files.
        {kDoThisFile, R::RunListings, byHandler, &TCPServer::doThisFile},
        {kGetFile, R::PerFile, nak, &TCPServer::getFile},
        {kGetFileSize, R::PerFile, nak, &TCPServer::getFileSize},
        {kGetQuoravelFile, R::UseListings, nak, &TCPServer::getQuoravelFile},
        {kSendFile, R::PerFile, nak, &TCPServer::sendFile},
        {kCheckColorPriority, R::UseListings, nak, &TCPServer::checkColorPriority},
        {kGetComment, R::UseListings, nak, &TCPServer::getComment},
        {kGetLstFiles, R::RunListings, byHandler, &TCPServer::getLstFiles},
    };
    return rows;
}

const std::vector<std::string_view>& nonRequestWords() {
    static const std::vector<std::string_view> words = {
        kAck,
        kNak,
        kLogonRequired,
        kRole,
        kVersionError,
        kLogon,
        kLogonEnd,
        kIndexBrowse,
        kCancel,
        kRemoveDupsBrowse,
        kAnnounce,
        kLiveResultsEx,
        kListEnd,
        // Output names the server sends at the end of a client's listing run.
        kTextOutputName,
        kHtmlOutputName,
        kUntitledOutput,
        // The marks of a write that only adds ("WriteRec|n|add") and of one that keeps the
        // record's live flag ("WriteRec|n|keep").
        kAddsRecord,
        kKeepsLiveFlag,
    };
    return words;
}

bool holdsRight(RequestRight right, const RoleRecord& r) {
    switch (right) {
    case RequestRight::Anyone:
    case RequestRight::LoggedOn:
    case RequestRight::PerFile:
    case RequestRight::PerOperation: return true;
    case RequestRight::ReadRecords: return canReadRecords(r);
    case RequestRight::UseDataEntry: return canUseDataEntry(r);
    case RequestRight::CreateRecords: return canCreateRecords(r);
    case RequestRight::EditRecords: return canEditRecords(r);
    case RequestRight::ChangeRecords: return canCreateRecords(r) || canEditRecords(r) || canDeleteRecords(r);
    case RequestRight::AddRunners: return canAddRunners(r);
    case RequestRight::TypeKeys: return r.typeKeys != 0;
    case RequestRight::SendTextMessages: return r.sendTextMessages != 0;
    case RequestRight::UseListings: return canRunListings(r) || canEditListings(r);
    case RequestRight::RunListings: return canRunListings(r);
    }
    return false;
}

void TCPServer::carryOut(const Message& m) {
    const std::string& word = m.command();
    const auto& rows = requestTable();
    auto found = std::find_if(rows.begin(), rows.end(), [&](const RequestRow& row) { return word == row.word; });
    if (found == rows.end() || found->right != RequestRight::Anyone) {
        if (!loggedOn_) {
            refuse(word, "the client has not logged on");
            return;
        }
        if (found == rows.end()) {
            DebugLog("Unknown command: %s", word.c_str());
            sendNak();
            return;
        }
    }
    const RequestRow& row = *found;
    // The fields a request takes are the protocol's, shared with the client.
    const RequestForm* form = requestForm(row.word);
    if (!form || (form->fields != kFieldsOfOperation && !m.endsAfter(static_cast<size_t>(form->fields) + 1))) {
        refuse(word, "too many fields");
        return;
    }
    if (row.refusal == RightRefusal::Nak && !allowed(holdsRight(row.right, role_), word)) return;
    (this->*row.handler)(m);
    if (!countTold_) knownRecords_ = raceCounts().records;
    countTold_ = false;
}
