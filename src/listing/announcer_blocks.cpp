// The announcer's block of one runner: display items and plain text, built together from the
// listing's output fields, the database and the events; and the row of column headings.

#include "listing/announcer_model.h"

#include "core/event_log.h"
#include "core/fixed_text.h"
#include "core/function_name.h"
#include "core/proper_case.h"
#include "core/time_formats.h"
#include "racedb/event_results.h"
#include "racedb/field_def.h"
#include "racedb/race_events.h"
#include "racedb/record_engine.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

// The format must take exactly one int; a result longer than 31 characters is cut.
std::string printed(const char* format, int value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A display item right-justified in its width, with a message.
AnnouncerItem valueItem(const std::string& line, int length, int colour, const std::string& message) {
    AnnouncerItem item;
    item.hasLine = true;
    item.line = line;
    item.length = length;
    item.colour = colour;
    item.rightJustify = true;
    item.message = message;
    return item;
}

}  // namespace

// Reads one field of the record and shapes it in a fixed order: trim, change of case, cut to the
// column's width, label. Needs f.dataField to be set.
std::string AnnouncerModel::fieldValue(const ListingField& f, int record) const {
    const FieldDef* d = f.dataField;
    std::string value(static_cast<size_t>(d->length) + 1, '\0');
    // A nonzero result means the read failed; the value then becomes blanks, which fixed columns
    // keep at full length and the trim otherwise reduces to nothing.
    if (db_.ReadFieldBuffer(record, d, value.data())) value.assign(static_cast<size_t>(d->length), ' ');
    value.resize(static_cast<size_t>(d->length));
    if (!has(kAnnounceFixedColumns)) trimRight(value);
    // The listing's own case rule goes before the one of the data field; 0 in the listing means
    // that it sets none.
    int rule = f.textCase != 0 ? f.textCase : d->caseRule;
    if (rule == kCaseUpper) {
        for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (rule == kCaseLower) {
        for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (rule == kCaseProper) {
        proper_case(value);
    }
    // Only a column narrower than its field cuts the value; a negative width cuts nothing.
    if (f.width < d->length && f.width >= 0 && value.size() > static_cast<size_t>(f.width))
        value.resize(static_cast<size_t>(f.width));
    // The label is added after the cut, so the field's name does not use up the column's width.
    // The leading line break puts each labelled value on its own line.
    if (has(kAnnounceLabelled)) {
        std::string labelled(1, '\n');
        labelled.append(d->name ? d->name : "").append(": ").append(value);
        value = std::move(labelled);
    }
    return value;
}

// Walks the listing's fields in order and fills the block's items and its text side by side. An
// event column first works out time, place, ranks and laps, then adds an item for each figure it
// asks for. The lap figures of the current event follow after the last field.
AnnouncerBlock AnnouncerModel::prepare(int record) {
    logWrite(5, QV_HERE, __LINE__, "__ START OF THE METHOD __");
    ++blocksBuilt_;
    AnnouncerBlock block;
    std::string& text = block.text;
    int time = 0, place = 0, divisionRank = 0, divisionTotal = 0, lapCount = 0;
    double distance = 0;
    // A member, so it must be cleared here, or a runner without an event would get lap figures
    // from the event of the runner before.
    currentEvent_ = nullptr;
    bool fixed = has(kAnnounceFixedColumns);

    for (const ListingField& f : fields_) {
        AnnouncerItem item;
        item.colour = textColour_;
        if (f.dataField) {
            std::string s = fieldValue(f, record);
            text += s;
            item.hasLine = true;
            item.line = s;
            item.colour = f.colour;
            // Outside fixed columns the item is as long as its text plus one character of space:
            // "Smith" gets 6.
            item.length = fixed ? f.width : static_cast<int>(s.size()) + 1;
            if (fixed) item.rightJustify = f.rightJustify != 0 && !has(kAnnounceLabelled);
        }
        double lapDistance = 0;
        int lapsLeftTotal = 0;
        if (f.lapDistanceField) {
            ListingField reader = f;
            reader.dataField = f.lapDistanceField;
            lapDistance = std::atof(fieldValue(reader, record).c_str());
        }
        if (f.lapsLeftField) {
            ListingField reader = f;
            reader.dataField = f.lapsLeftField;
            lapsLeftTotal = std::atoi(fieldValue(reader, record).c_str());
        }
        if (EventResults* e = f.event) {
            currentEvent_ = e;
            int p = e->findLastFin(record);
            place = p;
            // Place 0 means that the runner has no finish in this event; time then stays 0 and the
            // column shows no figures.
            if (p != 0) {
                time = e->getTime(p);
                // Net time is the time at the last finish less the time at the place findFin
                // gives: 5000 less 800 leaves 4200.
                if (f.netTime) time -= e->getTime(e->findFin(record));
                if (e->laps || settings_.lapsLeft != 0) {
                    // Net time takes one off the lap count, so a getLaps of 4 counts as 3 laps.
                    lapCount = e->getLaps(record) - (f.netTime ? 1 : 0);
                    if (f.distanceCompleted) {
                        // A record without a lap distance of its own uses the column's; 3 laps of
                        // 2.5 then give 7.5.
                        if (lapDistance == 0) lapDistance = f.columnLapDistance;
                        distance = lapCount * lapDistance;
                    }
                }
                // One choice of ranking for both the overall place and the division. An operand
                // event goes first, then net time in a lap event, then the plain ranking. The
                // total comes back through count.
                auto rank = [&](int field, int& count) {
                    if (f.operandEvent) return e->computePlaceWaves(record, f.operandEvent->name, field, count);
                    if (e->laps && f.netTime) return e->computePlaceNet(record, field, count);
                    return e->computePlace(record, field, count);
                };
                if (f.place) {
                    int count = 0;
                    // Field 0 ranks without a division and replaces the place found by
                    // findLastFin.
                    place = rank(0, count);
                }
                if (f.divisionFieldNumber != 0) divisionRank = rank(f.divisionFieldNumber, divisionTotal);
            }
            if (time != 0) {
                int other = f.constantTime;
                // The operand event's time replaces the constant. A runner not found there counts
                // as 0, so the time stays unchanged. With a time of 5000 and another of 1200 the
                // result is 3800, or 6200 with plus.
                if (f.operandEvent) {
                    int q = f.operandEvent->findFin(record);
                    other = q > 0 ? f.operandEvent->getTime(q) : 0;
                }
                time += f.plus ? other : -other;
            }
        }
        // Takes the first event in list order, apart from those with select set, in which the
        // runner has a finish. Clearing the current event first means that without such a finish
        // no lap figures follow from an earlier column.
        if (f.computedKind == 3) {
            currentEvent_ = nullptr;
            for (EventResults* e : raceEvents().all()) {
                logWrite(4, QV_HERE, __LINE__, e->name);
                if (e->select) continue;
                int q = e->findFin(record);
                if (q > 0) {
                    time = e->getTime(q);
                    currentEvent_ = e;
                    break;
                }
            }
        }
        if (time != 0) {
            // Keeps text and items in step. With messageInText false the message goes to the
            // display item alone, and the plain text gets only the figure.
            auto add = [&](AnnouncerItem made, bool messageInText) {
                text += made.line;
                if (messageInText) text += made.message;
                block.items.push_back(std::move(made));
            };
            if (f.place && place != 0)
                add(valueItem(printed("%d", place), f.placeWidth, f.placeColour, f.trailingText), true);
            if (f.divisionFieldNumber != 0 && !f.divisionTotal && divisionRank != 0)
                add(valueItem(printed("%d", divisionRank), f.divisionPlaceWidth, f.divisionPlaceColour, f.trailingText),
                    true);
            if (f.divisionFieldNumber != 0 && f.divisionTotal && divisionRank != 0 && divisionTotal != 0) {
                char both[32];
                // The padding on both sides keeps the slashes in line: rank 3 of 25 has three
                // blanks before the 3 and two after the 25.
                std::snprintf(both, sizeof both, "%4d/%-4d", divisionRank, divisionTotal);
                add(valueItem(both, 8, f.divisionPlaceColour, f.trailingText), true);
            }
            // This column has no division field itself, so the total is the one left by an earlier
            // column; rank and total live outside the loop for that reason.
            if (f.divisionFieldNumber == 0 && f.divisionTotal && divisionRank != 0 && divisionTotal != 0)
                add(valueItem(printed("%4d", divisionTotal), 8, f.colour, f.trailingText), true);
            if (f.timeFormat != kNoTimeFormat)
                add(valueItem(format_time(time, f.timeFormat), f.timeWidth, f.colour, f.trailingText), true);
            if (f.paceDistance != 0) {
                // The cast drops the fraction: a time of 2500 over a distance of 3 gives 833.
                int pace = static_cast<int>(time / f.paceDistance);
                add(valueItem(format_time(pace, 1), 7, f.colour, f.trailingText), true);
            }
            if (lapCount != 0 && f.lapsCompleted)
                add(valueItem(printed("%d", lapCount), f.lapsCompletedWidth, f.lapsCompletedColour, " "), false);
            if (lapCount != 0 && (settings_.lapsLeft != 0 || lapsLeftTotal != 0)) {
                // A total read from the record goes before the listing's setting. With a total of
                // 10 and 4 laps done, 6 is shown.
                int total = lapsLeftTotal != 0 ? lapsLeftTotal : settings_.lapsLeft;
                add(valueItem(printed("%d", total - lapCount), f.lapsLeftWidth, f.lapsLeftColour, " "), false);
            }
            if (f.distanceCompleted) {
                char km[32];
                std::snprintf(km, sizeof km, "%4.1f", distance);
                add(valueItem(km, f.distanceCompletedWidth, f.distanceCompletedColour, " "), false);
            }
            // The next field starts without a time; otherwise a plain data column after this one
            // would count as timed.
            time = 0;
        } else {
            // A time column without a time still carries its trailing text, in both the item and
            // the plain text.
            if (f.timeFormat != kNoTimeFormat) {
                item.message = f.trailingText;
                text += item.message;
            }
            block.items.push_back(std::move(item));
        }
        // The logo's name stands between the bytes 0x11, b and 0x13 on a line of its own. The
        // literal is split because b is a hexadecimal digit and would otherwise be read as part of
        // the escape \x11.
        if (!f.logo.empty())
            text.append(
                    "\n\x11"
                    "b")
                .append(f.logo)
                .append("\x13\n");
    }

    // This is the event set last in the loop, so with several event columns the lap figures come
    // from the last one.
    if (currentEvent_) {
        struct Lap {
            bool shown;
            int (EventResults::*read)(int);
            int colour;
            const char* after;
        };
        // The table's order is the display order and must match that of the headings. The last
        // entry adds no blank, so the text does not end in one when it is shown.
        const Lap laps[] = {
            {settings_.showAverageLap != 0, &EventResults::averageLap, settings_.averageLapColour, " "},
            {settings_.showFastestLap != 0, &EventResults::fastestLap, settings_.fastestLapColour, " "},
            {settings_.showLastLap != 0, &EventResults::lastLap, settings_.lastLapColour, ""},
        };
        for (const Lap& lap : laps) {
            if (!lap.shown) continue;
            int t = (currentEvent_->*lap.read)(record);
            // A lap time of 0 counts as no figure and adds neither item nor text.
            if (t == 0) continue;
            std::string shown = format_time(t, 0);
            text += shown + lap.after;
            block.items.push_back(valueItem(shown, 7, lap.colour, " "));
        }
    }
    return block;
}

// Builds the headings from the columns and settings alone, without a record, so the row is the
// same for each runner. Their order follows that in which prepare adds its items.
std::vector<AnnouncerHeading> AnnouncerModel::headings() const {
    std::vector<AnnouncerHeading> row;
    auto fitted = [](const std::string& text, int width) {
        std::string s = text;
        // Pads a short text and cuts a long one. A negative width counts as 0, since the cast to
        // size_t would turn it into a huge length.
        s.resize(static_cast<size_t>(std::max(width, 0)), ' ');
        return s;
    };
    for (const ListingField& f : fields_) {
        if (f.dataField)
            row.push_back({fitted(f.dataField->name ? f.dataField->name : "", f.width), f.width, f.colour});
        if (EventResults* e = f.event) {
            if (f.place) row.push_back({"Place", 6, f.placeColour});
            if (f.divisionFieldNumber != 0) row.push_back({"Rank", 6, f.divisionPlaceColour});
            if (f.timeFormat != kNoTimeFormat) {
                // A heading wider than its time column is cut at the column's width.
                row.push_back({fitted(e->name, f.timeWidth), f.timeWidth, f.colour});
                if (f.paceDistance != 0) row.push_back({"Pace", f.timeWidth, f.colour});
            }
            if (f.lapsCompleted) row.push_back({"Lap", 5, f.lapsCompletedColour});
            if (settings_.lapsLeft != 0) row.push_back({"Left", 5, f.lapsLeftColour});
            if (f.distanceCompleted) row.push_back({"Dist", 6, f.distanceCompletedColour});
        }
    }
    // The lap headings stand once at the end of the row, as prepare adds those figures after all
    // fields.
    if (settings_.showAverageLap) row.push_back({"Ave", 7, settings_.averageLapColour});
    if (settings_.showFastestLap) row.push_back({"Fastest", 7, settings_.fastestLapColour});
    if (settings_.showLastLap) row.push_back({"Last", 7, settings_.lastLapColour});
    return row;
}
