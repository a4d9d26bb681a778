#include "server/display_messages.h"

#include "core/protocol/protocol_words.h"
#include "listing/display_hand_offs.h"
#include "listing/listing_def.h"
#include "racedb/event_results.h"
#include "racedb/field_def.h"

#include <cstdio>

namespace {

void addInt(std::string& m, int v) { m += "|" + std::to_string(v); }

void addReal(std::string& m, double v) {
    char text[64];
    std::snprintf(text, sizeof text, "|%g", v);
    m += text;
}

void addText(std::string& m, const std::string& v) { m += "|" + v; }

// A database field's number, or an empty field when there is none.
void addField(std::string& m, const FieldDef* f) { m += f ? "|" + std::to_string(f->entryNumber) : "|"; }

std::string eventName(const EventResults* e) { return e ? e->name : std::string(); }

// One output field of the announcer: three database fields, four numbers, a real, twenty
// numbers (the third packs the place width over the place colour), a real, the logo file,
// the header, and the two events.
void addAnnouncerField(std::string& m, const ListingField& f) {
    addField(m, f.dataField);
    addField(m, f.placeDatabaseField);
    addField(m, f.lapsLeftField);
    for (int v : {f.width, f.timeWidth, f.rightJustify, int(f.place)}) addInt(m, v);
    addReal(m, f.paceDistance);
    for (int v : {int(f.netTime),
                  f.timeFormat,
                  f.placeWidth * 100 + f.placeColour,
                  f.divisionPlaceWidth,
                  f.textCase,
                  f.constantTime,
                  f.subtractTime,
                  f.addTime,
                  f.numberOfLaps,
                  f.minLaps,
                  f.maxLaps,
                  f.colour,
                  f.divisionPlaceColour,
                  f.lapsColour,
                  f.lapsLeftColour,
                  f.lapsCompletedColour,
                  f.lapsLeftWidth,
                  f.lapsCompletedWidth,
                  f.computedKind,
                  int(f.plus)})
        addInt(m, v);
    addReal(m, f.rateDistance);
    addText(m, f.logo);
    addText(m, f.header);
    addText(m, eventName(f.event));
    addText(m, eventName(f.operandEvent));
}

// One output field of the board: the database field with its width and header; the event
// with its header, pace and rate columns, offset, time width, plus flag, time format and
// total kind; the second event with the plus flag. An empty field for each part it lacks.
void addBoardField(std::string& m, const ListingField& f) {
    if (f.dataField) {
        addField(m, f.dataField);
        addInt(m, f.width);
        addText(m, f.header);
    } else {
        m += "|";
    }
    if (f.event) {
        addText(m, f.event->name);
        addText(m, f.header);
        addReal(m, f.paceDistance);
        addText(m, f.paceHeader);
        addReal(m, f.rateDistance);
        addText(m, f.rateHeader);
        for (int v : {f.constantTime, f.timeWidth, int(f.plus), f.timeFormat, f.computedKind}) addInt(m, v);
    } else {
        // A non-empty name here would have the workstation read ten values that do not come.
        m += "|";
    }
    if (f.operandEvent) {
        addText(m, f.operandEvent->name);
        addInt(m, int(f.plus));
    } else {
        m += "|";
    }
}

}  // namespace

std::string announceMessage(const AnnouncerHandOff& h) {
    const AnnouncerSettings& s = h.settings;
    std::string m = protocol::kAnnounce;
    for (int v : {h.flags, s.recordsPerPage, s.lapsLeft, s.updateSeconds, s.backgroundColour, s.lastLapColour,
                  s.averageLapColour, s.fastestLapColour})
        addInt(m, v);
    // The lap flags in the order the workstation takes them from the packed option word.
    for (int v : {s.showLastLap, s.showFastestLap, s.showAverageLap, s.useLastRead}) addInt(m, v);
    addText(m, h.event);
    addText(m, h.message);
    for (const auto& f : h.def.fields) addAnnouncerField(m, *f);
    return m;
}

std::string liveResultsMessage(const LiveResultsHandOff& h) {
    std::string m = protocol::kLiveResultsEx;
    addInt(m, h.scrollSize);
    addReal(m, h.scrollSpeed);
    addInt(m, h.scrollDelay);
    addInt(m, h.fullScreen ? 1 : 0);
    addInt(m, h.window ? 1 : 0);
    addText(m, h.logo);
    addText(m, h.message);
    addInt(m, h.fontSize);
    for (const auto& f : h.def.fields) addBoardField(m, *f);
    return m;
}
