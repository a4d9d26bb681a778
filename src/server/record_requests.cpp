// Requests on the race's records, fields and indexes, and the services the client has the
// server carry out (adding a runner, a keystroke, a text message, an instant print). The
// request table has checked the field count and the right; each handler checks the numbers,
// makes one call into the engine and replies.

#include "core/protocol/protocol_words.h"
#include "core/protocol/wire_ints.h"
#include "racedb/put_db.h"
#include "racedb/record_engine.h"
#include "racedb/remote_enter.h"
#include "server/race_facade.h"
#include "server/tcp_server.h"

using namespace protocol;

// ---- Counts and fields ----

void TCPServer::getNRecords(const Message&) {
    // The count is remembered as well as sent: writeRec compares a record number with it to tell a
    // replacement from an addition.
    knownRecords_ = raceCounts().records;
    countTold_ = true;
    sendInt(knownRecords_);
}

void TCPServer::getNCompetitors(const Message&) { sendInt(raceCounts().competitors); }

void TCPServer::getNoOfFields(const Message&) { sendInt(formFieldCount(*database_)); }

void TCPServer::getBibFieldNo(const Message&) { sendInt(bibFieldNumber(*database_)); }

void TCPServer::getCurrRecord(const Message&) { sendInt(cursor_->curr_record); }

void TCPServer::getFieldLength(const Message& m) {
    std::optional<int> f = numberField(m, 1);
    // The negative answers for a missing field go out as ordinary integers; only an unreadable
    // number is refused. replyFieldText differs and refuses a missing field as well.
    if (!f) refuse(m.command(), "a field number that is not a number");
    else sendInt(fieldLengthForClient(*database_, *f));
}

void TCPServer::getFieldName(const Message& m) { replyFieldText(m, false); }

void TCPServer::getFieldInfo(const Message& m) { replyFieldText(m, true); }

void TCPServer::replyFieldText(const Message& m, bool info) {
    std::optional<int> f = numberField(m, 1);
    std::optional<std::string> text;
    if (f) text = info ? fieldInfoText(*database_, *f) : fieldNameText(*database_, *f);
    // `text` is empty in both failures, so the number is tested first to give the right reason.
    if (!f) refuse(m.command(), "a field number that is not a number");
    else if (!text) refuse(m.command(), "no such field");
    else sendText(*text);
}

// ---- Records ----

void TCPServer::readRec(const Message& m) {
    std::optional<int> n = numberField(m, 1);
    // A record that cannot be read is answered with zeros and not with a refusal, so the client
    // can count on recordLength_ bytes after any valid number.
    if (!n) refuse(m.command(), "a record number that is not a number");
    else sendBytes(recordImageOrZeros(*n, recordLength_));
}

void TCPServer::readRecs(const Message& m) {
    std::vector<int> records;
    for (size_t i = 1; i < m.size(); ++i) {
        std::optional<int> n = m.strictNumber(i);
        // One bad number refuses the whole request before any image is read, so the client never
        // gets part of a list.
        if (!n) {
            refuse(m.command(), "a record number that is not a number");
            return;
        }
        records.push_back(*n);
    }
    if (records.empty()) refuse(m.command(), "no record number");
    else sendBytes(kAck + recordImagesOrZeros(records, recordLength_));
}

void TCPServer::readField(const Message& m) { replyFieldValue(m, false); }

void TCPServer::readFieldBuffer(const Message& m) { replyFieldValue(m, true); }

void TCPServer::replyFieldValue(const Message& m, bool throughBuffer) {
    std::optional<int> n = numberField(m, 1), f = numberField(m, 2);
    if (!n || !f) {
        refuse(m.command(), "a number that is not a number");
        return;
    }
    std::string value;
    switch (readFieldValue(*database_, *n, *f, throughBuffer, value)) {
    // The value has the field's full length, padded with blanks, so a field of 5 holding "42"
    // sends five characters.
    case FieldRead::Ok: sendBytes(value); return;
    case FieldRead::NoSuchRecordOrField: refuse(m.command(), "no such record or field"); return;
    case FieldRead::Unreadable: refuse(m.command(), "the field could not be read"); return;
    }
}

void TCPServer::getRecord(const Message&) { sendBytes(database_->packRecord()); }

void TCPServer::setRecord(const Message&) {
    // The state changes only when the ACK went out, since the client sends the image in answer to
    // it; recordUploadTurn then takes the raw bytes.
    if (sendAck()) state_ = ConnectionState::RecordUpload;
}

