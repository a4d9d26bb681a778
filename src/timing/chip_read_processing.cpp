// The back end of every chip-type read: the line's format gives a read; the runner is looked
// up by bib or chip, the event is chosen by number, location, laps, rounds, readers, groups
// and mats and checked against its time window and pre-event; the read is stored in the
// event's results store, or logged with the reason it was ignored. A read whose location no
// event maps to, or whose chip nobody holds with "Show missing chips" on, waits in its row's
// queue while the user is asked without holding up the main loop (held_reads.h).

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/sounds.h"
#include "core/ui_host.h"
#include "racedb/event_definitions.h"
#include "racedb/event_results.h"
#include "racedb/ignored_reads_file.h"
#include "racedb/read_journal.h"
#include "racedb/race_events.h"
#include "racedb/race_parts.h"
#include "timing/chip_formats.h"
#include "timing/chip_read_routing.h"
#include "timing/device_log.h"
#include "timing/device_numbers.h"
#include "timing/location_events.h"
#include "timing/place_reads.h"
#include "timing/device_rows.h"
#include "timing/device_table.h"
#include "timing/journal_block.h"
#include "timing/race_events.h"
#include "timing/read_arrival.h"
#include "timing/runner_adding.h"
#include "timing/runner_keys.h"
#include "timing/serial_io.h"
#include "timing/stored_reads.h"
#include "timing/waiting_reads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <strings.h>
#include <vector>

std::atomic<int> chipReadMode{CHIP_TO_RESULTS};

struct ChipQuestion {
    std::string chip;
    std::shared_ptr<ui::AnswerSlot> slot;
};

bool chipQuestionOpen(const std::shared_ptr<ChipQuestion>& question) {
    return question && !question->slot->answer() && !question->slot->withdrawn();
}

namespace {

constexpr const char* kSupportAddress = "your Quoravel support";

// The state of the reads that come without a row (chip files), and the reads of rows that
// stopped while their reads waited.
ChipDecoderState rowlessState;
// The reads of the locations the user set aside, until they are taken back.
HeldReads ignoredReads;
// The questions of "Show missing chips" still open, one per chip code.
std::vector<std::shared_ptr<ChipQuestion>> openChipQuestions;

bool startsWithSpill(const std::string& name) { return name.size() >= 5 && strncasecmp(name.c_str(), "spill", 5) == 0; }

const char* textOrNull(const std::string& text) { return text.empty() ? "NULL" : text.c_str(); }

void logIgnored(const ChipRead& read, const std::string& location, const char* reason, const std::string& raw) {
    SerialIO::logIgnoredChipRead(textOrNull(read.bib), textOrNull(read.chip), textOrNull(location), reason,
                                 textOrNull(raw));
}

// The pre-event rule: true when the read may be stored.
bool passesPreEvent(EventResults* event, int record, int time, bool logged, const ChipRead& read,
                    const std::string& location, const std::string& raw) {
    EventResults* pre = event ? event->pre_event : nullptr;
    if (!pre || !raceParts().appliesPreEventRules()) return true;
    const char* reason = nullptr;
    int finishers = pre->getN_bibs(), times = pre->getN_times();
    if (finishers == 0 || times == 0) {
        if (event->pre_event_none) reason = "There is no pre-event time";
    } else {
        int place = 0;
        for (int i = 1; i <= finishers; ++i)
            if (pre->getFin(i) == record) {
                place = i;
                break;
            }
        if (place == 0) {
            if (event->pre_event_none) reason = "There is no pre-event time";
        } else if (place <= times) {
            int preTime = pre->getTime(place);
            if (time < preTime && event->pre_event_earlier) reason = "Time is earlier than pre-event time";
            else if (time >= preTime && event->pre_event_later) reason = "Time is later than pre-event time";
        }
    }
    if (!reason) return true;
    if (logged) logIgnored(read, location, reason, raw);
    return false;
}

void noteUnknownEvent(ChipDecoderState& state) {
    if (++state.unknownEventReads <= 10) return;
    state.unknownEventReads = 0;
    NOTICE(LOG_WARNING, QV_HERE,
           "Quoravel detected chip reads linked to unknown event\n.Please check/chip configuration.\nIf the problem "
           "persists, please contact %s",
           kSupportAddress);
}

// The open question about a chip nobody holds: the one already asked, else a new one.
std::shared_ptr<ChipQuestion> askAboutChip(const std::string& chip, const std::string& source) {
    std::erase_if(openChipQuestions, [](const auto& q) { return !chipQuestionOpen(q); });
    for (auto& q : openChipQuestions)
        if (q->chip == chip) return q;
    auto q = std::make_shared<ChipQuestion>(ChipQuestion{chip, std::make_shared<ui::AnswerSlot>()});
    openChipQuestions.push_back(q);
    char text[kMessageBoxBuffer];
    std::snprintf(text, sizeof text, "Can't find this Chip: %s.  Quit?\nFrom %s; its reads wait for the answer.",
                  chip.c_str(), source.c_str());
    warningBeep();
    ui::uiHost().ask({.kind = ui::BoxKind::YesNoAlert, .caption = kProductCaption, .text = text}, q->slot);
    return q;
}

// The later event that takes a read of a laps event: its round equals the lap, or it has no
// round and is a spill or laps event.
EventResults* eventAfterLaps(EventResults* laps, int lap) {
    RaceEvents& events = raceEvents();
    for (EventResults* e = events.following(laps); e; e = events.following(e))
        if (e->round == lap || (e->round == 0 && (startsWithSpill(e->name) || e->laps))) return e;
    return nullptr;
}

// Stores a lap's time and finish entry together.
void storeRead(EventResults* event, int record, int time) {
    if (storeDeviceRead(*event, ResultsStore::ReadKind::Lap, record, time) == ResultsStore::ReadStore::Failed)
        DEVICE_LOG(LOG_ERROR, QV_HERE,
                   "Failed to store the lap of record " + std::to_string(record) + " at " + std::to_string(time));
}

// True for a line holding control characters other than TAB: line noise, not a read.
bool isNoise(const std::string& text) {
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
    return false;
}

// The event of a read's location once it is known. When none is found the read goes to the
// first event if the user agreed to that; a read whose caller gave no location (a serial
// line) goes there too, unless the user declined.
EventResults* eventOfLocation(const LocationEvent& found, bool callerLocation) {
    if (found.event) return found.event;
    if (found.firstEvent == FirstEventAnswer::Agreed) return raceEvents().first();
    if (found.firstEvent == FirstEventAnswer::Declined || callerLocation) return nullptr;
    return raceEvents().first();
}

}  // namespace

