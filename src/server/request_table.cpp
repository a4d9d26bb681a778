// The request table and the dispatch of one request to its row.

#include "server/request_table.h"

#include "core/debug_log.h"
#include "core/protocol/protocol_words.h"
#include "server/request_rights.h"

#include <algorithm>

using namespace protocol;

const std::vector<RequestRow>& TCPServer::requestTable() {
    using R = RequestRight;
    constexpr RightRefusal nak = RightRefusal::Nak;
    constexpr RightRefusal byHandler = RightRefusal::ByHandler;
    static const std::vector<RequestRow> rows = {
        // Log-on and keep-alive.
        {kHello, kFieldsOfHandler, R::Anyone, nak, &TCPServer::Hello},
        {kPing, 0, R::Anyone, nak, &TCPServer::ping},
        // Counts and fields.
        {kGetNRecords, 0, R::LoggedOn, nak, &TCPServer::getNRecords},
        {kGetNCompetitors, 0, R::LoggedOn, nak, &TCPServer::getNCompetitors},
        {kGetNoOfFields, 0, R::LoggedOn, nak, &TCPServer::getNoOfFields},
        {kGetBibFieldNo, 0, R::LoggedOn, nak, &TCPServer::getBibFieldNo},
        {kGetCurrRecord, 0, R::UseDataEntry, nak, &TCPServer::getCurrRecord},
        {kGetFieldLength, 1, R::LoggedOn, nak, &TCPServer::getFieldLength},
        {kGetFieldName, 1, R::LoggedOn, nak, &TCPServer::getFieldName},
        {kGetFieldInfo, 1, R::LoggedOn, nak, &TCPServer::getFieldInfo},
        // Records.
        {kReadRec, 1, R::ReadRecords, nak, &TCPServer::readRec},
        {kReadField, 2, R::ReadRecords, nak, &TCPServer::readField},
        {kReadFieldBuffer, 2, R::ReadRecords, nak, &TCPServer::readFieldBuffer},
        {kGetRecord, 0, R::UseDataEntry, nak, &TCPServer::getRecord},
        {kSetRecord, 0, R::UseDataEntry, nak, &TCPServer::setRecord},
        {kWriteRec, 1, R::ChangeRecords, nak, &TCPServer::writeRec},
        {kSetNRecords, 1, R::CreateRecords, nak, &TCPServer::setNRecords},
        {kSetNCompetitors, 1, R::EditRecords, nak, &TCPServer::setNCompetitors},
        {kSetCurrRecord, 1, R::UseDataEntry, nak, &TCPServer::setCurrRecord},
        {kPutDb, 2, R::AddRunners, nak, &TCPServer::putDb},
        {kSwapRegId, 2, R::EditRecords, nak, &TCPServer::swapRegId},
        // Indexes.
        {kCreateIndex, 0, R::ReadRecords, nak, &TCPServer::createIndex},
        {kReCreateIndex, 2, R::ReadRecords, nak, &TCPServer::reCreateIndex},
        // Services of the server.
        {kStuffInKeyboard, 1, R::TypeKeys, nak, &TCPServer::stuffInKeyboard},
        {kSendSms, 2, R::SendTextMessages, nak, &TCPServer::sendSms},
        {kInstantPrint, 3, R::ReadRecords, nak, &TCPServer::instantPrint},
        // Data entry and results stores: each operation has a row of its own.
        {kEnter, kFieldsOfHandler, R::PerOperation, nak, &TCPServer::enterRequest},
        {kResults, kFieldsOfHandler, R::PerOperation, nak, &TCPServer::resultsRequest},
        // Listings and files.
        {kDoThisFile, kFieldsOfHandler, R::RunListings, byHandler, &TCPServer::doThisFile},
        {kGetFile, 1, R::PerFile, nak, &TCPServer::getFile},
        {kGetFileSize, 1, R::PerFile, nak, &TCPServer::getFileSize},
        {kGetQuoravelFile, 1, R::UseListings, nak, &TCPServer::getQuoravelFile},
        {kSendFile, 2, R::PerFile, nak, &TCPServer::sendFile},
        {kCheckColorPriority, 1, R::UseListings, nak, &TCPServer::checkColorPriority},
        {kGetComment, 1, R::UseListings, nak, &TCPServer::getComment},
        {kGetLstFiles, 0, R::RunListings, byHandler, &TCPServer::getLstFiles},
    };
    return rows;
}

const std::vector<std::string_view>& nonRequestWords() {
    static const std::vector<std::string_view> words = {
        kAck,         kNak,    kLogonRequired,    kRole,     kVersionError,  kLogon,   kLogonEnd,
        kIndexBrowse, kCancel, kRemoveDupsBrowse, kAnnounce, kLiveResultsEx, kListEnd,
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
    if (row.fields != kFieldsOfHandler && !m.endsAfter(static_cast<size_t>(row.fields) + 1)) {
        refuse(word, "too many fields");
        return;
    }
    if (row.refusal == RightRefusal::Nak && !allowed(holdsRight(row.right, role_), word)) return;
    (this->*row.handler)(m);
}