void TCPServer::recordUploadTurn() {
    std::string image(static_cast<size_t>(recordLength_), '\0');
    // An image that does not arrive whole leaves the engine's fields as they were. A complete one
    // goes into this connection's engine only, and nothing is written to the race here.
    if (!receiveExact(image.data(), image.size())) return;
    sendAck();
    database_->unpackRecord(image.data(), true);
}

// "WriteRec|n", "WriteRec|n|add" or "WriteRec|n|keep", "ACK", the record image, then "ACK"
// when it is stored.
void TCPServer::writeRec(const Message& m) {
    const std::string& word = m.command();
    std::optional<int> n = m.strictNumber(1);
    if (!n) {
        refuse(word, "a missing or non-numeric record number");
        return;
    }
    const std::string mark = m.text(2);
    // The number and the mark are checked before the ACK, while the client has not yet been told
    // to send its image. A refusal after that point has to come after the image is read, or its
    // bytes would be taken for the next message.
    if (!mark.empty() && mark != kAddsRecord && mark != kKeepsLiveFlag) {
        refuse(word,
               "a third field that is neither \"" + std::string(kAddsRecord) + "\" nor \"" + kKeepsLiveFlag + "\"");
        return;
    }
    if (!sendAck()) return;
    std::string image(static_cast<size_t>(recordLength_), '\0');
    if (!receiveExact(image.data(), image.size())) return;
    // A plain write at the end the client knew adds a record, wherever the end is now: workstations
    // of other versions add so, and two of them adding at once must not share a slot.
    ClientWriteTo to = ClientWriteTo::Record;
    // With 120 records known, a plain write to 119 replaces that record and one to 120 goes to the
    // end of the file, even if the end is now 121. A marked write keeps its meaning whatever n is.
    if (mark == kAddsRecord) to = ClientWriteTo::RecordAddedAtCount;
    else if (mark == kKeepsLiveFlag) to = ClientWriteTo::RecordKeepingLiveFlag;
    else if (*n >= knownRecords_) to = ClientWriteTo::EndOfFile;
    // *n is passed by reference and changes only on success, so the refusals below name the number
    // the client sent.
    switch (storeClientRecord(*database_, *n, image, role_, clientName(), to)) {
    case ClientWrite::Ok: sendAck(); return;
    case ClientWrite::OutOfRange: refuse(word, "record " + std::to_string(*n) + " is beyond the record count"); return;
    case ClientWrite::NotAtEnd: refuse(word, "record " + std::to_string(*n) + " is no longer the end"); return;
    // The image has been received by now, but the right depends on what the write does, so it is
    // decided only during the write. The result of allowed() is dropped because the request ends
    // here anyway.
    case ClientWrite::NoRight: (void)allowed(false, word); return;
    case ClientWrite::Failed: sendNak(); return;
    }
}

namespace {
// The count of a SetN_ request: a number that is given.
std::optional<int> givenCount(const TcpMessage& m) {
    // A missing field and a field that is no number both give nullopt, so the callers need one
    // refusal for the two.
    if (!m.field(1)) return std::nullopt;
    return m.strictNumber(1);
}
}  // namespace

void TCPServer::setNRecords(const Message& m) {
    std::optional<int> n = givenCount(m);
    // The ACK confirms a count that already holds. knownRecords_ is not touched here, so a later
    // plain writeRec is still measured against the count remembered before.
    if (!n) refuse(m.command(), "a count that is not a number");
    else if (setRecordCount(*n) != CountChange::Ok)
        refuse(m.command(), "record count " + std::to_string(*n) + " is not the race's: records are never taken away");
    else sendAck();
}

void TCPServer::setNCompetitors(const Message& m) {
    std::optional<int> n = givenCount(m);
    // The presence of the number is tested first, as the next condition and its message both read
    // *n.
    if (!n) refuse(m.command(), "a count that is not a number");
    else if (setCompetitorCount(*n) != CountChange::Ok)
        refuse(m.command(), "competitor count " + std::to_string(*n) + " is not the race's live records");
    else sendAck();
}

