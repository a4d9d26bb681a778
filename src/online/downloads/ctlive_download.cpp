#include "online/downloads/ctlive_download.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/instants.h"
#include "core/message_boxes.h"
#include "core/text_files.h"
#include "online/downloads/ctlive_mapping.h"
#include "online/downloads/downloaded_records.h"
#include "online/downloads/page_passes.h"
#include "online/downloads/stamp_bounds.h"
#include "racedb/field_def.h"
#include "racedb/race_files.h"

#include <algorithm>
#include <cstdio>

namespace {

// ChronoTrack Live's RegSystem code.
constexpr int kCTLive = 4;
// An entry_mtime later than the last second of the year 9999 is no stamp.
constexpr long long kLatestStamp = 253402300799LL;

bool allDigits(const std::string& s) {
    return !s.empty() && s.size() < 19 && s.find_first_not_of("0123456789") == std::string::npos;
}

// The value as the field keeps it: dates only as year-month-day, with a month and a day that
// can be (another order read that way would store nonsense over the field).
std::string converted(const FieldDef& field, const std::string& value) {
    if (field.isDate) {
        int y = 0, m = 0, d = 0;
        if (std::sscanf(value.c_str(), "%d-%d-%d", &y, &m, &d) != 3) return {};
        if (y < 0 || m < 1 || m > 12 || d < 1 || d > 31) return {};
        return formatFieldValue(field, value, 9);
    }
    return formatFieldValue(field, value, kCTLive);
}

std::vector<CTLiveColumn> columnDescriptions() {
    std::vector<CTLiveColumn> columns;
    const std::string path = raceFiles().openForReading(kCTLiveColumnsFile);
    if (!path.empty()) (void)readCTLiveColumns(readWholeFile(path).value_or(""), columns);
    return columns;
}

// One run of downloadCTLive, its steps in the order it takes them: a page asked for (fetch),
// its header's fields and key (columns), its rows (store), and which page comes next; at the
// end the stamp kept (completed).
class CTLiveRun {
public:
    CTLiveRun(CTLiveClient& client, const CTLiveDownload& run, FieldDef* form, FieldQuestion ask,
              const std::atomic<bool>& cancelled);
    CTLiveOutcome run();

private:
    enum class Step { On, Over };

    Step fetch(int pageNumber, CTLivePage& page, bool& listEnded, ReplyClock& replyAt);
    Step columns(const CTLivePage& page);
    Step store(const std::vector<std::string>& row, ReplyClock replyAt);
    void noteStamp(const std::string& id, const std::string& text, ReplyClock replyAt);
    CTLiveOutcome completed();
    Step over(CTLiveOutcome::End end);
    Step failed(std::string message, std::string failure);

