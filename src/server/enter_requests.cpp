// "Enter" requests: the client's data-entry cursor, the two searches whose hits are sent
// after the client's "ACK", the search key of a record, and the look-up exchange.

#include "core/debug_log.h"
#include "core/protocol/protocol_words.h"
#include "core/protocol/wire_ints.h"
#include "racedb/record_engine.h"
#include "server/connection_links.h"
#include "server/race_facade.h"
#include "core/protocol/role_rights.h"
#include "server/tcp_server.h"

using namespace protocol;

// One row per operation: the fields after the operation, the numeric ones among them, the
// right it needs and its handler.
struct TCPServer::EnterOperation {
    const char* name;
    size_t fields;                // fields after the operation
    std::vector<size_t> numbers;  // indexes of the numeric fields (from the operation's)
    bool (*right)(const RoleRecord&);
    void (TCPServer::*handler)(const Message& m, const std::string& request);
};

namespace {
bool enterAccess(const RoleRecord& r) { return canUseDataEntry(r); }
bool enterCreate(const RoleRecord& r) { return r.enter.create != 0; }
bool enterEdit(const RoleRecord& r) { return r.enter.edit != 0; }
}  // namespace

// The table is built on the first call and kept for the life of the program, so the row pointer
// that enterRequest takes from it stays valid.
const std::vector<TCPServer::EnterOperation>& TCPServer::enterOperations() {
    constexpr auto cursor = &TCPServer::enterCursor;
    static const std::vector<EnterOperation> operations = {
        {"Open", 0, {}, enterAccess, cursor},
        {"CmNext", 0, {}, enterAccess, cursor},
        {"CmPrior", 0, {}, enterAccess, cursor},
        {"CmClear", 0, {}, enterAccess, cursor},
        {"CmAdd", 0, {}, enterCreate, cursor},
        {"CmCtrlHome", 0, {}, enterAccess, cursor},
        {"CmCtrlEnd", 0, {}, enterAccess, cursor},
        {"CmUpdate", 0, {}, enterEdit, cursor},
        {"CmSearch", 2, {1}, enterAccess, cursor},
        {"Srch", 4, {1, 2, 4}, canReadRecords, cursor},
        {kDbSearchIndex, 3, {1, 3}, canReadRecords, &TCPServer::enterSearchIndex},
        {kTypeAheadSearchIndex, 3, {1, 3}, canReadRecords, &TCPServer::enterSearchIndex},
        {kGetSearchData, 2, {1, 2}, canReadRecords, &TCPServer::enterGetSearchData},
        {kLookUp, 0, {}, enterAccess, &TCPServer::enterLookUp},
        {"DeleteRecord", 1, {1}, canDeleteRecords, cursor},
        {"Assigned", 0, {}, canReadRecords, cursor},
    };
    return operations;
}

std::vector<std::string> TCPServer::enterOperationWords() {
    std::vector<std::string> words;
    for (const EnterOperation& o : enterOperations()) words.emplace_back(o.name);
    return words;
}

// Checks run from form to right: the operation's name, the field count, the numeric fields, then
// the role. A handler therefore starts with numbers already checked and the right already held,
// and needs to test only what its row can't express.
void TCPServer::enterRequest(const Message& m) {
    const std::string operation = m.text(1);
    const std::string request = std::string(kEnter) + "|" + operation;
    const EnterOperation* op = nullptr;
    for (const EnterOperation& o : enterOperations())
        if (operation == o.name) op = &o;
    if (!op) {
        DebugLog("Unknown Enter command: %s", operation.c_str());
        sendNak();
        return;
    }
    // The 2 stands for the command word and the operation. "Srch" with its 4 fields may thus have
    // 6 in all, and a seventh is refused.
    if (!m.endsAfter(2 + op->fields)) {
        refuse(request, "too many fields");
        return;
    }
    // Deleting takes its record number given; the other operations read a missing one as 0.
    const bool changes = op->right == canDeleteRecords;
    // Indexes count from the operation, which is field 1 of the message, hence the 1 + i. For
    // "Srch" the indexes 1, 2 and 4 test message fields 2, 3 and 5; field 4 is left out because it
    // is text.
    for (size_t i : op->numbers) {
        if (!(changes ? m.strictNumber(1 + i) : numberField(m, 1 + i))) {
            refuse(request, "a missing or non-numeric number");
            return;
        }
    }
    if (!allowed(op->right(role_), request)) return;
    (this->*op->handler)(m, request);
}

