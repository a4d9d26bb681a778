// The announcer's copies, announcements, look-ups, followed event and block cache.

#include "listing/announcer_model.h"

#include "core/event_log.h"
#include "core/fixed_text.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/settings.h"
#include "core/sounds.h"
#include "listing/announcer_hand_offs.h"
#include "listing/display_read_failure.h"
#include "listing/listing_runner.h"
#include "listing/prt_ctl.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "racedb/record_engine.h"
#include "racedb/record_search.h"
#include "racedb/record_store.h"
#include "racedb/search_area.h"

#include <algorithm>
#include <cstdint>
#include <optional>

AnnouncerModel::AnnouncerModel(const AnnouncerHandOff& handOff, RecordEngine& database)
    : db_(database), prt_(handOff.prt), flags_(handOff.flags), settings_(handOff.settings), eventName_(handOff.event) {
    logWrite(5, QV_HERE, __LINE__, "__ CONSTRUCTOR __");
    for (const auto& f : handOff.def.fields) {
        ListingField copy = *f;
        // The run's work arrays are not needed here.
        copy.values.clear();
        copy.operandValues.clear();
        copy.lapCounts.clear();
        copy.places.clear();
        copy.value = nullptr;
        fields_.push_back(std::move(copy));
    }
    // Header lines: each ended by '~', the whole by 0xFF.
    std::string line;
    for (char c : handOff.message) {
        if (c == '\xff') break;
        if (c == '~') {
            headerLines_.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!handOff.prt.fontName.empty()) fontName_ = handOff.prt.fontName;
    if (handOff.prt.fontSize > 0) fontSize_ = handOff.prt.fontSize;
    textColour_ = (settings_.backgroundColour == 0 || settings_.backgroundColour == 1) ? 7 : 0;
    // The history keeps at least one announcement and at most what the listing allows.
    capacity_ = std::clamp(settings_.recordsPerPage, 1, kAnnouncerMaxBlocks);
    if (!eventName_.empty()) followed_ = ListingRunner::findEvent(eventName_);
    // Finishers already there when the display opens are not announced; counting them now
    // (not at the first check) keeps a finisher of the first interval.
    if (followed_) lastFinisherCount_ = followed_->getN_bibs();
    signature_ = resultsSignature().value_or(std::vector<int>{});
}

int AnnouncerModel::lookUp(std::string entry) {
    logWrite(5, QV_HERE, __LINE__, "__ START OF THE METHOD __");
    if (entry.size() > static_cast<size_t>(kAnnounceEntryLength)) entry.resize(kAnnounceEntryLength);
    trimRight(entry);
    int result = kAnnounceEmpty;
    if (!entry.empty()) {
        RecordStore& store = recordStore();
        int field = 0, length = 0, count = 0, live = 0;
        result = kAnnounceNotFound;
        if (store.firstSearchField(field, length) == RecordStatus::Ok && length > 0 &&
            store.count(count, live) == RecordStatus::Ok) {
            rightJustify(entry, static_cast<size_t>(length));
            logWrite(4, QV_HERE, __LINE__, "fn " + entry + " n_records " + std::to_string(count));
            int found = -1;
            if (store.search(field, entry, 0, true, found) == RecordStatus::Ok && found >= 0) result = found;
        }
        if (result < 0) simpleBeep();
    }
    // A fresh look at the runner: the block is built again from the data file.
    if (result >= 0) {
        blocks_.erase(result);
        handOff(result);
    }
    if (static_cast<int>(history_.size()) >= capacity_) history_.pop_front();
    history_.push_back(result);
    return result;
}

namespace {

std::string trimmedText(const FieldDef* field) {
    std::string value = field && field->text ? field->text : "";
    trimRight(value);
    return value;
}

}  // namespace

void AnnouncerModel::handOff(int record) {
    ListingOutputs& outputs = listingOutputs();
    if (prt_.labelPrinter) outputs.printLabel(prepare(record).text + "\n", prt_);
    if (prt_.smsFields[0] != 0) {
        const std::string text = prepare(record).text;
        db_.ReadRec(record);
        std::vector<std::string> numbers;
        for (int field : prt_.smsFields) {
            if (field == 0) break;
            std::string number = trimmedText(db_.getField(field));
            if (number.empty()) continue;
            if (Settings.smsProvider.empty()) infoBox("Unknown or no SMS provider specified");
            else numbers.push_back(std::move(number));
        }
        if (!numbers.empty()) {
            std::optional<std::string> problem = outputs.sendTexts(record, text, numbers);
            if (problem && !Settings.noSmsWarning) infoBox("Problem sending SMS message\n%s", problem->c_str());
        }
    }
    if (prt_.emailField) {
        const std::string body = prepare(record).text;
        db_.ReadRec(record);
        std::string address = trimmedText(prt_.emailField);
        if (!address.empty()) {
            if (std::optional<std::string> problem = outputs.sendMail(record, body, address, prt_))
                warningBox("Problem sending e-mail\n%s", problem->c_str());
        }
    }
}

bool AnnouncerModel::followTick() {
    if (!followed_) return false;
    if (settings_.updateSeconds != 0) {
        if (++ticks_ < settings_.updateSeconds) return false;
        ticks_ = 0;
    }
    int n = followed_->getN_bibs();
    logWrite(4, QV_HERE, __LINE__,
             "nf: " + std::to_string(n) + " n_bibs: " + std::to_string(lastFinisherCount_));
    if (n == lastFinisherCount_) return false;
    if (n < lastFinisherCount_) {
        // A count that did not come reads as 0: a copy of the event confirms the drop, else the
        // last place stays, so that no place is announced again once the server answers.
        std::unique_ptr<EventResults> copy = followed_->deriveEvent(nullptr, false, false);
        if (!copy) {
            displayReadFailed(QV_HERE);
            return false;
        }
        lastFinisherCount_ = std::min(copy->getN_bibs(), lastFinisherCount_);
        return false;
    }
    int place = settings_.useLastRead ? n : lastFinisherCount_ + 1;
    // The place counts as announced only once it was: a bib that did not come is asked for
    // again on the next tick.
    std::string bib;
    if (!followed_->getBib(place, bib)) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "No bib of place " + std::to_string(place));
        return false;
    }
    lookUp(bib);
    lastFinisherCount_ = place;
    return true;
}

