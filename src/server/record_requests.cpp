// Requests on the race's records, fields and indexes, and the services the client has the
// server carry out (adding a runner, a keystroke, a text message).

#include "core/app_globals.h"
#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/protocol/protocol_words.h"
#include "core/protocol/wire_ints.h"
#include "messaging/sms_api.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/entry_records.h"
#include "racedb/instant_print.h"
#include "racedb/put_db.h"
#include "racedb/record_engine.h"
#include "racedb/record_index.h"
#include "racedb/record_write.h"
#include "racedb/search_area.h"
#include "server/request_rights.h"
#include "server/server_hooks.h"
#include "server/tcp_server.h"

#include <sys/stat.h>

#include <cstring>

using namespace protocol;

namespace {

int formEntries(const FieldDef* form) {
    int count = 0;
    for (; form; form = form->next) ++count;
    return count;
}

// Records the data file holds whole.
int recordsInFile() {
    DatabaseState& db = dbState();
    struct stat st {};
    if (db.dataFileHandle < 0 || db.recordLength <= 0 || ::fstat(db.dataFileHandle, &st) != 0) return 0;
    return static_cast<int>(st.st_size / db.recordLength);
}

std::string fieldValue(const char* text, int length) {
    std::string value(static_cast<size_t>(length), ' ');
    if (text) std::memcpy(value.data(), text, strnlen(text, static_cast<size_t>(length)));
    return value;
}

}  // namespace