std::string openRaceKey() { return raceFolder.empty() ? std::string() : raceFolder + "|" + raceName; }

namespace {

// The runner of the read could not be looked up (the records did not answer): the read waits
// in the row's queue and is looked up again, never stored as an unknown runner's.
void holdForLookup(HeldRead& r, ChipDecoderState& decoder) {
    holdForLookup(r, decoder.held, "its runner could not be looked up");
}

// From the event look-up on: finds the event and the runner and stores the read, or logs why
// it was ignored. A read that must wait for the user's answer is held in the row's queue.
void storeChipRead(HeldRead& r, EventResults* event, ChipDecoderState& decoder) {
    ChipRead& read = r.read;
    const std::string& where = r.where;
    const std::string& raw = r.raw;
    if (read.useEventList) {
        if (r.fromRow && r.eventNumber != 0) event = raceEvents().byNumber(r.eventNumber);
        if (!event) {
            EventResults* first = raceEvents().first();
            if (!first) {
                // A read that waits for its runner outlives a race's closing.
                if (r.lookupFailed) holdForLookup(r, decoder);
                return;
            }
            if (where.empty()) {
                event = first;
            } else {
                LocationEvent found = lookUpLocation(where, r.source, r.location);
                if (found.state == LocationEvent::State::Waiting) {
                    r.location = found.question;
                    decoder.held.hold(std::move(r));
                    return;
                }
                if (found.state == LocationEvent::State::Ignored) {
                    logIgnored(read, where, "Location ignored", raw);
                    r.location = nullptr;
                    r.chip = nullptr;
                    ignoredReads.hold(std::move(r));
                    return;
                }
                event = eventOfLocation(found, r.callerLocation);
            }
        }
    }

    const int mode = chipReadMode.load();
    if (mode == CHIP_INSERT_MANUAL || mode == CHIP_INSERT_AUTO) {
        stuff_search_field(read.chip, mode == CHIP_INSERT_AUTO, false);
        return;
    }

    int record;
    if (r.bibRoute) {
        record = find_chip_record(read.bib);
        if (record == kLookupFailed) {
            holdForLookup(r, decoder);
            return;
        }
        r.lookupFailed = false;
        if (record == -1) {
            if (Settings.notFoundAdded && mode != CHIP_TO_KEYBOARD && (!event || !event->select)) {
                record = addRunnerFromRead(read.bib, "");
            } else {
                record = 0;
                logIgnored(read, where, "Bandit record", raw);
            }
        }
    } else {
        record = chipFieldsRecord(read.chip);
        if (record == kLookupFailed) {
            holdForLookup(r, decoder);
            return;
        }
        r.lookupFailed = false;
        if (record == -1 && Settings.chipFields != 0) {
            if (Settings.showMissingChips && !r.chip) r.chip = askAboutChip(read.chip, r.source);
            if (chipQuestionOpen(r.chip)) {
                decoder.held.hold(std::move(r));
                return;
            }
            std::optional<ui::Answer> said = r.chip ? r.chip->slot->answer() : std::nullopt;
            const bool quit = said && said->button == ui::BoxAnswer::Yes;
            if (!quit) record = recordForMissingChip(read.chip);
        }
    }
    if (record == -1) {
        logIgnored(read, where, "Bib/Chip not found", raw);
        return;
    }

    if (mode == CHIP_TO_KEYBOARD || mode == CHIP_TO_KEYBOARD_AND_RESULTS) {
        typeSearchKey(record);
        if (mode == CHIP_TO_KEYBOARD) return;
    }

    const int time = read.time;
    if (read.useEventList) {
        if (!passesPreEvent(event, record, time, true, read, where, raw)) return;
        if (!event) {
            logIgnored(read, where, "Unknown event", raw);
            noteUnknownEvent(decoder);
            return;
        }
        EventResults* following = raceEvents().following(event);
        if (event->laps && following && following->round != 0) {
            read.lap = event->getLapsDiff(record, time);
            if (read.lap < 0) return;
            if (time < event->time_1 || time > event->time_2) return;
            storeRead(event, record, time);
            event = eventAfterLaps(event, read.lap);
            if (!event) return;
        } else {
            if (time < event->time_1 || time > event->time_2) return;
            if (event->mat_1 || event->round || event->groupid || event->ear) {
                EventResults* chosen = nullptr;
                bool none = false;
                int lastRound = 0;
                for (EventResults* e = event; e && !chosen && !none; e = raceEvents().following(e)) {
                    if (e->round) {
                        if (e->round <= lastRound) none = true;
                        else if (lastRound = e->round; e->round == read.lap) chosen = e;
                    } else if (e->ear) {
                        if (e->ear == read.reader) chosen = e;
                    } else if (e->groupid) {
                        if (e->groupid == read.group) chosen = e;
                    } else if (e->mat_1) {
                        if (read.mat >= e->mat_1 && read.mat <= e->mat_2) chosen = e;
                    } else if (startsWithSpill(e->name) || e->laps) {
                        chosen = e;
                    }
                }
                if (none) {
                    DebugLog("Couldn't find event. Throw away");
                    return;
                }
                if (chosen) event = chosen;
            }
        }
        if (!passesPreEvent(event, record, time, false, read, where, raw)) return;
    } else if (!event) {
        return;
    }

    if (r.device == DEV_JCHIP_CHECKER) {
        if (record != 0) (void)checkDeviceRead(*event, record, time);
        return;
    }
    // The duplicate check and the store are one step of the event's store.
    if (storeDeviceRead(*event, ResultsStore::ReadKind::Finish, record, time) == ResultsStore::ReadStore::Failed)
        DEVICE_LOG(LOG_ERROR, QV_HERE,
                   "Failed to store the read of record " + std::to_string(record) + " at " + std::to_string(time));
}

}  // namespace

