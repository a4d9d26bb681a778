#include "timing/stored_reads.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/time_formats.h"
#include "racedb/event_results.h"
#include "racedb/journal_recovery.h"
#include "racedb/place_tags.h"
#include "racedb/read_journal.h"
#include "racedb/read_limits.h"
#include "timing/journal_block.h"
#include "timing/sent_reads.h"

#include <strings.h>

namespace {

using ReadKind = ResultsStore::ReadKind;
using ReadStore = ResultsStore::ReadStore;

thread_local int notNoted = 0;
thread_local std::vector<JournalRead>* notes = nullptr;

void note(const EventResults& event, int kind, int record, int time, uint32_t serial) {
    if (notNoted > 0) return;
    JournalRead read{event.name, encodeStoredRead({event.name, kind, record, time, serial})};
    if (notes) notes->push_back(std::move(read));
    else (void)journalStoredReads({std::move(read)});
}

}  // namespace

StoredReadNotes::StoredReadNotes() {
    if (notes) return;
    notes = &notes_;
    owner_ = true;
}

StoredReadNotes::~StoredReadNotes() {
    if (!owner_) return;
    notes = nullptr;
    if (!notes_.empty()) (void)journalStoredReads(notes_);
}

ReadsNotNoted::ReadsNotNoted() { ++notNoted; }

ReadsNotNoted::~ReadsNotNoted() { --notNoted; }

ReadStore storeDeviceRead(EventResults& event, ReadKind kind, int record, int time) {
    int runner = record;
    ReadStore stored;
    {
        // A reload takes the event's lock (and the journalled blocks' lock, held while the notes
        // of a block wait) for its load and its put-back: the read is stored and noted before
        // it, or after it.
        auto lock = event.hold();
        // Put back at an opening, a read that the event's files hold is there already.
        if (filesHoldPutBackRead(event)) return ReadStore::Ok;
        // A runner deleted since his look-up: the read is the unknown runner's, noted so.
        runner = deviceReadRunner(static_cast<int>(kind), record);
        const ReadStoring read;
        stored = event.storeRead(kind, runner, time);
        if (stored != ReadStore::Failed && stored != ReadStore::Queued)
            note(event, static_cast<int>(kind), runner, time, read.serial());
    }
    if (runner != record && stored != ReadStore::Failed) {
        const std::string read = kind == ReadKind::RunnerOnly
                                     ? "bib line of record " + std::to_string(record)
                                     : "read of record " + std::to_string(record) + " at " + format_time(time, 15, false, true);
        NOTICE(LOG_WARNING, QV_HERE,
               "The %s in event %s is stored as an unknown runner (0): record %d was deleted after the read was "
               "looked up.",
               read.c_str(), event.name.c_str(), record);
    }
    return stored;
}

int checkDeviceRead(EventResults& event, int record, int time) {
    auto lock = event.hold();
    if (filesHoldPutBackRead(event)) return event.findLastFin(record);
    const ReadStoring read;
    const int place = event.didFinish(record, time);
    if (place > 0) note(event, kStoredReadCheck, record, time, read.serial());
    return place;
}

std::vector<JournalledRead> journalledReads(const EventResults& event, const std::vector<std::string>& records) {
    std::vector<JournalledRead> reads(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        JournalledRead& read = reads[i];
        if (std::optional<JournalStoredRead> r = decodeStoredRead(records[i])) {
            read = {sameEventName(r->event, event.name), r->kind == kStoredReadCheck ? 0 : r->kind,
                    r->kind == kStoredReadCheck, r->record, r->time, r->serial};
        } else if (std::optional<JournalSentRead> sent = decodeSentRead(records[i])) {
            const bool known = sent->kind >= 0 && sent->kind <= static_cast<int>(ReadKind::Placed);
            read = {known && sameEventName(sent->event, event.name), sent->kind, false, sent->record, sent->time,
                    sent->serial};
        }
    }
    return reads;
}

ReadsKept storeReadsAgain(EventResults& into, const EventResults& event, const std::vector<std::string>& records) {
    auto ofEvent = [&](const std::string& name) { return strcasecmp(name.c_str(), event.name.c_str()) == 0; };
    ReadsKept reads;
    auto count = [&](ReadStore stored) {
        if (stored == ReadStore::Failed) ++reads.lost;
        else if (stored != ReadStore::Duplicate) ++reads.kept;
    };
    auto lock = into.hold();
    // A runner deleted since his read was stored comes back as he stood.
    const ReadsPutBack asStored;
    for (const std::string& record : records) {
        if (std::optional<JournalStoredRead> r = decodeStoredRead(record)) {
            if (!ofEvent(r->event)) continue;
            const ReadStoring read(r->serial);
            if (r->kind == kStoredReadCheck) (void)into.didFinish(r->record, r->time);
            else count(into.storeRead(static_cast<ReadKind>(r->kind), r->record, r->time));
        } else if (std::optional<JournalSentRead> sent = decodeSentRead(record)) {
            if (ofEvent(sent->event)) count(storeSentReadAgain(into, *sent));
        }
    }
    if (reads.lost > 0)
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 std::to_string(reads.lost) + " reads of event " + event.name +
                     " could not be stored again after its result files were read again");
    return reads;
}