bool TCPServer::recordRequest(const Message& m) {
    const std::string& word = m.command();
    DatabaseState& db = dbState();
    auto tooMany = [&](size_t fields) {
        if (m.endsAfter(fields + 1)) return false;
        refuse(word, "too many fields");
        return true;
    };

    if (word == kGetNRecords || word == kGetNCompetitors || word == kGetNoOfFields || word == kGetBibFieldNo ||
        word == kGetCurrRecord) {
        if (tooMany(0)) return true;
        if (word == kGetNRecords) sendInt(db.n_records);
        else if (word == kGetNCompetitors) sendInt(db.n_competitors);
        else if (word == kGetNoOfFields) sendInt(formEntries(database_->form));
        else if (word == kGetBibFieldNo) {
            FieldDef* f = database_->firstSearchField();
            sendInt(f ? f->entryNumber : 0);
        } else if (allowed(canUseDataEntry(role_), word)) {
            sendInt(cursor_->curr_record);
        }
        return true;
    }

    if (word == kGetFieldLength || word == kGetFieldName || word == kGetFieldInfo) {
        if (tooMany(1)) return true;
        std::optional<int> f = numberField(m, 1);
        if (!f) {
            refuse(word, "a field number that is not a number");
            return true;
        }
        FieldDef* field = database_->getField(*f);
        if (word == kGetFieldLength) sendInt(field ? field->length : (*f > formEntries(database_->form) ? -2 : -1));
        else if (!field) refuse(word, "no such field");
        else if (word == kGetFieldName) sendText(field->name ? field->name : "");
        else sendText(std::to_string(field->length) + "|" + (field->name ? field->name : ""));
        return true;
    }

    if (word == kReadRec) {
        if (tooMany(1)) return true;
        std::optional<int> n = numberField(m, 1);
        if (!n) {
            refuse(word, "a record number that is not a number");
            return true;
        }
        if (!allowed(canReadRecords(role_), word)) return true;
        // A record that cannot be read goes as zeros.
        std::string image(static_cast<size_t>(recordLength_), '\0');
        if (readRecordImage(*n, image.data(), recordLength_) != 0) std::fill(image.begin(), image.end(), '\0');
        sendBytes(image);
        return true;
    }

    if (word == kReadField || word == kReadFieldBuffer) {
        if (tooMany(2)) return true;
        std::optional<int> n = numberField(m, 1), f = numberField(m, 2);
        if (!n || !f) {
            refuse(word, "a number that is not a number");
            return true;
        }
        if (!allowed(canReadRecords(role_), word)) return true;
        FieldDef* field = database_->getField(*f);
        if (!field || *n < 0 || *n >= db.n_records) {
            refuse(word, "no such record or field");
            return true;
        }
        if (word == kReadField) {
            if (database_->ReadField(*n, field)) {
                refuse(word, "the field could not be read");
                return true;
            }
            sendBytes(fieldValue(field->text, field->length));
        } else {
            std::string buffer(static_cast<size_t>(field->length) + 1, '\0');
            if (database_->ReadFieldBuffer(*n, field, buffer.data())) {
                refuse(word, "the field could not be read");
                return true;
            }
            sendBytes(fieldValue(buffer.c_str(), field->length));
        }
        return true;
    }

    if (word == kGetRecord) {
        if (tooMany(0)) return true;
        if (allowed(canUseDataEntry(role_), word)) sendBytes(database_->packRecord());
        return true;
    }

    if (word == kSetRecord) {
        if (tooMany(0)) return true;
        if (!allowed(canUseDataEntry(role_), word)) return true;
        if (sendAck()) state_ = ConnectionState::RecordUpload;
        return true;
    }

    if (word == kWriteRec) {
        if (tooMany(1)) return true;
        std::optional<int> n = m.strictNumber(1);
        if (!n) {
            refuse(word, "a missing or non-numeric record number");
            return true;
        }
        const RoleRecord& r = role_;
        if (!allowed(canCreateRecords(r) || canEditRecords(r) || canDeleteRecords(r), word)) return true;
        if (!sendAck()) return true;
        std::string image(static_cast<size_t>(recordLength_), '\0');
        if (!receiveExact(image.data(), image.size())) return true;
        RecordWrite write{*n, std::move(image)};
        write.upload = true;
        write.admit = [&](int record, bool wasLive, bool live) {
            const bool right = record == db.n_records ? canCreateRecords(r)
                                                      : (wasLive && !live ? canDeleteRecords(r) : canEditRecords(r));
            return allowed(right, word);
        };
        const RecordStatus status = *n < 0 ? RecordStatus::OutOfRange : writeRecord(write);
        if (status == RecordStatus::OutOfRange) {
            refuse(word, "record " + std::to_string(*n) + " is beyond the record count");
            return true;
        }
        if (status == RecordStatus::Refused) return true;
        if (status != RecordStatus::Ok) {
            logWrite(LOG_ERROR, "TCPServer::writeBuffer", __LINE__,
                     "Record " + std::to_string(*n) + " could not be written");
            sendNak();
            return true;
        }
        database_->unpackRecord(write.image.data());
        FieldDef* bib = database_->firstSearchField();
        DebugLog("Updating bib \"%s\" for record %d for client \"%s\"",
                 bib ? fieldValue(bib->text, bib->length).c_str() : "", *n, clientName_.c_str());
        sendAck();
        return true;
    }

    if (word == kSetNRecords || word == kSetNCompetitors || word == kSetCurrRecord) {
        if (tooMany(1)) return true;
        std::optional<int> n = numberField(m, 1);
        if (!n || !m.field(1)) {
            refuse(word, "a count that is not a number");
            return true;
        }
        if (word == kSetCurrRecord) {
            if (!allowed(canUseDataEntry(role_), word)) return true;
            if (*n < -1 || *n > db.n_records) {
                refuse(word, "record " + std::to_string(*n) + " is out of range");
                return true;
            }
            cursor_->curr_record = *n;
            sendAck();
            return true;
        }
        std::lock_guard lock(globalLock);
        if (word == kSetNRecords) {
            if (!allowed(canCreateRecords(role_), word)) return true;
            // Only records the data file holds, within the capacity of the search areas.
            if (*n < 1 || *n > recordsInFile() || *n >= db.maxn) {
                refuse(word, "record count " + std::to_string(*n) + " is out of range");
                return true;
            }
            db.n_records = *n;
        } else {
            if (!allowed(canEditRecords(role_), word)) return true;
            if (*n < 0 || *n > db.n_records) {
                refuse(word, "competitor count " + std::to_string(*n) + " is out of range");
                return true;
            }
            db.n_competitors = *n;
        }
        sendAck();
        return true;
    }

    if (word == kCreateIndex) {
        if (tooMany(0)) return true;
        if (!allowed(canReadRecords(role_), word)) return true;
        SearchArea* first;
        {
            DatabaseState::ReadLock lock = db.readLock();
            first = db.searchAreas;
        }
        std::vector<int> index = first ? buildRecordIndex(first) : std::vector<int>();
        // As many integers as records; the entries after the index carry no record.
        std::vector<int> reply(static_cast<size_t>(std::max(0, db.n_records.load())), 0);
        std::copy_n(index.begin(), std::min(index.size(), reply.size()), reply.begin());
        sendBytes(intArrayBytes(reply));
        return true;
    }

    if (word == kReCreateIndex) {
        if (tooMany(2)) return true;
        std::optional<int> f = numberField(m, 1), n = numberField(m, 2);
        if (!f || !n || *n < 0 || *n > db.n_records) {
            refuse(word, "a list size out of range");
            return true;
        }
        if (!allowed(canReadRecords(role_), word)) return true;
        if (!sendAck()) return true;
        std::string bytes(static_cast<size_t>(*n) * kIntSize, '\0');
        if (!receiveExact(bytes.data(), bytes.size())) return true;
        std::vector<int> records = readIntArray(bytes.data(), static_cast<size_t>(*n));
        SearchArea* area;
        int capacity;
        {
            DatabaseState::ReadLock lock = db.readLock();
            area = findSearchArea(db.searchAreas, *f);
            capacity = area ? area->capacity() : 0;
        }
        if (!area) {
            refuse(word, "field " + std::to_string(*f) + " has no search area");
            return true;
        }
        for (int r : records) {
            if (r < 0 || r >= capacity || r >= db.n_records) {
                refuse(word, "record " + std::to_string(r) + " is out of range");
                return true;
            }
        }
        sortRecordIndex(records.data(), *n, area);
        sendBytes(intArrayBytes(records));
        return true;
    }

    if (word == kPutDb) {
        if (tooMany(2)) return true;
        if (!allowed(canAddRunners(role_), word)) return true;
        if (!m.field(1)) {
            refuse(word, "no bib");
            return true;
        }
        std::string bib = m.text(1);
        sendInt(put_db(bib, m.text(2)));
        return true;
    }

    if (word == kSwapRegId) {
        if (tooMany(2)) return true;
        std::optional<int> a = m.strictNumber(1), b = m.strictNumber(2);
        if (!allowed(canEditRecords(role_), word)) return true;
        if (!a || !b || *a < 0 || *b < 0 || *a >= db.n_records || *b >= db.n_records) {
            refuse(word, "a record number out of range");
            return true;
        }
        // The race holds no online registration ids to exchange.
        sendAck();
        return true;
    }

    if (word == kStuffInKeyboard) {
        if (tooMany(1)) return true;
        if (!allowed(role_.typeKeys != 0, word)) return true;
        std::optional<int> code = numberField(m, 1);
        if (!code || *code < 1 || *code > 255) {
            refuse(word, "a character code out of range");
            return true;
        }
        if (!serverHooks().typeKey || !serverHooks().typeKey(static_cast<char>(*code))) {
            refuse(word, "no window has the keyboard focus");
            return true;
        }
        sendAck();
        return true;
    }

    if (word == kSendSms) {
        if (tooMany(2)) return true;
        if (!allowed(role_.sendTextMessages != 0, word)) return true;
        // The gateway answers before the client hears ACK; a refusal or a failed send is a NAK
        // so the client never waits. The number and the text stay out of the log.
        SMSAPI api;
        if (std::optional<std::string> why = api.problem()) {
            refuse(word, *why);
            return true;
        }
        logWrite(LOG_INFO, "TCPServer::recordRequest", __LINE__, "SendSMS for \"" + clientName_ + "\"");
        SendOutcome outcome = api.sendSMS(m.text(2), m.text(1));
        if (!outcome.sent) {
            refuse(word, outcome.reason);
            return true;
        }
        logWrite(LOG_INFO, "TCPServer::recordRequest", __LINE__, "Done sending SMS");
        sendAck();
        return true;
    }

    if (word == kInstantPrint) {
        if (tooMany(3)) return true;
        if (!allowed(canReadRecords(role_), word)) return true;
        const std::string name = m.text(1);
        std::optional<int> place = m.strictNumber(2), record = m.strictNumber(3);
        if (!place || *place < 0 || !record || *record < 0 || *record >= db.n_records) {
            refuse(word, "a place or record out of range");
            return true;
        }
        if (!isBareTemplateName(name)) {
            refuse(word, "a template name outside the race folder");
            return true;
        }
        const InstantPrintResult result = runInstantPrint(*database_, name, *place, *record);
        if (!result.ran) {
            refuse(word, "the template " + name + " did not run");
            return true;
        }
        if (serverHooks().deliverInstantPrint) serverHooks().deliverInstantPrint(result);
        sendAck();
        return true;
    }
    return false;
}

void TCPServer::recordUploadTurn() {
    std::string image(static_cast<size_t>(recordLength_), '\0');
    if (!receiveExact(image.data(), image.size())) return;
    sendAck();
    database_->unpackRecord(image.data(), true);
}