void SerialIO::logIgnoredChipRead(const char* bib, const char* chip, const char* location, const char* reason,
                                  const char* raw) {
    auto orNull = [](const char* text) { return text ? text : "NULL"; };
    bib = orNull(bib), chip = orNull(chip), location = orNull(location), reason = orNull(reason), raw = orNull(raw);
    DEVICE_LOG(LOG_WARNING, QV_HERE,
               std::string("Chip read ignored. Bib:") + bib + " chip: " + chip + " event " + location + " reason " +
                   reason + " Raw data `" + raw + "'");
    appendIgnoredRead(bib, chip, location, reason, raw);
}

bool SerialIO::champchip(const ChipLineRead& chipLine) {
    ChipLineContext context = chipLine.from;
    SerialIO* row = context.row;
    std::string* location = context.location;
    ChipDecoderState& decoder = chipLine.state ? *chipLine.state : row ? row->chipDecoder : rowlessState;
    std::string line(chipLine.text.substr(0, chipLine.text.find('\0')));
    const std::string raw = line;
    if (isNoise(line)) {
        logIgnored(ChipRead{}, location ? *location : std::string(), "Unreadable line", raw);
        return false;
    }
    HeldRead r;
    ChipParse parsed = parseChipLine(line, context, r.read);
    if (parsed.kind == ChipLineKind::Dropped) return false;
    r.where = location ? *location : r.read.location;
    r.bibRoute = r.read.bibRead || parsed.bibRoute;
    if (parsed.kind == ChipLineKind::Unreadable || isUnreadableTime(r.read.time) ||
        (r.bibRoute ? r.read.bib : r.read.chip).find_first_not_of(' ') == std::string::npos) {
        logIgnored(r.read, r.where, "Unreadable line", raw);
        return false;
    }
    r.raw = raw;
    r.eventName = context.event ? context.event->name : std::string();
    r.eventNumber = context.eventNumber;
    r.fromRow = row != nullptr;
    r.callerLocation = location != nullptr;
    r.device = row ? row->device : -1;
    // A row's poll keeps its description in its decoder state.
    r.source = !decoder.source.empty() ? decoder.source : row ? row->describe() : std::string("the chip files");
    storeChipRead(r, context.event, decoder);
    return false;
}