// Only opens the exchange: once the "ACK" is out, the state makes the record image the next thing
// read, in lookUpUploadTurn. If the "ACK" can't be sent, the state stays as it was.
void TCPServer::enterLookUp(const Message&, const std::string&) {
    if (sendAck()) state_ = ConnectionState::LookUpUpload;
}

// "Enter|dbSearchIndex|field|text|length" and "Enter|typeAheadSearchIndex|...": the count of
// hits, then the hits after the client's "ACK" (searchAcknowledgeTurn).
void TCPServer::enterSearchIndex(const Message& m, const std::string& request) {
    const bool distinct = m.text(1) == kTypeAheadSearchIndex;
    // The type-ahead form insists on its text and length being present. The numeric check in
    // enterRequest doesn't cover the text, and would let a missing length through as 0.
    if (distinct && (!m.field(3) || !m.field(4))) {
        refuse(request, "a missing field");
        return;
    }
    std::vector<int> hits = searchHitsForClient(*database_, m.number(2), m.text(3), m.number(4), distinct);
    // With no hits the exchange ends at the count of 0. Waiting for an "ACK" is entered only when
    // there are hits to follow, and they are kept in searchHits_ until then.
    if (!sendInt(static_cast<int>(hits.size())) || hits.empty()) return;
    searchHits_ = std::move(hits);
    state_ = distinct ? ConnectionState::DistinctAcknowledge : ConnectionState::SearchAcknowledge;
}

void TCPServer::enterGetSearchData(const Message& m, const std::string& request) {
    // An empty key is the sign of failure here, so it is refused instead of being sent as an
    // answer of no bytes.
    std::string key = searchKey(m.number(2), m.number(3));
    if (key.empty()) refuse(request, "no such search field or record");
    else sendBytes(key);
}

// The operations of the data-entry cursor.
void TCPServer::enterCursor(const Message& m, const std::string&) {
    // The whole message is handed on, with the command word at index 0 and the operation at index
    // 1. A result without a value becomes a "NAK".
    std::vector<std::string> fields;
    for (size_t i = 0; i < m.size(); ++i) fields.push_back(m.text(i));
    std::optional<std::string> reply = serveEnterRequest(fields, cursor_, *enterLink_, *database_);
    if (reply) sendBytes(*reply);
    else sendNak();
}

void TCPServer::searchAcknowledgeTurn() {
    std::string text;
    ConnectionSocket::Result r = socket_.receiveOnce(text, kRequestLimit);
    if (r != ConnectionSocket::Result::Ok) {
        DebugLog("Connection closed");
        endConnection();
        return;
    }
    // Anything but "ACK" is swallowed; the hits wait.
    if (text.compare(0, 3, kAck) != 0) {
        state_ = ConnectionState::SearchAcknowledge;
        return;
    }
    // The count went out with the search itself, so only the numbers follow. Clearing the list
    // afterwards keeps these hits from being sent for a later search.
    sendBytes(intArrayBytes(searchHits_));
    searchHits_.clear();
}

// The second half of a look-up: the client's record image is unpacked into the database's record,
// the look-up runs on it, and the resulting record goes back after an "ACK" in each direction.
void TCPServer::lookUpUploadTurn() {
    // The image has no length in front of it; exactly recordLength_ bytes are read, so both sides
    // must agree on the record layout.
    std::string image(static_cast<size_t>(recordLength_), '\0');
    if (!receiveExact(image.data(), image.size())) return;
    database_->unpackRecord(image.data(), true);
    if (database_->lookUp(false, nullptr, false, true) == 2) {
        sendNak();
        return;
    }
    if (!sendAck()) return;
    // Any reply releases the record, as its text isn't examined; only the lack of one ends the
    // connection.
    if (!receiveReply(10)) {
        endConnection();
        return;
    }
    sendBytes(database_->packRecord(true));
}
