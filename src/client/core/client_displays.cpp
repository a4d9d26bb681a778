/*
 * Rebuilds announcers and live-results boards from the server's messages as listing definitions
 * that own their fields. Each column's field numbers and event names are resolved to pointers into
 * the race's form and raceEvents(), so both must be in place before a display is built and must
 * outlive it. A number or name that finds nothing becomes null with a warning in the log, and the
 * column itself is kept.
 */
#include "client/core/client_displays.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "racedb/record_engine.h"

namespace {

// A number of 0 or less means the column has no such field and passes silently. The entry number
// is compared again because getField may hand back a field that is not the one asked for.
FieldDef* fieldOf(RecordEngine* db, int number) {
    if (number <= 0 || !db) return nullptr;
    FieldDef* f = db->getField(number);
    if (!f || f->entryNumber != number) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "No field " + std::to_string(number) + " in the form");
        return nullptr;
    }
    return f;
}

// An empty name means no event and is not logged; an unknown one is logged and gives null.
EventResults* eventOf(const std::string& name) {
    if (name.empty()) return nullptr;
    EventResults* e = raceEvents().byName(name);
    if (!e) logWrite(LOG_WARNING, QV_HERE, __LINE__, "No event " + name + " on this workstation");
    return e;
}

}  // namespace

// The values go by position, so their order must follow LiveResultsHandOff's own.
LiveResultsHandOff ClientBoard::handOff() const {
    return LiveResultsHandOff{def,
                              settings.fullScreen,
                              settings.scrollSize,
                              settings.scrollSpeed,
                              settings.scrollDelay,
                              settings.window,
                              settings.logo,
                              settings.message,
                              settings.fontSize,
                              selected};
}

// The result owns its definition and output fields, but the database fields and events they point
// to belong to the form and to raceEvents().
std::unique_ptr<ClientAnnouncer> makeClientAnnouncer(const protocol::AnnouncerMessage& m, const PrtCtl& prt,
                                                     RecordEngine* db) {
    auto a = std::make_unique<ClientAnnouncer>();
    // A copy is changed here, so the caller's print settings keep their e-mail field.
    a->prt = prt;
    // The workstation sends no e-mail.
    a->prt.emailField = nullptr;
    a->flags = m.flags;
    AnnouncerSettings& s = a->settings;
    // The settings come as an array, so each index must agree with the order in which the server
    // fills it.
    s.recordsPerPage = m.settings[0];
    s.lapsLeft = m.settings[1];
    s.updateSeconds = m.settings[2];
    s.backgroundColour = m.settings[3];
    s.lastLapColour = m.settings[4];
    s.averageLapColour = m.settings[5];
    s.fastestLapColour = m.settings[6];
    s.showLastLap = static_cast<uint8_t>(m.showLastLap);
    s.showFastestLap = static_cast<uint8_t>(m.showFastestLap);
    s.showAverageLap = static_cast<uint8_t>(m.showAverageLap);
    s.useLastRead = static_cast<uint8_t>(m.useLastRead);
    a->event = m.event;
    a->message = m.message;
    // The message carries every column, the leading blank one included.
    a->def.fields.clear();
    for (const protocol::AnnouncerWireField& w : m.fields) {
        auto f = std::make_unique<ListingField>();
        f->dataField = fieldOf(db, w.dataField);
        f->placeDatabaseField = fieldOf(db, w.placeField);
        f->lapsLeftField = fieldOf(db, w.lapsLeftField);
        f->width = w.width;
        f->timeWidth = w.timeWidth;
        f->rightJustify = w.rightJustify;
        f->place = w.place != 0;
        f->paceDistance = w.paceDistance;
        // These values are also matched by position alone: a shifted index would put one setting
        // into another without any error.
        const auto& v = w.values;
        f->netTime = v[0] != 0;
        f->timeFormat = v[1];
        // One number carries both the place's width and its colour: 1203 gives width 12 and colour
        // 3.
        f->placeWidth = v[2] / 100;
        f->placeColour = v[2] % 100;
        f->divisionPlaceWidth = v[3];
        f->textCase = v[4];
        f->constantTime = v[5];
        f->subtractTime = v[6];
        f->addTime = v[7];
        f->numberOfLaps = v[8];
        f->minLaps = v[9];
        f->maxLaps = v[10];
        f->colour = v[11];
        f->divisionPlaceColour = v[12];
        f->lapsColour = v[13];
        f->lapsLeftColour = v[14];
        f->lapsCompletedColour = v[15];
        f->lapsLeftWidth = v[16];
        f->lapsCompletedWidth = v[17];
        f->computedKind = v[18];
        f->plus = v[19] != 0;
        f->rateDistance = w.rateDistance;
        f->logo = w.logo;
        f->header = w.header;
        // Null when the column names no event or one the workstation does not know; the rest of
        // the column stays as sent.
        f->event = eventOf(w.event);
        f->operandEvent = eventOf(w.operandEvent);
        a->def.fields.push_back(std::move(f));
    }
    return a;
}

// Keeps the whole message as the board's settings and builds the columns from its fields, in the
// message's order.
std::unique_ptr<ClientBoard> makeClientBoard(const protocol::BoardMessage& m, std::vector<uint8_t> selected,
                                             RecordEngine* db) {
    auto b = std::make_unique<ClientBoard>();
    b->settings = m;
    b->selected = std::move(selected);
    // Cleared so that the board has exactly the message's columns.
    b->def.fields.clear();
    for (const protocol::BoardWireField& w : m.fields) {
        auto f = std::make_unique<ListingField>();
        f->dataField = fieldOf(db, w.dataField);
        f->width = w.width;
        // An event's column takes its heading from eventHeader, a plain one from header, even when
        // the event is then not found here.
        f->header = w.event.empty() ? w.header : w.eventHeader;
        // Pace, rate and time settings are taken only for a column that names an event; a plain
        // data column keeps ListingField's defaults.
        if (!w.event.empty()) {
            f->event = eventOf(w.event);
            f->paceDistance = w.paceDistance;
            f->paceHeader = w.paceHeader;
            f->rateDistance = w.rateDistance;
            f->rateHeader = w.rateHeader;
            f->constantTime = w.constantTime;
            f->timeWidth = w.timeWidth;
            f->plus = w.plus != 0;
            f->timeFormat = w.timeFormat;
            // A total column's totals stay on the server: only an event's column is kept.
            f->computedKind = f->event ? w.computedKind : 0;
        }
        // The second event is looked up on its own, so a column may have it without the first.
        if (!w.operandEvent.empty()) {
            f->operandEvent = eventOf(w.operandEvent);
            // Either flag turns the plus sign on; the operand's flag never clears one set above.
            f->plus = f->plus || w.operandPlus != 0;
        }
        b->def.fields.push_back(std::move(f));
    }
    return b;
}