void releaseHeldReads(ChipDecoderState& decoder) {
    if (decoder.held.empty()) return;
    // Reads whose look-up failed are looked up again while a race is open: the one they were
    // read in (another race's runners are not theirs).
    const std::string race = openRaceKey();
    std::vector<HeldRead> places;
    for (HeldRead& r : decoder.held.takeAnswered(!race.empty())) {
        if (r.lookupFailed && r.race != race) {
            logIgnored(r.read, r.where, "No answer before the race closed", r.raw);
            continue;
        }
        if (r.kind != HeldRead::Kind::Chip) places.push_back(std::move(r));
        else storeChipRead(r, r.eventName.empty() ? nullptr : raceEvents().byName(r.eventName), decoder);
    }
    releasePlaceReads(std::move(places), decoder.held);
}

ChipDecoderState& rowlessDecoder() { return rowlessState; }

void keepHeldReads(ChipDecoderState& from) {
    for (HeldRead& r : from.held.takeAll()) rowlessState.held.hold(std::move(r));
}

std::vector<std::string> waitingReadRecords() {
    std::vector<std::string> records;
    DeviceRowList& rows = deviceRows();
    for (int i = 0; i < rows.size(); ++i)
        for (const HeldRead& r : rows.at(i)->chipDecoder.held.reads()) records.push_back(encodeWaitingRead(r, false));
    for (const HeldRead& r : rowlessState.held.reads()) records.push_back(encodeWaitingRead(r, false));
    for (const HeldRead& r : ignoredReads.reads()) records.push_back(encodeWaitingRead(r, true));
    return records;
}

void leaveHeldReads() {
    const std::vector<std::string> records = waitingReadRecords();
    // Without a read journal (a workstation) the reads whose runner could not be looked up
    // wait for the race's next opening, when they are looked up again.
    std::vector<HeldRead> lookups;
    if (!keepInJournalAtEnd(records)) {
        for (HeldRead& r : rowlessState.held.takeAll()) {
            if (r.lookupFailed) lookups.push_back(std::move(r));
            else logIgnored(r.read, r.where, "No answer before the race closed", r.raw);
        }
    }
    (void)rowlessState.held.takeAll();
    for (HeldRead& r : lookups) rowlessState.held.hold(std::move(r));
    (void)ignoredReads.takeAll();
    for (auto& q : openChipQuestions) q->slot->withdraw();
    openChipQuestions.clear();
}

