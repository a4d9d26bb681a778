// Statements that choose and order the records, and those that make time columns from the
// race's events: selection conditions, sort keys, event columns, time arithmetic and laps.

#include "core/dates.h"
#include "core/time_text.h"
#include "listing/header_interpreter.h"
#include "listing/listing_text.h"
#include "core/time_formats.h"
#include "racedb/event_results.h"
#include "racedb/record_engine.h"
#include "racedb/record_keys.h"
#include "racedb/race_events.h"
#include "racedb/search_area.h"

#include <cctype>
#include <cstdlib>

namespace {

using HI = HeaderInterpreter;

// The position in this table is the code stored in the condition, so the order is fixed. Symbols
// are 0 to 5 and their word forms 6 to 11, each six above its symbol: "<=" is 1 and "LE" is 7.
// From 12 on come the text operators, which select() recognises by code >= 12.
const char* const kOperators[] = {"<",  "<=", "=",  ">=", ">",           "<>", "LT",      "LE",
                                  "EQ", "GE", "GT", "NE", "STARTS WITH", "SW", "CONTAINS"};

int operatorCode(const std::string& op) {
    // The bound is the length of kOperators and has to change with it. The match is exact,
    // including case.
    for (int i = 0; i < 15; ++i) {
        if (op == kOperators[i]) return i;
    }
    return -1;
}

// A name beginning with either prefix stands for the start, even where no event of that name is
// found. eventColumn and minus use this to set startEvent.
bool isStartName(const std::string& text) { return beginsNoCase(text, "SCR") || beginsNoCase(text, "STAR"); }

// Adds a search area when the field has none yet, so any field found can be selected, compared or
// sorted on. UNIQUE and the team and division statements refuse such a field instead.
SearchArea* searchAreaOf(HI& in, FieldDef* field) {
    if (field->searchArea) return field->searchArea;
    return add_search_field(field, in.db);
}

// Reads the condition line: its operator and its operand (asked for with the titles). The
// operator's code, or -1 (an unknown operator is reported).
int conditionLine(HI& in, const std::string& title2, std::string& op, std::string& operand) {
    if (!in.going()) return -1;
    // A condition takes up two header lines: the statement with its name, then a line with
    // operator and operand. Taking the line here uses it up, so it isn't left to be read as a
    // statement.
    const LineList* cond = in.takeNextLine();
    if (!cond) return -1;
    in.line = cond;
    splitListingLine(cond->text, op, operand);
    // The operand goes through askText, which may end the run, so going() is tested again before
    // the operator is judged.
    operand = in.runner.askText(in.keyword, title2, op, operand);
    if (!in.going()) return -1;
    // An operator of "GE" returns 9. Callers return on -1 without adding a condition; for an
    // unknown operator the error has already been given here.
    int code = operatorCode(op);
    if (code < 0) in.error("Invalid Selection Condition", op, operand);
    return code;
}

void select(HI& in, int form) {  // 0 field, 1 event time, 2 event place
    std::string name = in.text();
    std::string keyword = in.keyword;
    EventResults* event = nullptr;
    SearchArea* area = nullptr;
    bool recordNumber = false;
    // The name is resolved before the condition line is taken, so an unknown event or field
    // returns with that line still unread.
    if (form != 0) {
        event = ListingRunner::findEvent(name);
        if (!event) {
            in.error("Can't find event", keyword, name);
            return;
        }
    } else if (equalsNoCase(name, "RECORD NUMBER")) {
        // This name is tested before the field lookup, so it means the record's own number even if
        // a field is called the same.
        recordNumber = true;
    } else {
        FieldDef* field = in.findField(name);
        if (!field) {
            in.error("Can't find field", keyword, name);
            return;
        }
        area = searchAreaOf(in, field);
    }
    std::string op, operand;
    int code = conditionLine(in, name, op, operand);
    if (code < 0) return;
    // The condition is filled in through a reference and moved into the list last. The move hands
    // over the pointer, not the object, and the early returns above leave nothing half built in
    // the list.
    auto condition = std::make_unique<SelectCondition>();
    SelectCondition& c = *condition;
    c.op = code;
    if (recordNumber) {
        c.recordNumber = std::atoi(operand.c_str());
        // atoi gives 0 for text that isn't a number, and both that and a typed 0 become 1, so a
        // record number condition never holds 0.
        if (c.recordNumber == 0) c.recordNumber = 1;
    } else if (form == 1) {
        c.event = event;
        // A colon tells a time from an event name: "12:30" is a fixed time to compare with, while
        // an operand without a colon names a second event.
        if (operand.find(':') != std::string::npos) {
            c.time = parseTimeText(operand, false);
            // A time that parses to 0 is raised to 1, so a condition with a fixed time has a
            // non-zero time and differs from one that compares two events.
            if (c.time == 0) c.time = 1;
        } else {
            c.otherEvent = ListingRunner::findEvent(operand);
            if (!c.otherEvent) in.error("Can't find event", op, operand);
        }
    } else if (form == 2) {
        c.event = event;
        c.place = std::atoi(operand.c_str());
    } else if (area) {
        c.area = area;
        // From here the operand is brought to the search area's width and justification. The order
        // matters: dates are converted first, then the text is cut, padded on the left if
        // right-justified, and padded on the right last.
        int length = area->searchLength;
        std::string text = operand;
        if (area->isDate) {
            // The date is converted in place in a zero-filled buffer that allows two characters
            // more than the key, plus a terminator. For a length of 8 that is 11 bytes, of which
            // the operand fills at most 10.
            std::string date(static_cast<size_t>(length + 2) + 1, '\0');
            std::copy(text.begin(), text.begin() + static_cast<long>(std::min(text.size(), date.size() - 1)),
                      date.begin());
            dateFieldToSortable(date.data(), length + 2);
            // Going through c_str() drops the unused zero bytes at the end, which would otherwise
            // count in the length tests below.
            text = date.c_str();
        }
        if (static_cast<int>(text.size()) > length) text.resize(static_cast<size_t>(length));
        // With a length of 5, "42" becomes "   42" in a right-justified area. In other areas this
        // step does nothing, and the resize below makes it "42   ".
        if ((area->kind & kKindRightJustified) && static_cast<int>(text.size()) < length)
            text.insert(0, static_cast<size_t>(length) - text.size(), ' ');
        text.resize(static_cast<size_t>(length), ' ');
        // For STARTS WITH, SW and CONTAINS the padding on the right is taken off again, because it
        // would become part of the text to look for. "Sm" in an area of length 10 ends up as "SM".
        if (code >= 12) {
            while (!text.empty() && text.back() == ' ') text.pop_back();
            for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
        c.value = text;
    }
    in.def.selections.push_back(std::move(condition));
    // currentSelection borrows the condition that the list now owns; moving the unique_ptr into
    // the list does not move the condition itself.
    in.currentSelection = in.def.selections.back().get();
}

// Sets one field against another. The statement names the first, and the operand on the condition
// line is looked up as the second instead of being taken as a value.
void compare(HI& in) {
    std::string name = in.text();
    FieldDef* field = in.findField(name);
    if (!field) {
        in.error("Can't find field", in.keyword, name);
        return;
    }
    SearchArea* area = searchAreaOf(in, field);
    std::string op, operand;
    int code = conditionLine(in, name, op, operand);
    if (code < 0) return;
    auto condition = std::make_unique<SelectCondition>();
    condition->area = area;
    FieldDef* second = in.findField(operand);
    if (second) {
        // The second field gets a search area in the same way as the first if it had none, so the
        // condition holds two areas and no fixed value.
        condition->compareArea = searchAreaOf(in, second);
        condition->op = code;
    }
    in.def.selections.push_back(std::move(condition));
    in.currentSelection = in.def.selections.back().get();
    if (!second) in.error("Can't find field", op, operand);
}

// Serves the SORT and BY statements and the two number lists. numbersList is 0 for a plain sort, 1
// for MISSING NUMBERS and 2 for NUMBERS USED.
void sortStatement(HI& in, bool descending, bool by, bool blanksLast, int numbersList) {
    // Keeps the direction of the latest sort statement only; each sort key also carries its own in
    // descending.
    in.def.sortDescending = descending ? 1 : 0;
    std::string name = in.text();
    FieldDef* field = in.findField(name);
    // The number lists can do without a valid name: they fall back on the first data field in the
    // form that is a search field. A plain sort has no such fallback.
    if (!field && numbersList) {
        for (FieldDef* f = in.db.form; f; f = f->next) {
            if (isDataField(f) && f->isSearchField()) {
                field = f;
                break;
            }
        }
    }
    if (!field) {
        // Without a matching field the statement applies to the current column, provided it holds
        // an event or a computed value. It therefore has to follow the statement that made the
        // column.
        if (in.current->event || in.current->computedKind != 0) {
            in.current->sortDirection = descending ? -1 : 1;
            // Once a column has been chosen by a sort statement, event columns added later start
            // with sortDirection 0 and don't join the sort by themselves.
            in.sortOnComputed = false;
        } else {
            in.error("Can't find sort field or event.", in.keyword, name);
        }
        return;
    }
    if (by) in.def.byLabel = field->name;
    SearchArea* area = searchAreaOf(in, field);
    if (by) in.def.byValue = field->text;
    auto key = std::make_unique<SortKey>();
    key->area = area;
    // add_search_field may give no area; the key is still added, with a length of 0.
    key->searchLength = area ? area->searchLength : 0;
    key->descending = descending;
    key->blanksLast = blanksLast;
    // The list owns the keys, and next also chains them in the order given. The link has to be
    // made before push_back, while back() is still the previous key.
    if (!in.def.sortKeys.empty()) in.def.sortKeys.back()->next = key.get();
    in.def.sortKeys.push_back(std::move(key));
    // The field is remembered as well as sorted on, since these lists go through its numbers in
    // order.
    if (numbersList == 1) in.def.missingNumbersField = field;
    if (numbersList == 2) in.def.numbersUsedField = field;
}

void eventColumn(HI& in, bool penalty) {
    if (penalty) in.penaltyMark = true;
    std::string name = in.text();
    EventResults* event = ListingRunner::findEvent(name);
    if (!event) {
        in.error("Can't find event", in.keyword, name);
        return;
    }
    // The column is added only after the event has been found, so an unknown name leaves the
    // columns as they were. From here on it is the column that MINUS, TIME FORMAT and similar
    // statements work on.
    ListingField& c = in.addColumn();
    c.header = event->name;
    c.ownsHeader = true;
    c.width = 7;
    c.timeWidth = 7;
    c.event = event;
    // The mark passes to this column and is then cleared, so one PENALTY EVENT marks a single
    // column.
    c.penalty = in.penaltyMark;
    in.penaltyMark = false;
    // Event columns sort ascending by default until a sort statement on a column has cleared
    // sortOnComputed.
    c.sortDirection = in.sortOnComputed ? 1 : 0;
    // Either sign is enough: a name that begins like a start, or an event whose type is the start.
    c.startEvent = isStartName(name) || event->type == kEventStart;
    in.pendingKind = 1;
}

// Adds a column with no event of its own; computedKind tells what it is made from: 1 for TOTAL
// EVENTS, 2 for TOTAL THESE EVENTS, 3 for COMBINE EVENTS.
void totalColumn(HI& in, int kind) {
    ListingField& c = in.addColumn();
    // The two blanks bring "TOTAL" to the seven characters of "COMBINE", the same as the time
    // width set below.
    c.header = kind == 3 ? "COMBINE" : "TOTAL  ";
    c.computedKind = kind;
    c.timeWidth = 7;
    c.colour = 0;
    // A combined column is treated much like an event column: it sorts ascending, shares pending
    // kind 1 and is accepted by MINUS, PLUS and NOT.
    if (kind == 3) {
        c.width = 7;
        c.columnWidth = 7;
        c.sortDirection = 1;
        in.pendingKind = 1;
    }
}

// Gives the current column a second operand, either a fixed time or another event. MINUS itself
// sets no flag; it is what applies when neither plus nor negate is set.
void minus(HI& in, int form) {  // 0 MINUS, 1 PLUS, 2 NOT
    ListingField& c = *in.current;
    if (form == 1) c.plus = true;
    // PLUS takes precedence: on a column that already has plus, NOT doesn't set negate.
    if (form == 2 && !c.plus) c.negate = true;
    if (!c.event && c.computedKind != 3) {
        in.error("Must specify event before using MINUS");
        return;
    }
    // As in select(), a colon means a fixed time: "1:30" goes to constantTime, while a value
    // without one must name an event.
    if (in.value.find(':') != std::string::npos) {
        c.constantTime = parseTimeText(in.value, true);
    } else {
        c.operandEvent = ListingRunner::findEvent(in.value);
        if (!c.operandEvent) {
            in.error("Can't find event");
            return;
        }
    }
    // For a fixed time operandEvent may be null, hence the test before its type is read.
    if (isStartName(in.value) || (c.operandEvent && c.operandEvent->type == kEventStart)) c.startEvent = true;
}

void timeFormat(HI& in, bool split) {
    ListingField& c = *in.current;
    int code = 0, width = 7;
    // The format's code and width come back through the two references, and a negative result
    // means the format is unknown. The width starts at 7, the same as for new event columns.
    int ok = parse_time_format(in.value, code, width);
    if (split) {
        c.splitTimeFormat = code;
        c.splitTimeWidth = width;
    } else {
        c.timeFormat = code;
        c.timeWidth = width;
    }
    if (ok < 0) {
        in.error("Unknown time format");
        return;
    }
    // A format of zero width also takes the column's own width to 0. Split times have their own
    // width member and leave the column alone.
    if (!split && in.going() && width == 0) c.width = 0;
}

// The checks go from the surroundings to the event, and the event is stored only after the last
// one. It has to exist, have laps and be followed by at least one other event in the race.
void lapsToRounds(HI& in, bool team) {
    if (in.runner.isRemote()) {
        in.clientWarning("Can not do LAPS to ROUNDS from client");
        return;
    }
    // The team form depends on a TEAM FIELD statement earlier in the header. Without it the user
    // gets a warning and runStatus is set to 0.
    if (team && !in.def.teamField) {
        in.runner.host().warning("To use Team Laps to Rounds, you must first set a Team name Field");
        in.runner.runStatus = 0;
        return;
    }
    std::string name = in.text();
    EventResults* event = ListingRunner::findEvent(name);
    if (!event) in.error("Can't find event", "", name);
    else if (!event->laps) in.error("Event must be a lap event", "", event->name);
    else if (raceEvents().after(event).empty()) in.error("Must be subsequent round event", "", event->name);
    else if (team) {
        in.def.teamLapsToRoundsEvent = event;
        // Type 6 replaces the choice made by an earlier TEAM SCORE statement, and a later one
        // would replace it in turn.
        in.def.teamScoreType = 6;
    } else {
        in.def.lapsToRoundsEvent = event;
    }
}

// ADD and SUB differ only in the member passed in. The text is read first in either case, but it
// is stored only if the column has an event.
void eventTime(HI& in, int ListingField::*member) {
    std::string text = in.text();
    if (in.current->event) in.current->*member = parseTimeText(text, false);
}

const StatementEntry kRules[] = {
    {"SELECT", [](HI& in) { select(in, 0); }},
    {"SELECT EVENT", [](HI& in) { select(in, 1); }},
    {"SELECT EVENT TIME", [](HI& in) { select(in, 1); }},
    {"SELECT EVENT PLACE", [](HI& in) { select(in, 2); }},
    {"COMPARE", compare},
    {"AND",
     [](HI& in) {
         // The link is kept on the earlier condition and tells how it joins the next one. AND and
         // OR therefore stand between two SELECT statements: SELECT a, OR, SELECT b puts 1 on a.
         // Before the first condition they do nothing.
         if (!in.def.selections.empty()) in.def.selections.back()->orNext = 0;
     }},
    {"OR",
     [](HI& in) {
         if (!in.def.selections.empty()) in.def.selections.back()->orNext = 1;
     }},
    {"SELECTED",
     [](HI& in) {
         FieldDef* field = in.findField(in.text());
         if (!field) {
             in.errorStop("Can't find field");
             return;
         }
         in.def.selectedField = field;
         in.def.selectedFieldArea = field->searchArea;
         // The length is kept for SELECTED MESSAGE, which fits its text to the field. Until that
         // statement comes the mark is a single X, and a new SELECTED puts it back to X.
         in.def.selectedLength = field->length;
         in.def.selectedMark.assign(1, 'X');
     }},
    {"SELECTED MESSAGE",
     [](HI& in) {
         std::string text = in.text();
         if (!in.def.selectedField) {
             in.error("Problem with selected message");
             return;
         }
         // The message is cut or padded to the field's length: with a length of 4, "Y" becomes "Y"
         // and three blanks. This is why SELECTED has to come first.
         text.resize(static_cast<size_t>(in.def.selectedLength), ' ');
         in.def.selectedMark = text;
     }},
    {"SELECTED VALUE",
     [](HI& in) {
         FieldDef* field = in.findField(in.text());
         // Sets the same flags as COUNT, so the column becomes a counting column as well.
         in.current->countFlag = 1;
         in.def.countColumn = 1;
         if (!field) {
             in.errorStop("Can't find field");
             return;
         }
         in.def.selectedValueField = field;
     }},
    {"EXCLUDE",
     [](HI& in) {
         int n = in.number();
         if (!in.going()) return;
         // Zero is accepted; a negative number is reported and the earlier value stays.
         if (n < 0) in.error("Exclude error");
         else in.def.exclude = n;
     }},
    {"CANCEL EXCLUDE", [](HI& in) { in.def.cancelExclude = 1; }},
    {"UNIQUE",
     [](HI& in) {
         FieldDef* field = in.findField(in.value);
         if (!field) in.error("Can't find UNIQUE field.");
         else if (!field->searchArea) in.error("Not a search field");
         else in.def.uniqueFields.push_back(field->searchArea);
     }},
    {"DID NOT FINISH", [](HI& in) { in.def.didNotFinish = true; }},
    {"SORT", [](HI& in) { sortStatement(in, false, false, false, 0); }},
    {"SORT UP", [](HI& in) { sortStatement(in, false, false, false, 0); }},
    {"SORT DOWN", [](HI& in) { sortStatement(in, true, false, false, 0); }},
    {"BY", [](HI& in) { sortStatement(in, false, true, false, 0); }},
    {"BY PERCENT",
     [](HI& in) {
         // The same as BY in every other respect, so it adds an ascending sort key and sets the
         // label and value.
         in.def.byPercent = 1;
         sortStatement(in, false, true, false, 0);
     }},
    {"SORT BLANKS LAST", [](HI& in) { sortStatement(in, false, false, true, 0); }},
    {"MISSING NUMBERS", [](HI& in) { sortStatement(in, false, false, false, 1); }},
    {"NUMBERS USED", [](HI& in) { sortStatement(in, false, false, false, 2); }},
    {"NO SORT", [](HI& in) { in.current->sortDirection = 0; }},
    {"EVENT", [](HI& in) { eventColumn(in, false); }},
    {"PENALTY EVENT", [](HI& in) { eventColumn(in, true); }},
    {"TOTAL EVENTS", [](HI& in) { totalColumn(in, 1); }},
    {"TOTAL THESE EVENTS", [](HI& in) { totalColumn(in, 2); }},
    {"COMBINE EVENTS", [](HI& in) { totalColumn(in, 3); }},
    {"TIME FORMAT", [](HI& in) { timeFormat(in, false); }},
    {"SPLIT TIME FORMAT", [](HI& in) { timeFormat(in, true); }},
    {"MINUS", [](HI& in) { minus(in, 0); }},
    {"PLUS", [](HI& in) { minus(in, 1); }},
    {"NOT", [](HI& in) { minus(in, 2); }},
    {"ABSOLUTE", [](HI& in) { in.current->absolute = true; }},
    {"ADD", [](HI& in) { eventTime(in, &ListingField::addTime); }},
    {"SUB", [](HI& in) { eventTime(in, &ListingField::subtractTime); }},
    {"SUBTRACT", [](HI& in) { eventTime(in, &ListingField::subtractTime); }},
    {"NET TIME", [](HI& in) { in.current->netTime = true; }},
    {"FINAL TIME", [](HI& in) { in.current->finalTime = true; }},
    {"TIME DIFFERENCE",
     [](HI& in) {
         in.current->timeDifference = true;
         in.pendingKind = 15;
     }},
    {"TOTAL DIFFERENCE",
     [](HI& in) {
         in.current->totalDifference = true;
         in.pendingKind = 16;
     }},
    {"PACK TIME",
     [](HI& in) {
         in.current->packTime = true;
         in.pendingKind = 24;
     }},
    {"MINIMUM DIFFERENCE", [](HI& in) { in.def.minimumDifference = parseTimeText(in.text(), true); }},
    {"MERGE EVENTS", [](HI& in) { in.def.mergeEvents = true; }},
    {"DUPLICATE FINISHERS", [](HI& in) { in.def.duplicateFinishers = true; }},
    {"REMOVE DUPLICATES", [](HI& in) { in.def.removeDuplicates = 2; }},
    {"ROUND FIRST", [](HI& in) { in.def.roundFirst = true; }},
    {"SHOW NEGATIVE TIMES", [](HI& in) { in.def.showNegativeTimes = true; }},
    // Laps.
    {"NUMBER OF LAPS",
     [](HI& in) {
         int n = in.number();
         if (in.going()) {
             in.current->numberOfLaps = n;
             in.current->lapsColour = in.colour;
         }
     }},
    {"GE NUMBER OF LAPS",
     [](HI& in) {
         int n = in.number();
         if (in.going()) in.current->minLaps = n;
     }},
    {"LE NUMBER OF LAPS",
     [](HI& in) {
         int n = in.number();
         if (in.going()) in.current->maxLaps = n;
     }},
    {"LAPS COMPLETED",
     [](HI& in) {
         ListingField& c = *in.current;
         c.lapsCompleted = true;
         c.lapsCompletedColour = in.colour;
         c.lapsCompletedWidth = 5;
         in.pendingKind = 13;
     }},
    {"DISTANCE COMPLETED",
     [](HI& in) {
         ListingField& c = *in.current;
         c.distanceCompleted = true;
         c.distanceCompletedColour = in.colour;
         c.distanceCompletedWidth = 6;
         in.pendingKind = 14;
     }},
    {"LAPS LEFT",
     [](HI& in) {
         int n = in.number();
         if (!in.going()) return;
         // The number is listing-wide, while the colours and the width belong to the current
         // column.
         in.def.lapsLeft = n;
         in.current->lapsCompletedColour = in.colour;
         in.current->lapsLeftColour = in.colour;
         in.current->lapsLeftWidth = 5;
         in.pendingKind = 17;
     }},
    {"LAPS LEFT FIELD",
     [](HI& in) {
         FieldDef* field = in.findField(in.value);
         if (!field) {
             in.error("Can't find number of laps field.");
             return;
         }
         in.current->lapsLeftField = field;
         // The width follows the field's length here, in place of the fixed 5 used by LAPS LEFT.
         in.current->lapsLeftWidth = field->length;
         in.current->columnWidth = field->length;
         in.current->lapsLeftColour = in.colour;
     }},
    {"LAP DISTANCE",
     [](HI& in) {
         double a = 0, b = 0;
         // Two numbers give the first lap its own distance: "0.25,0.4" sets 0.25 for the first lap
         // and 0.4 for the others. A single number serves for both. Text that starts with no
         // number leaves the distances unchanged.
         if (std::sscanf(in.value.c_str(), "%lf,%lf", &a, &b) == 2) {
             in.def.firstLapDistance = a;
             in.def.lapDistance = b;
             in.current->columnLapDistance = b;
         } else if (std::sscanf(in.value.c_str(), "%lf", &a) == 1) {
             in.def.firstLapDistance = in.def.lapDistance = in.current->columnLapDistance = a;
         }
     }},
    {"LAP DISTANCE FIELD",
     [](HI& in) {
         FieldDef* field = in.findField(in.value);
         if (!field) {
             in.error("Can't find lap distance field.");
             return;
         }
         in.current->lapDistanceField = field;
         in.current->columnWidth = field->length;
     }},
    {"LAST LAP TIME",
     [](HI& in) {
         // Last, average and fastest lap times are switched on for the whole listing, so the
         // definition holds their flags and colours, not the column.
         in.def.lastLapTime = true;
         in.def.lastLapColour = in.colour;
         in.pendingKind = 20;
     }},
    {"AVERAGE LAP TIME",
     [](HI& in) {
         in.def.averageLapTime = true;
         in.def.averageLapColour = in.colour;
         in.pendingKind = 18;
     }},
    {"FASTEST LAP TIME",
     [](HI& in) {
         in.def.fastestLapTime = true;
         in.def.fastestLapColour = in.colour;
         in.pendingKind = 19;
     }},
    {"FASTEST LAP", [](HI& in) { in.def.fastestLap = true; }},
    {"NO SPLITS", [](HI& in) { in.def.noSplits = true; }},
    {"LAPS TO ROUNDS", [](HI& in) { lapsToRounds(in, false); }},
    {"LAPS TO PASSES", [](HI& in) { lapsToRounds(in, false); }},
    {"TEAM LAPS TO ROUNDS", [](HI& in) { lapsToRounds(in, true); }},
};

}  // namespace

// As with placeStatements(), the span refers to a static table and hands over no ownership.
std::span<const StatementEntry> selectionStatements() { return kRules; }