    CTLiveClient& client_;
    const CTLiveDownload& run_;
    const std::atomic<bool>& cancelled_;
    const bool teams_;
    const long long since_;  // entries changed after it are asked for
    CTLiveOutcome outcome_;
    CTLiveMapping mapping_;
    DownloadedRecords records_;
    const std::string blank_;
    std::vector<FieldDef*> fields_;  // of the page's columns
    int mtimeColumn_ = -1;
    FieldDef* keyField_ = nullptr;
    PagePasses passes_;
    StoredRegistrations stored_;
    RunClock clock_;
    StampOffsets offsets_;
    AheadStamps ahead_;
    long long newest_;  // the newest entry_mtime read
};

CTLiveRun::CTLiveRun(CTLiveClient& client, const CTLiveDownload& run, FieldDef* form, FieldQuestion ask,
                     const std::atomic<bool>& cancelled)
    : client_(client),
      run_(run),
      cancelled_(cancelled),
      teams_(run.what == CTLiveResource::Teams),
      since_((run.what == CTLiveResource::EventEntries || run.what == CTLiveResource::RaceEntries) && run.incremental
                 ? run.stamp
                 : 0),
      mapping_(form, teams_, columnDescriptions(), std::move(ask)),
      records_(form, false),
      blank_(records_.blankImage()),
      clock_(client),
      newest_(since_) {
    outcome_.tracked = since_;
}

CTLiveOutcome CTLiveRun::run() {
    for (;;) {
        const int pageNumber = passes_.page();
        CTLivePage page;
        bool listEnded = false;
        ReplyClock replyAt;
        if (fetch(pageNumber, page, listEnded, replyAt) == Step::Over) return outcome_;
        if (!listEnded) {
            if (columns(page) == Step::Over) return outcome_;
            for (const std::vector<std::string>& row : page.rows)
                if (store(row, replyAt) == Step::Over) return outcome_;
            // A withdrawn entry was read too: a page of them is no page read before.
            for (const std::string& key : page.droppedKeys) (void)passes_.readBefore(key);
            if (!mapping_.save()) DebugLog("downloadCTLive: the field mapping could not be kept");
        }
        if (run_.pageDone) run_.pageDone(outcome_.written);
        const int rows = static_cast<int>(page.rows.size()) + page.dropped;
        const PagePasses::Next next = passes_.pageRead(rows, run_.pageSize, listEnded);
        if (next == PagePasses::Next::Done) return completed();
        if (next == PagePasses::Next::Repeated || next == PagePasses::Next::Unsure) {
            const PagesNotSure words = pagesNotSure(onlineServiceInfo(client_.service()).name,
                                                    next == PagePasses::Next::Repeated ? pageNumber : 0);
            failed(words.box, words.failure);
            return outcome_;
        }
    }
}

CTLiveRun::Step CTLiveRun::over(CTLiveOutcome::End end) {
    outcome_.end = end;
    return Step::Over;
}

// The run stops: the timer is told in a box (the sync's only reach the log).
CTLiveRun::Step CTLiveRun::failed(std::string message, std::string failure) {
    infoBox("%s", message.c_str());
    outcome_.message = std::move(message);
    outcome_.failure = std::move(failure);
    return over(CTLiveOutcome::End::Failed);
}

// One page asked for and read. A page of 9 bytes or less ends the list; so does an error
// answered for the first page (nothing of the list was read). An error answered later leaves
// pages unread: the run fails.
CTLiveRun::Step CTLiveRun::fetch(int pageNumber, CTLivePage& page, bool& listEnded, ReplyClock& replyAt) {
    if (cancelled_) return over(CTLiveOutcome::End::Cancelled);
    platform::HttpReply reply;
    if (client_.fetchPage(run_.what, run_.race, pageNumber, run_.pageSize, since_ + 1, reply) != OnlineStatus::Ok)
        return failed("No registrations to download or problem in download",
                      "page " + std::to_string(pageNumber) + " of the registrations could not be downloaded");
    clock_.note(reply);
    replyAt = replyClock(reply);
    ++outcome_.pages;
    listEnded = reply.body.size() <= 9;
    if (listEnded) return Step::On;
    page = readCTLivePage(reply.body);
    if (!page.errorReply) return Step::On;
    DebugLog("downloadCTLive: the service answered page %d with an error", pageNumber);
    if (outcome_.pages > 1)
        return failed("ChronoTrack Live answered page " + std::to_string(pageNumber) +
                          " with an error, so the download stopped.\nSome registrations may be missing: download "
                          "again.",
                      "ChronoTrack Live answered page " + std::to_string(pageNumber) + " with an error");
    listEnded = true;
    return Step::On;
}

// The field of each column of the page's header, and the key field (a search field).
CTLiveRun::Step CTLiveRun::columns(const CTLivePage& page) {
    fields_.assign(page.header.size(), nullptr);
    mtimeColumn_ = -1;
    for (size_t c = 0; c < page.header.size(); ++c) {
        if (page.header[c] == "entry_mtime") mtimeColumn_ = static_cast<int>(c);
        fields_[c] = mapping_.resolve(page.header[c]);
        if (mapping_.cancelled()) return over(CTLiveOutcome::End::Cancelled);
    }
    const char* keyName = teams_ ? "team_id" : "entry_id";
    std::string mapped;
    keyField_ = mapping_.mappedField(keyName, &mapped);
    if (!keyField_ && !page.header.empty() && page.header.front() == keyName) keyField_ = fields_.front();
    if (keyField_ && !keyField_->isSearchField()) {
        infoBox("Field entry_id must be a search field.");
        return Step::Over;
    }
    if (!keyField_ && !teams_) {
        if (!mapped.empty())
            infoBox("You must have a field \"entry_id\" or one mapped to it.\nYou have it mapped to \"%s\" but you "
                    "don't have such a field.",
                    mapped.c_str());
        else
            infoBox("You must have a field \"entry_id\" or one mapped to it.\n");
        return Step::Over;
    }
    return Step::On;
}

// One row into the record of its key (else a new one). A row read in an earlier pass is
// written again only when it changed, and only into the record of its key.
CTLiveRun::Step CTLiveRun::store(const std::vector<std::string>& row, ReplyClock replyAt) {
    if (cancelled_) return over(CTLiveOutcome::End::Cancelled);
    const std::string id = row.empty() ? std::string() : row.front();
    const bool again = passes_.readBefore(id);
    if (again && id.empty()) return Step::On;
    if (mtimeColumn_ >= 0 && static_cast<size_t>(mtimeColumn_) < row.size()) noteStamp(id, row[mtimeColumn_], replyAt);
    std::string image = blank_;
    int record = -1;
    if (keyField_ && !id.empty()) {
        record = records_.find(keyField_, searchKeyOf(*keyField_, id, kCTLive), "");
        if (record >= 0 && !records_.read(record, image))
            return failed("Problem in download", "a record of the race could not be read");
    }
    // Read before but found by no key: it went to a new record then.
    if (again && record < 0) return Step::On;
    const std::string before = image;
    for (size_t c = 0; c < row.size() && c < fields_.size(); ++c) {
        FieldDef* field = fields_[c];
        if (!field || field->offset < 0 || static_cast<size_t>(field->offset + field->length + 2) > image.size())
            continue;
        std::string value = converted(*field, row[c]);
        if (value.empty()) continue;
        value.resize(static_cast<size_t>(field->length), ' ');
        image.replace(static_cast<size_t>(field->offset), value.size(), value);
    }
    if (again && image == before) return Step::On;
    if (records_.write(record, image, "") != RecordStatus::Ok) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__, "A record could not be written after " + std::to_string(outcome_.written));
        (void)mapping_.save();
        return failed("Problem writing the downloaded registrations.",
                      "a downloaded registration could not be written into the race");
    }
    stored_.add(id);
    outcome_.written = stored_.count();
    return Step::On;
}