void dropWaitingReads() {
    DeviceRowList& rows = deviceRows();
    for (int i = 0; i < rows.size(); ++i) (void)rows.at(i)->chipDecoder.held.takeAll();
    (void)rowlessState.held.takeAll();
    (void)ignoredReads.takeAll();
    for (auto& q : openChipQuestions) q->slot->withdraw();
    openChipQuestions.clear();
}

int readsWaitingForLookup() {
    int waiting = 0;
    auto count = [&](const HeldReads& held) {
        for (const HeldRead& r : held.reads()) waiting += r.lookupFailed ? 1 : 0;
    };
    DeviceRowList& rows = deviceRows();
    for (int i = 0; i < rows.size(); ++i) count(rows.at(i)->chipDecoder.held);
    count(rowlessState.held);
    return waiting;
}

void putBackWaitingRead(JournalWaitingRead waiting) {
    HeldRead& r = waiting.read;
    if (waiting.ignored) {
        // Its line in IgnoredRawChipReads.txt was written when it was set aside.
        ignoreLocation(r.where);
        ignoredReads.hold(std::move(r));
        return;
    }
    if (r.kind != HeldRead::Kind::Chip) storePlaceRead(std::move(r), rowlessState.held);
    else storeChipRead(r, r.eventName.empty() ? nullptr : raceEvents().byName(r.eventName), rowlessState);
}

std::vector<ReadsOfLocation> readsWithoutEvent() {
    std::vector<ReadsOfLocation> out;
    auto count = [&](const HeldRead& r, bool ignored) {
        if (r.where.empty() || (!ignored && (!r.location || r.lookupFailed))) return;
        auto it = std::find_if(out.begin(), out.end(), [&](const ReadsOfLocation& l) {
            return strcasecmp(l.location.c_str(), r.where.c_str()) == 0;
        });
        if (it == out.end()) it = out.insert(out.end(), ReadsOfLocation{r.where, 0, 0});
        ++(ignored ? it->ignored : it->waiting);
    };
    for (const HeldRead& r : rowlessState.held.reads()) count(r, false);
    DeviceRowList& rows = deviceRows();
    for (int i = 0; i < rows.size(); ++i)
        for (const HeldRead& r : rows.at(i)->chipDecoder.held.reads()) count(r, false);
    for (const HeldRead& r : ignoredReads.reads()) count(r, true);
    // A device whose connection waits for the answer (it keeps its reads meanwhile).
    for (const std::string& location : locationsAsked())
        if (std::none_of(out.begin(), out.end(), [&](const ReadsOfLocation& l) {
                return strcasecmp(l.location.c_str(), location.c_str()) == 0;
            }))
            out.push_back({location, 0, 0});
    return out;
}

int takeBackIgnoredReads(const std::string& location) {
    takeBackLocation(location);
    std::vector<HeldRead> back = ignoredReads.takeOfLocation(location);
    // The next poll looks their location up again, which asks for its event.
    for (HeldRead& r : back) rowlessState.held.hold(std::move(r));
    if (!back.empty()) noteReadsQueued();
    return static_cast<int>(back.size());
}

int find_chip_record(const std::string& number) {
    int record = -1;
    forEachChipArea(true, [&](int area, int length, bool) {
        record = recordOfKey(area, rightJustified(number, length));
        return record != -1;
    });
    return record;
}

int chipFieldsRecord(const std::string& chip) {
    if (Settings.chipFields == 0) return -1;
    int record = -1;
    forEachChipArea(false, [&](int area, int length, bool rightJustify) {
        record = recordOfKey(area, rightJustify ? rightJustified(chip, length) : chip);
        return record != -1;
    });
    return record;
}

int recordForMissingChip(const std::string& chip) {
    if (Settings.notFoundAdded && chipReadMode.load() != CHIP_TO_KEYBOARD) return addRunnerFromRead("", chip);
    return 0;
}

int find_chip_in_chip_fields(const std::string& chip) {
    if (Settings.chipFields == 0) return -1;
    int record = chipFieldsRecord(chip);
    return record != -1 ? record : recordForMissingChip(chip);
}
