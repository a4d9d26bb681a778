// "Enter" requests: the client's data-entry cursor, the two searches whose hits are sent
// after the client's "ACK", the search key of a record, and the look-up exchange.

#include "core/debug_log.h"
#include "core/protocol/protocol_words.h"
#include "core/protocol/wire_ints.h"
#include "racedb/database_state.h"
#include "racedb/record_engine.h"
#include "racedb/record_search.h"
#include "racedb/search_area.h"
#include "server/connection_links.h"
#include "server/request_rights.h"
#include "server/tcp_server.h"

#include <cstring>

using namespace protocol;

namespace {

struct EnterOperation {
    const char* name;
    size_t fields;                // fields after the operation
    std::vector<size_t> numbers;  // indexes of the numeric fields (from the operation's)
    bool (*right)(const RoleRecord&);
};

bool enterAccess(const RoleRecord& r) { return canUseDataEntry(r); }
bool enterCreate(const RoleRecord& r) { return r.enter.create != 0; }
bool enterEdit(const RoleRecord& r) { return r.enter.edit != 0; }

const std::vector<EnterOperation>& enterOperations() {
    static const std::vector<EnterOperation> operations = {
        {"Open", 0, {}, enterAccess},
        {"CmNext", 0, {}, enterAccess},
        {"CmPrior", 0, {}, enterAccess},
        {"CmClear", 0, {}, enterAccess},
        {"CmAdd", 0, {}, enterCreate},
        {"CmCtrlHome", 0, {}, enterAccess},
        {"CmCtrlEnd", 0, {}, enterAccess},
        {"CmUpdate", 0, {}, enterEdit},
        {"CmSearch", 2, {1}, enterAccess},
        {"Srch", 4, {1, 2, 4}, canReadRecords},
        {kDbSearchIndex, 3, {1, 3}, canReadRecords},
        {kTypeAheadSearchIndex, 3, {1, 3}, canReadRecords},
        {kGetSearchData, 2, {1, 2}, canReadRecords},
        {kLookUp, 0, {}, enterAccess},
        {"DeleteRecord", 1, {1}, canDeleteRecords},
        {"Assigned", 0, {}, canReadRecords},
    };
    return operations;
}

}  // namespace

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
    if (!m.endsAfter(2 + op->fields)) {
        refuse(request, "too many fields");
        return;
    }
    // Deleting takes its record number given; the other operations read a missing one as 0.
    const bool changes = op->right == canDeleteRecords;
    for (size_t i : op->numbers) {
        if (!(changes ? m.strictNumber(1 + i) : numberField(m, 1 + i))) {
            refuse(request, "a missing or non-numeric number");
            return;
        }
    }
    if (!allowed(op->right(role_), request)) return;

    if (operation == kLookUp) {
        if (sendAck()) state_ = ConnectionState::LookUpUpload;
        return;
    }

    if (operation == kDbSearchIndex || operation == kTypeAheadSearchIndex) {
        const bool distinct = operation == kTypeAheadSearchIndex;
        if (distinct && (!m.field(3) || !m.field(4))) {
            refuse(request, "a missing field");
            return;
        }
        FieldDef* field = database_->getField(m.number(2));
        std::vector<int> hits;
        if (field) {
            const int length = std::clamp(m.number(4), 0, field->length);
            std::string text = m.text(3);
            text.resize(static_cast<size_t>(std::max(length, static_cast<int>(text.size()))), ' ');
            hits = distinct ? searchDistinctValues(field, text.c_str(), length)
                            : searchRecords(database_->form, field, text.c_str(), length);
        }
        if (hits.size() > static_cast<size_t>(kMaxSearchHits)) hits.resize(static_cast<size_t>(kMaxSearchHits));
        if (!sendInt(static_cast<int>(hits.size())) || hits.empty()) return;
        searchHits_ = std::move(hits);
        state_ = distinct ? ConnectionState::DistinctAcknowledge : ConnectionState::SearchAcknowledge;
        return;
    }

    if (operation == kGetSearchData) {
        const int f = m.number(2), n = m.number(3);
        DatabaseState& db = dbState();
        std::string key;
        {
            DatabaseState::ReadLock lock = db.readLock();
            SearchArea* area = findSearchArea(db.searchAreas, f);
            if (area && n >= 0 && n < db.n_records && n < area->capacity())
                key.assign(area->key(n), static_cast<size_t>(area->searchLength));
        }
        if (key.empty()) {
            refuse(request, "no such search field or record");
            return;
        }
        sendBytes(key);
        return;
    }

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
    sendBytes(intArrayBytes(searchHits_));
    searchHits_.clear();
}

void TCPServer::lookUpUploadTurn() {
    std::string image(static_cast<size_t>(recordLength_), '\0');
    if (!receiveExact(image.data(), image.size())) return;
    database_->unpackRecord(image.data(), true);
    if (database_->lookUp(false, nullptr, false, true) == 2) {
        sendNak();
        return;
    }
    if (!sendAck()) return;
    if (!receiveReply(10)) {
        endConnection();
        return;
    }
    sendBytes(database_->packRecord(true));
}
