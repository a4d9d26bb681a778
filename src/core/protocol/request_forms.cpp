#include "core/protocol/request_forms.h"

#include "core/protocol/logon_replies.h"
#include "core/protocol/protocol_words.h"

#include <algorithm>

namespace protocol {

const std::vector<RequestForm>& requestForms() {
    using S = ReplyShape;
    constexpr int ops = kFieldsOfOperation;
    static const std::vector<RequestForm> forms = {
        // Log-on and keep-alive: "Hello" answers the database name, "LogonRequired", "NAK" or
        // the server's version; "Ping" the database name; "RaceId" the race's identity.
        {kHello, ops, S::Exchange, kHelloReplyLimit},
        {kPing, 0, S::Text, kDatabaseNameReplyLimit},
        {kRaceId, 0, S::Text, kRaceIdLength},
        // Counts and fields.
        {kGetNRecords, 0, S::Int, 0},
        {kGetNCompetitors, 0, S::Int, 0},
        {kGetNoOfFields, 0, S::Int, 0},
        {kGetBibFieldNo, 0, S::Int, 0},
        {kGetCurrRecord, 0, S::Int, 0},
        {kGetFieldLength, 1, S::Int, 0},
        {kGetFieldName, 1, S::Text, 127},
        {kGetFieldInfo, 1, S::Text, 127},
        // Records.
        {kReadRec, 1, S::Block, 0},
        {kReadRecs, kMostRecordsARequest, S::Block, 0},
        {kReadField, 2, S::Block, 0},
        {kReadFieldBuffer, 2, S::Block, 0},
        {kGetRecord, 0, S::Block, 0},
        {kSetRecord, 0, S::Exchange, 0},
        {kWriteRec, 2, S::Exchange, 0},
        {kSetNRecords, 1, S::Text, 8},
        {kSetNCompetitors, 1, S::Text, 8},
        {kSetCurrRecord, 1, S::Text, 8},
        {kPutDb, 2, S::Int, 0},
        {kSwapRegId, 2, S::Text, 23},
        // Indexes.
        {kCreateIndex, 0, S::Exchange, 0},
        {kReCreateIndex, 2, S::Exchange, 0},
        // Services of the server.
        {kStuffInKeyboard, 1, S::Text, 8},
        {kSendSms, 2, S::Text, 15},
        {kInstantPrint, 3, S::Text, 127},
        // Data entry and results stores: each operation has its own form on the server.
        {kEnter, ops, S::Exchange, 0},
        {kResults, ops, S::Exchange, 0},
        // Listings and files.
        {kDoThisFile, ops, S::Exchange, 0},
        {kGetFile, 1, S::SizedFile, 0},
        {kGetFileSize, 1, S::Int, 0},
        {kGetQuoravelFile, 1, S::SizedFile, 0},
        {kSendFile, 2, S::Exchange, 0},
        {kCheckColorPriority, 1, S::Text, 64},
        {kGetComment, 1, S::Text, 119},
        {kGetLstFiles, 0, S::Exchange, 0},
    };
    return forms;
}

const RequestForm* requestForm(std::string_view word) {
    const auto& forms = requestForms();
    auto it = std::find_if(forms.begin(), forms.end(), [&](const RequestForm& f) { return f.word == word; });
    return it == forms.end() ? nullptr : &*it;
}

}  // namespace protocol