// An entry's stamp, from the reply the service sent at replyAt: Unix seconds, UTC. Of one
// stamped ahead of the service's clock the timer is told, and the bound holds it back.
void CTLiveRun::noteStamp(const std::string& id, const std::string& text, ReplyClock replyAt) {
    if (!allDigits(text)) return;
    const long long mtime = std::stoll(text);
    if (mtime > kLatestStamp) return;
    if (!offsets_.note(id, mtime, replyAt, 0)) ahead_.note(id, unixToIsoUtc(mtime), replyAt.at, false);
    newest_ = std::max(newest_, mtime);
}

CTLiveOutcome CTLiveRun::completed() {
    outcome_.tracked = boundedStamp(newest_, clock_, offsets_, since_);
    ahead_.tell(client_);
    logWrite(LOG_INFO, QV_HERE, __LINE__, "Total downloaded: " + std::to_string(outcome_.written));
    outcome_.message = "Done. Total downloaded: " + std::to_string(outcome_.written);
    outcome_.end = CTLiveOutcome::End::Done;
    return outcome_;
}

}  // namespace

CTLiveOutcome downloadCTLive(CTLiveClient& client, const CTLiveDownload& run, FieldDef* form, FieldQuestion ask,
                             const std::atomic<bool>& cancelled) {
    return CTLiveRun(client, run, form, std::move(ask), cancelled).run();
}