void TCPServer::setCurrRecord(const Message& m) {
    std::optional<int> n = givenCount(m);
    if (!n) {
        refuse(m.command(), "a count that is not a number");
        return;
    }
    // With 120 records, -1 to 120 is accepted. The upper end is the slot after the last record,
    // which the requests that read a record do not accept.
    if (*n < -1 || *n > raceCounts().records) {
        refuse(m.command(), "record " + std::to_string(*n) + " is out of range");
        return;
    }
    cursor_->curr_record = *n;
    sendAck();
}

void TCPServer::putDb(const Message& m) {
    if (!m.field(1)) {
        refuse(m.command(), "no bib");
        return;
    }
    std::string bib = m.text(1);
    // Only the bib has to be present; the second field is passed on without a check. The client
    // gets put_db's result as an integer and no ACK.
    sendInt(put_db(bib, m.text(2)));
}

void TCPServer::swapRegId(const Message& m) {
    std::optional<int> a = m.strictNumber(1), b = m.strictNumber(2);
    const int records = raceCounts().records;
    // The numbers are read only after both are known to exist. Both are compared with one count
    // taken beforehand, and the same record given twice passes.
    if (!a || !b || *a < 0 || *b < 0 || *a >= records || *b >= records) {
        refuse(m.command(), "a record number out of range");
        return;
    }
    swapRegistrationIdsForClient(*a, *b);
    sendAck();
}

// ---- Indexes ----

void TCPServer::createIndex(const Message&) { sendBytes(intArrayBytes(recordIndexForClient())); }

// "ReCreateIndex|field|n", "ACK", the n record numbers, then the numbers sorted.
void TCPServer::reCreateIndex(const Message& m) {
    const std::string& word = m.command();
    std::optional<int> f = numberField(m, 1), n = numberField(m, 2);
    // The upper bound also limits the buffer allocated below, as a list may not be longer than the
    // race has records. A list of 0 is accepted.
    if (!f || !n || *n < 0 || *n > raceCounts().records) {
        refuse(word, "a list size out of range");
        return;
    }
    if (!sendAck()) return;
    std::string bytes(static_cast<size_t>(*n) * kIntSize, '\0');
    // The whole list is read before any number in it is judged, so a refusal from the sort leaves
    // no list bytes waiting in the connection.
    if (!receiveExact(bytes.data(), bytes.size())) return;
    std::vector<int> records = readIntArray(bytes.data(), static_cast<size_t>(*n));
    int bad = 0;
    switch (sortRecordsByField(*f, records, bad)) {
    // The sort works in place, so the reply holds the same n numbers the client sent, in key
    // order.
    case IndexSort::Ok: sendBytes(intArrayBytes(records)); return;
    case IndexSort::NoSearchArea: refuse(word, "field " + std::to_string(*f) + " has no search area"); return;
    case IndexSort::OutOfRange: refuse(word, "record " + std::to_string(bad) + " is out of range"); return;
    }
}

// ---- Services ----

void TCPServer::stuffInKeyboard(const Message& m) {
    std::optional<int> code = numberField(m, 1);
    // Code 0 is left out because it is the NUL character. Codes above 127 keep their byte in the
    // cast: 228 becomes 0xE4, whether char is signed or not.
    if (!code || *code < 1 || *code > 255) refuse(m.command(), "a character code out of range");
    else if (!typeKeyForClient(static_cast<char>(*code))) refuse(m.command(), "no window has the keyboard focus");
    else sendAck();
}

// The gateway answers before the client hears ACK; a refusal or a failed send is a NAK so the
// client never waits.
void TCPServer::sendSms(const Message& m) {
    std::optional<std::string> why = sendTextMessageForClient(m.text(1), m.text(2), clientName());
    if (why) refuse(m.command(), *why);
    else sendAck();
}

void TCPServer::instantPrint(const Message& m) {
    const std::string& word = m.command();
    const std::string name = m.text(1);
    std::optional<int> place = m.strictNumber(2), record = m.strictNumber(3);
    // The record must exist, so the count itself is already out of range; the place has only a
    // lower bound here. The template name is judged in instantPrintForClient.
    if (!place || *place < 0 || !record || *record < 0 || *record >= raceCounts().records) {
        refuse(word, "a place or record out of range");
        return;
    }
    switch (instantPrintForClient(*database_, name, *place, *record)) {
    case InstantPrint::Ok: sendAck(); return;
    case InstantPrint::OutsideRaceFolder: refuse(word, "a template name outside the race folder"); return;
    case InstantPrint::DidNotRun: refuse(word, "the template " + name + " did not run"); return;
    }
}