const AnnouncerBlock& AnnouncerModel::block(int record) {
    auto at = blocks_.find(record);
    if (at == blocks_.end()) at = blocks_.emplace(record, prepare(record)).first;
    return at->second;
}

std::optional<std::vector<int>> AnnouncerModel::resultsSignature() const {
    // Per event its counts and a digest of its finish order and times, so that a finisher
    // replaced between two checks (same counts) is noticed too: one copy of each event.
    std::vector<int> signature;
    for (EventResults* e : raceEvents().all()) {
        std::unique_ptr<EventResults> copy = e->deriveEvent(nullptr, false, false);
        if (!copy) return std::nullopt;
        uint32_t digest = 2166136261u;
        auto mix = [&digest](const std::optional<std::vector<int>>& values) {
            if (!values) return;
            for (int v : *values) digest = (digest ^ static_cast<uint32_t>(v)) * 16777619u;
        };
        int finishers = copy->getN_bibs(), times = copy->getN_times();
        mix(copy->getFinsInNewlyAllocatedArray(0, finishers));
        mix(copy->getTimesInNewlyAllocatedArray(0, times));
        signature.push_back(finishers);
        signature.push_back(times);
        signature.push_back(static_cast<int>(digest));
    }
    return signature;
}

bool AnnouncerModel::refreshIfChanged() {
    std::optional<std::vector<int>> now = resultsSignature();
    // What was shown stays until a copy comes.
    if (!now) {
        displayReadFailed(QV_HERE);
        return false;
    }
    if (*now == signature_) return false;
    signature_ = std::move(*now);
    blocks_.clear();
    return true;
}
