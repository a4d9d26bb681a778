/*
 * Turns one text line from a timing device or a chip file into a ChipRead by trying an ordered
 * table of rules, each for one line form. parseChipLine resets the read, drops noise and passes a
 * ChipLine to the rules; the first one that does not return nullopt decides, so the table order is
 * part of the logic. Gun-time lines give no read: they are appended to guntime.ini and dropped.
 * Times are hundredths since midnight, plus whole days where a date or the row's day adjustment
 * applies. The location mapping is shared state, loaded at first use, and a pending user question
 * about it is polled at each access.
 */
#include "timing/chip_formats.h"

#include "core/calendar.h"
#include "core/dates.h"
#include "core/debug_log.h"
#include "core/dictionary.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/internal_clock.h"
#include "core/line_reader.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/status_text.h"
#include "core/time_text.h"
#include "core/delimited_line.h"
#include "core/time_formats.h"
#include "racedb/event_definitions.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "timing/chip_status.h"
#include "timing/chronotrack_connections.h"
#include "timing/device_numbers.h"
#include "timing/device_table.h"
#include "timing/serial_io.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <strings.h>

namespace {

// 24 * 3600 * 100. A day offset is multiplied by this and added to the time of day, so 01:00:00
// with offset 2 is 2 * 8640000 + 360000 = 17640000.
constexpr int kDay = 8640000;  // hundredths

// Columns from..to (1-based) of the text, blanks past its end.
std::string cols(std::string_view text, size_t from, size_t to) {
    // The result has to - from + 1 characters however short the text is, so callers may index it
    // or compare it with a fixed string without a length check: columns 1 to 4 of "AB" give "AB"
    // and two blanks.
    std::string out;
    for (size_t c = from; c <= to; ++c) out += c - 1 < text.size() ? text[c - 1] : ' ';
    return out;
}

// Skips leading blanks and stops at the first other character that is no digit, so " 7" gives 7,
// "1:" gives 1 and a blank or missing field gives 0. The callers pass at most three columns, which
// keeps the value far from overflowing.
int colNumber(std::string_view text, size_t from, size_t to) {
    std::string field = cols(text, from, to);
    size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    int value = 0;
    while (i < field.size() && std::isdigit(static_cast<unsigned char>(field[i])))
        value = value * 10 + (field[i++] - '0');
    return value;
}

// The field is cut out first, so hexFieldValue gets the full width even where the line ends
// earlier.
int colHex(std::string_view text, size_t from, size_t to) {
    std::string field = cols(text, from, to);
    return static_cast<int>(hexFieldValue(field.c_str(), 1, static_cast<int>(field.size())));
}

// The length is compared first because a string_view has no terminator for strncasecmp to stop at.
bool startsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// A text of zeros only becomes empty: "00123" gives "123", "00000" gives "".
std::string withoutLeadingZeros(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == '0') ++i;
    return std::string(text.substr(i));
}

// Leading '0's become blanks; with keepLast the last character stays.
std::string zerosToBlanks(std::string text, bool keepLast) {
    // The width stays the same, since zeros are replaced and not removed: "0012" becomes two
    // blanks and "12". With keepLast a lone "0" survives as a digit.
    size_t limit = keepLast && !text.empty() ? text.size() - 1 : text.size();
    for (size_t i = 0; i < limit && text[i] == '0'; ++i) text[i] = ' ';
    return text;
}

// A chip of the form "xxyyyyy..": its third character dropped, seven characters kept.
std::string dropThirdKeepSeven(std::string chip) {
    // The third character goes before the cut, so the seven kept are counted without it:
    // "AB-123456" becomes "AB123456" and then "AB12345". Texts under three characters pass
    // unchanged.
    if (chip.size() >= 3) chip.erase(2, 1);
    if (chip.size() > 7) chip.resize(7);
    return chip;
}

// Empty fields are kept, so an index always means the same column: "a;;b" gives three fields. The
// fields are copies and do not depend on the line's buffer.
std::vector<std::string> splitFields(std::string_view text, std::string_view separator) {
    std::vector<std::string> fields;
    Tokens tokens(text, separator);
    while (auto t = tokens.next()) fields.emplace_back(*t);
    return fields;
}

std::string firstEventName() {
    EventResults* first = raceEvents().first();
    return first ? first->name : std::string();
}

// The event name for a gun-time line: the mapping's value for the caller's location, else
// the first event's.
std::string gunTimeEventName(const ChipLineContext& context) {
    if (context.location && !context.location->empty()) {
        if (Dictionary* mapping = eventsMapping())
            if (auto name = mapping->get(*context.location)) return *name;
    }
    // A location that the mapping does not know ends here too, just like an empty one; the name is
    // empty when the race has no event.
    return firstEventName();
}

std::string gunTimeText(int time) { return format_time(time, 7, false, false, false); }

ChipParse dropped() { return {ChipLineKind::Dropped, false, ""}; }
ChipParse unreadable(const char* why) { return {ChipLineKind::Unreadable, false, why}; }
ChipParse readBy(bool bibRoute) { return {ChipLineKind::Read, bibRoute, ""}; }

// Writes the location to the read and also back to the caller's string, where later steps of the
// same line look for it. hasLocation tells a location that the line gave as empty from none at
// all.
void setLocation(ChipLineContext& context, ChipRead& read, std::string_view location) {
    read.location.assign(location);
    read.hasLocation = true;
    if (context.location) context.location->assign(location);
}

}  // namespace

// more_ is kept apart from an empty rest_ so that a trailing separator still yields its empty last
// token: "a;" gives "a", then "", then nullopt. The tokens are views, so the split text must
// outlive them.
std::optional<std::string_view> Tokens::next() {
    if (!more_) return std::nullopt;
    size_t at = rest_.find(separator_);
    std::string_view token;
    if (at == std::string_view::npos) {
        token = rest_;
        rest_ = {};
        more_ = false;
    } else {
        token = rest_.substr(0, at);
        rest_.remove_prefix(at + separator_.size());
    }
    return token;
}

// Returns the index of the chip's first character. From the first ';' on there must be exactly 22
// characters: ';', seven of chip, ';', eleven of time, ';' and one more. "F;1234567;10:20:30.45;1"
// has its first ';' at index 1 and gives 2. Callers rely on this length when they index behind the
// result.
std::optional<size_t> splitSemicolonChipRead(std::string_view text) {
    size_t first = text.find(';');
    if (text.size() < 22 || first == std::string_view::npos) return std::nullopt;
    std::string_view part = text.substr(first);
    if (part.size() != 22 || part[8] != ';' || part[20] != ';') return std::nullopt;
    return first + 1;
}

// Accepts only the race day and the six days after it. The day after the race gives 1; the day
// before it, or the seventh day after, gives 0, so a device with a wrong date is read as if on
// race day instead of being shifted by weeks. A missing race date or a Julian day of 0 also gives
// 0.
int dayOffsetFromRaceDate(int year, int month, int day) {
    if (Settings.raceDate.empty() || Settings.raceJulianDay == 0) return 0;
    int julian = julianDay(year, month, day);
    if (julian == 0) return 0;
    int days = julian - Settings.raceJulianDay;
    return days < 0 || days > 6 ? 0 : days;
}

// Takes the day from this computer's calendar, not from the line, and only for rows that have
// adjustDay set. Reads without a row get no offset.
int rowDayOffset(const SerialIO* row) {
    if (!row || !row->adjustDay) return 0;
    CivilDate today = localToday();
    return dayOffsetFromRaceDate(static_cast<int>(today.year), today.month, today.day);
}

// ---- The location mapping and gun times ----

namespace {
std::unique_ptr<Dictionary> mapping;
// Turns true even when the load finds no race folder or no file, so that eventsMapping() does not
// try again at every read. Only resetEventsMapping() clears it.
bool mappingLoaded = false;
std::string mappingPath;
std::vector<std::string> mappingFileKeys;
// The question whether to keep the mapping file, while the user has not answered it.
std::shared_ptr<ui::AnswerSlot> keepQuestion;

// Once the user has answered: No empties the file and the mapping.
void takeKeepAnswer() {
    // The slot is polled, there is no callback: each access to the mapping comes through here, and
    // an unanswered question changes nothing.
    if (!keepQuestion) return;
    std::optional<ui::Answer> answer = keepQuestion->answer();
    if (!answer) return;
    // The slot is released before the answer is acted on, so an answer takes effect once. Yes
    // needs no further step, because the mapping was already built at loading; any other answer
    // counts as No.
    keepQuestion.reset();
    if (answer->button == ui::BoxAnswer::Yes) return;
    std::remove(mappingPath.c_str());
    if (FILE* empty = std::fopen(mappingPath.c_str(), "w")) std::fclose(empty);
    // The earlier Dictionary was made while the file still had its content, so a new one is built
    // on the emptied file. Pointers handed out by eventsMapping() before this are no longer valid.
    mapping = std::make_unique<Dictionary>(mappingPath);
}
}  // namespace

// The user's choice can come at once through askAtOpen or later through a question box; when the
// callback is missing or returns nullopt, the box is used. Both ways end in the same answer slot,
// so takeKeepAnswer() is the one place that acts on it.
void loadEventsMapping(const std::function<std::optional<bool>(const std::string& asked)>& askAtOpen) {
    // A question still open from an earlier load is withdrawn first; otherwise its late answer
    // could empty the file that is being loaded now.
    if (keepQuestion) keepQuestion->withdraw();
    keepQuestion.reset();
    mappingLoaded = true;
    mappingFileKeys.clear();
    if (raceFolder.empty()) return;
    mappingPath = raceFolder + "events_mapping.ini";
    if (FILE* file = std::fopen(mappingPath.c_str(), "r")) {
        std::string text, line;
        while (readLine(line, 120, file)) {
            text += line + "\r\n";
            // The key is what stands before the first '=', so a value may contain further ones. A
            // line without '=' is shown to the user but gives no key.
            if (size_t equals = line.find('='); equals != std::string::npos)
                mappingFileKeys.push_back(line.substr(0, equals));
        }
        std::fclose(file);
        // A missing or empty file asks nothing. Each line that was read adds at least the two
        // characters of its line end.
        if (text.size() > 1) {
            // A long file is shown by its beginning (a box holds 511 characters); it is kept
            // unless the user says no. The reads wait for the answer, the tick does not.
            constexpr size_t kShown = 400;
            // 400 characters, the five of the ellipsis and line end, and about 70 of question text
            // stay below the 511 that a box holds.
            std::string shown = text.size() > kShown ? text.substr(0, kShown) + "...\r\n" : text;
            const std::string asked = shown + "---------------------\r\nDo you want to use this event's mapping file?";
            keepQuestion = std::make_shared<ui::AnswerSlot>();
            const std::optional<bool> keep = askAtOpen ? askAtOpen(asked) : std::nullopt;
            if (keep) {
                keepQuestion->fill({*keep ? ui::BoxAnswer::Yes : ui::BoxAnswer::No, -1});
            } else {
                ui::Question question;
                question.caption = kProductCaption;
                question.text = asked;
                ui::uiHost().ask(question, keepQuestion);
            }
        }
    }
    // Built whether or not a question is open, and also when there is no file yet.
    mapping = std::make_unique<Dictionary>(mappingPath);
    // Applies an answer given directly by askAtOpen. It has to follow the construction above,
    // because a No replaces the mapping. A question in a box is normally still open here and is
    // looked at again at the next access.
    takeKeepAnswer();
}

// Returns null when there was no race folder at loading. Do not keep the pointer across calls: a
// later call may take a No and replace the Dictionary, and a reset deletes it.
Dictionary* eventsMapping() {
    if (!mappingLoaded) loadEventsMapping();
    takeKeepAnswer();
    return mapping.get();
}

// Goes through eventsMapping() first, so the file is loaded and an answer already given is taken.
// What comes back is therefore set only while the user still has to answer; a caller that must
// wait can test for it.
std::shared_ptr<ui::AnswerSlot> eventsMappingQuestion() {
    eventsMapping();
    return keepQuestion;
}

// Leaves the file itself alone. The next eventsMapping() loads again, from the race folder that is
// set by then, and may ask the user again.
void resetEventsMapping() {
    if (keepQuestion) keepQuestion->withdraw();
    keepQuestion.reset();
    mapping.reset();
    mappingLoaded = false;
    mappingFileKeys.clear();
}

// True does not mean that there is a mapping: loading without a race folder sets it as well.
bool eventsMappingLoaded() { return mappingLoaded; }

const std::vector<std::string>& eventsMappingFileKeys() { return mappingFileKeys; }

// Opens, appends and closes for each line, so a gun time is handed to the system at once and other
// readers of the file see it. The caller fixes the order of the fields, which differs between the
// rules.
void writeGunTimeLine(const std::string& line) {
    if (raceFolder.empty()) return;
    if (FILE* file = std::fopen((raceFolder + "guntime.ini").c_str(), "a")) {
        std::fputs(line.c_str(), file);
        std::fputs("\n", file);
        std::fclose(file);
    }
}

// ---- The rules ----

namespace {

// One line as the rules see it. A rule may change the caller's event, event number and
// location (through the context) and fills the read.
struct ChipLine {
    // Both forms of the text point into the string given to parseChipLine and are valid only
    // during that call. It holds at least seven characters, as shorter lines are dropped before
    // the rules run; that is why rules may look at view[0] to view[2] unchecked but must test the
    // length for anything further on.
    std::string_view view;
    const char* line;  // the same text, terminated
    int device;        // the row's device code; -1 without a row
    SerialIO* row;
    ChipLineContext& context;
    ChipRead& read;
};

// A rule: nullopt when the line is not of its form (the next rule looks at it), otherwise
// what the line is.
using ChipRule = std::optional<ChipParse> (*)(ChipLine& in);

struct ChipRuleEntry {
    const char* form;
    ChipRule parse;
};

// Needed after cols(), which pads short lines with blanks. Only blanks go, TABs stay.
std::string trailingBlanksCut(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// A FinishLynx result file (an event's chip file ending ".LIF"): place, bib, ..., time.
std::optional<ChipParse> finishLynxResult(ChipLine& in) {
    // parseChipLine clears useEventList for an event whose chip file ends in ".LIF". From here on
    // the rule answers for every line, so no other rule sees lines of such an event.
    if (in.read.useEventList) return std::nullopt;
    LineListPtr fields = split_delimited_line(in.view, ',');
    std::vector<std::string> f;
    for (LineList* n = fields.get(); n; n = n->next.get()) f.push_back(n->text);
    // Only a place of 1 or more counts. atoi turns a heading or a place given as a word into 0,
    // which drops the line.
    if (f.empty() || f[0] == "0" || std::atoi(f[0].c_str()) <= 0) return dropped();
    if (f.size() > 1) in.read.setBib(f[1]);
    if (f.size() > 6) in.read.time = parseTimeText(f[6], true);
    if (in.read.time == 0) return dropped();
    return readBy(true);
}

// "y-m-d h:m:s:hundredths:chip".
std::optional<ChipParse> dateTimeChip(ChipLine& in) {
    int y, mo, d, h, m, s, t;
    // The scans in these rules limit each word to 255 characters, so kLineBufferSize must be at
    // least 256 to leave room for the terminator.
    char chip[kLineBufferSize];
    if (std::sscanf(in.line, "%d-%d-%d %d:%d:%d:%d:%255s", &y, &mo, &d, &h, &m, &s, &t, chip) != 8) return std::nullopt;
    in.read.setChip(chip);
    in.read.time = dayHundredths(h, m, s, t) + rowDayOffset(in.row) * kDay;
    return readBy(false);
}

// Quoted CSV with a "t" chip field: "n","tchip","y/m/d","h.m.s","ms",..,..,"mat".
std::optional<ChipParse> quotedCsv(ChipLine& in) {
    if (in.view[0] != '"' || in.view.find("\"t") == std::string_view::npos) return std::nullopt;
    // The split is at quote, comma, quote, so only the first field keeps its opening quote and the
    // last its closing one; atoi stops at that quote. With "10.20.30" and "450" in the fourth and
    // fifth fields the time is 3723000 + 45 = 3723045.
    std::vector<std::string> f = splitFields(in.view, "\",\"");
    // Drops the leading 't'. The min keeps substr in range when the field is empty, since starting
    // past the end would throw.
    if (f.size() > 1) in.read.setChip(f[1].substr(std::min<size_t>(1, f[1].size())));
    int offset = 0;
    if (f.size() > 2) {
        int ymd[3] = {0, 0, 0};
        if (std::sscanf(f[2].c_str(), "%d/%d/%d", &ymd[0], &ymd[1], &ymd[2]) == 3)
            offset = dayOffsetFromRaceDate(ymd[0], ymd[1], ymd[2]);
    }
    int h, m, s;
    if (f.size() < 4 || std::sscanf(f[3].c_str(), "%d.%d.%d", &h, &m, &s) != 3) return unreadable("no time of day");
    in.read.time = hmsToHundredths(h, m, s) + offset * kDay;
    if (f.size() > 4) in.read.time += thousandthsToHundredths(std::atoi(f[4].c_str()));
    if (f.size() > 7) in.read.mat = std::atoi(f[7].c_str());
    return readBy(false);
}

// Quoted "..WTA" records.
std::optional<ChipParse> wtaRecord(ChipLine& in) {
    // Has to be tried before the rule for other quoted records, which takes any line that starts
    // with a quote.
    if (in.view[0] != '"' || cols(in.view, 4, 6) != "WTA") return std::nullopt;
    if (in.row) in.read.mat = colNumber(in.view, 2, 3);
    int h, m, s, f;
    if (std::sscanf(cols(in.view, 8, 19).c_str(), "%d:%d:%d.%d", &h, &m, &s, &f) == 4) {
        // The fraction is in thousandths and is rounded: 454 gives 45 and 455 gives 46. The long
        // long constant keeps the addition from overflowing for an absurdly large number.
        in.read.time = dayHundredths(h, m, s, (f + 5LL) / 10);
        in.read.setChip(trailingBlanksCut(cols(in.view, 22, 27)));
    }
    return readBy(false);
}

// Any other quoted record (the Winning Time chip record).
std::optional<ChipParse> quotedRecord(ChipLine& in) {
    if (in.view[0] != '"') return std::nullopt;
    if (in.row) {
        // The second character codes the mat by its distance from '@': 'A' is 1, 'B' is 2.
        // Anything outside 0 to 32 becomes 0.
        int mat = static_cast<unsigned char>(in.view.size() > 1 ? in.view[1] : ' ') - '@';
        in.read.mat = mat < 0 || mat > 32 ? 0 : mat;
    } else {
        in.read.useEventList = false;
    }
    // Column 17 holds tenths, hence the factor 10: a 4 there adds 40 hundredths.
    in.read.time = hmsToHundredths(colNumber(in.view, 8, 9), colNumber(in.view, 11, 12), colNumber(in.view, 14, 15)) +
                   colNumber(in.view, 17, 17) * 10;
    in.read.setChip(trailingBlanksCut(cols(in.view, 18, 38)));
    return readBy(false);
}

// Orvane Club: "n bib microseconds" with n 1 to 4.
std::optional<ChipParse> orvaneClub(ChipLine& in) {
    const bool numbered = in.view.starts_with("1 ") || in.view.starts_with("2 ") || in.view.starts_with("3 ") ||
                          in.view.starts_with("4 ");
    // On an Orvane Club row each line ends in this rule, and those without the leading number are
    // dropped. On other rows only the form itself can tell.
    if (in.device != DEV_ORVANE_CLUB && !numbered) return std::nullopt;
    if (!numbered) return dropped();
    int bib;
    char word[kLineBufferSize];
    if (std::sscanf(in.line + 2, "%d %255s", &bib, word) != 2) return unreadable("no bib and time");
    in.read.setBib(std::to_string(bib));
    long long micro = std::strtoll(word, nullptr, 10);
    // The remainder takes whole days off before microseconds become hundredths: 36000500000 /
    // 10000 = 3600050, which is 10:00:00.50. A day in microseconds does not fit 32 bits, so the
    // cast to int must come last.
    in.read.time = static_cast<int>((micro % 86400000000LL) / 10000);
    in.read.bibRead = true;
    return readBy(true);
}

// Macsha: ";"-separated, the bib third and the time fifth.
std::optional<ChipParse> macsha(ChipLine& in) {
    if (in.device != DEV_MACSHA) return std::nullopt;
    std::vector<std::string> f = splitFields(in.view, ";");
    if (f.size() < 5) return unreadable("too few fields");
    in.read.setBib(f[2]);
    int n[4] = {0, 0, 0, 0};
    int got = std::sscanf(f[4].c_str(), "%d:%d:%d.%d", &n[0], &n[1], &n[2], &n[3]);
    if (got != 4) {
        int m[4] = {0, 0, 0, 0};
        // Second try for a decimal comma. It scans into its own array, so a failure does not
        // disturb what the first scan found: "10:20:30" without a fraction logs the warning and
        // still gives 10:20:30.00.
        int comma = std::sscanf(f[4].c_str(), "%d:%d:%d,%d", &m[0], &m[1], &m[2], &m[3]);
        if (comma == 4) {
            std::copy(m, m + 4, n);
            got = 4;
        }
    }
    if (got != 4) NOTICE(LOG_WARNING, QV_HERE, "Unable to read time format from results: %s", f[4].c_str());
    in.read.time = hmsToHundredths(n[0], n[1], n[2]) + thousandthsToHundredths(n[3]);
    in.read.bibRead = true;
    return readBy(true);
}

// race|result passings "#P;..".
std::optional<ChipParse> raceResultPassing(ChipLine& in) {
    if (in.device != DEV_RACE_RESULT) return std::nullopt;
    ChipRead& read = in.read;
    read.bibRead = Settings.useAmbBib;
    if (!in.view.starts_with("#P")) return unreadable("no passing");
    // Skips "#P;", so the fields count from 0 behind it: in "#P;1;ABC;x;10:20:30.450" field 1 is
    // "ABC" and field 3 the time, 3723045.
    std::vector<std::string> f = splitFields(in.view.substr(std::min<size_t>(3, in.view.size())), ";");
    if (f.size() > 1) (read.bibRead ? read.bib : read.chip) = f[1].substr(0, kChipTextLength);
    int h, m, s, t;
    if (f.size() > 3 && std::sscanf(f[3].c_str(), "%d:%d:%d.%d", &h, &m, &s, &t) == 4)
        read.time = hmsToHundredths(h, m, s) + thousandthsToHundredths(t);
    return readBy(read.bibRead);
}

// RFID: n,id,seconds,milliseconds,n.
std::optional<ChipParse> rfid(ChipLine& in) {
    if (in.device != DEV_RFID) return std::nullopt;
    int id, seconds, ms;
    const bool bib = Settings.useAmbBib;
    // Fields read with %*d are skipped and not counted, so 3 stands for id, seconds and
    // milliseconds all being present.
    if (std::sscanf(in.line, "%*d,%d,%d,%d,%*d", &id, &seconds, &ms) < 3) return unreadable("too few fields");
    (bib ? in.read.bib : in.read.chip) = std::to_string(id);
    in.read.bibRead = bib;
    // The remainder keeps the time of day only: 90000 seconds become 3600, that is 01:00:00.
    in.read.time = (seconds % 86400) * 100 + thousandthsToHundredths(ms);
    return readBy(bib);
}

// Fixed columns: a digit, eight blanks, "R" or "W" at column 31, the chip at 41, the time at 81.
std::optional<ChipParse> fixedColumns(ChipLine& in) {
    if (!std::isdigit(static_cast<unsigned char>(in.view[0])) || cols(in.view, 2, 9) != "        ") return std::nullopt;
    std::string mark = cols(in.view, 31, 40);
    // The mark must be followed by nine blanks. A line of this layout with another mark is dropped
    // here and not offered to later rules.
    if (mark != "R         " && mark != "W         ") return dropped();
    in.read.time = hmsToHundredths(colNumber(in.view, 81, 82), colNumber(in.view, 83, 84), colNumber(in.view, 86, 87));
    in.read.setChip(trailingBlanksCut(cols(in.view, 41, 59)));
    return readBy(false);
}

// AMB Elite passings "@<TAB>..": the row keeps the offset of the decoder's clock.
std::optional<ChipParse> ambElitePassing(ChipLine& in) {
    if (!in.view.starts_with("@\t")) return std::nullopt;
    int n = 0, lap = 0, status = 0;
    double deviceTime = 0;
    char chip[kLineBufferSize] = "";
    // Only the passing number is required; values that the scan does not reach keep the zeros and
    // the empty chip set above. A TAB in the format matches any run of white space.
    int got = std::sscanf(in.line, "@\t%*d\t%*d\t%d\t%lf\t%d\t%d\t%*d\t'%255s", &n, &deviceTime, &lap, &status, chip);
    if (got < 1) return unreadable("no passing number");
    in.read.lap = lap;
    if (SerialIO* row = in.row) {
        // An offset of 0 means not set yet. The first passing of a row is taken to happen now:
        // device time 5000 s at 36000 s on the internal clock gives an offset of -31000, and a
        // later passing at 5010.5 s becomes 36010.5 s, or 3601050. All later passings of the row
        // depend on this value.
        if (row->clockOffset == 0) row->clockOffset = deviceTime - elapsedHundredths() / 100.0;
        in.read.time = static_cast<int>((deviceTime - row->clockOffset) * 100);
    }
    // The scanned word may still end in the closing quote; the cut to seven characters removes it
    // for an eight-character chip: "AB-12345'" becomes "AB12345". Without a chip text the passing
    // number stands in as the chip.
    std::string code = chip[0] ? dropThirdKeepSeven(chip) : std::to_string(n);
    in.read.setChip(code);
    setChipStatus(in.read.chip, status);
    return readBy(false);
}

// Other '@' and '?' lines: decoder chatter.
std::optional<ChipParse> decoderChatter(ChipLine& in) {
    // Must stay behind the AMB Elite rule, whose lines also start with '@'. Start lines "@SPTIME"
    // do not get caught here, because parseChipLine has already changed their first character to
    // '#'.
    if (in.view[0] != '@' && in.view[0] != '?') return std::nullopt;
    return dropped();
}

// "cc-xxxxx<TAB>" reads with four or five TABs.
std::optional<ChipParse> dashedChipTabs(ChipLine& in) {
    if (!(in.view.size() > 8 && in.view[2] == '-' && in.view[8] == '\t')) return std::nullopt;
    int tabs = 0;
    // The number of TABs decides whether a bib stands between chip and time, as both layouts begin
    // alike.
    for (char c : in.view) tabs += c == '\t';
    char chip[kLineBufferSize] = "", bib[kLineBufferSize] = "";
    int h = 0, m = 0, s = 0, t = 0, lap = 0, status = 0;
    if (tabs == 4) {
        // Five values reach to the end of the time, so lap and status may be missing and are then
        // 0. The layout with a bib needs six for the same reason.
        if (std::sscanf(in.line, "%255s\t%d:%d:%d.%d\t%d\t%d", chip, &h, &m, &s, &t, &lap, &status) < 5)
            return unreadable("no time");
    } else if (tabs == 5) {
        if (std::sscanf(in.line, "%255s\t%255s\t%d:%d:%d.%d\t%d\t%d", chip, bib, &h, &m, &s, &t, &lap, &status) < 6)
            return unreadable("no time");
    } else {
        return dropped();
    }
    in.read.time = dayHundredths(h, m, s, thousandthsToHundredths(t));
    in.read.setChip(dropThirdKeepSeven(chip));
    in.read.setBib(bib);
    in.read.lap = lap;
    setChipStatus(in.read.chip, status);
    return readBy(Settings.useAmbBib);
}

// Mat, bib and time separated by blanks and TABs.
std::optional<ChipParse> matBibTime(ChipLine& in) {
    if (!(in.view.size() > 9 && in.view[6] == '\t' && in.view[9] == '\t')) return std::nullopt;
    char mat[kLineBufferSize], bib[kLineBufferSize], fractionText[kLineBufferSize];
    int h, m, s;
    if (std::sscanf(in.line, "%*s %255s %255s %*s %d:%d:%d.%255s", mat, bib, &h, &m, &s, fractionText) != 6)
        return unreadable("fields missing");
    in.read.mat = std::atoi(mat);
    in.read.setChip(mat);
    in.read.setBib(zerosToBlanks(bib, true));
    int fraction = std::atoi(fractionText);
    // The fraction is scanned as text because its length gives its unit: "45" is 45 hundredths,
    // while "450" is thousandths and also gives 45.
    if (std::strlen(fractionText) >= 3) fraction = thousandthsToHundredths(fraction);
    in.read.time = dayHundredths(h, m, s, fraction);
    return readBy(true);
}

// n,n,bib,"h:m:s.f".
std::optional<ChipParse> quotedTime(ChipLine& in) {
    int bib, h, m;
    float s;
    // Has to come before the rule for mat, reader, bib and time. That one takes any line with a
    // comma in column 2 or 3 and would call this form unreadable.
    if (std::sscanf(in.line, "%*d,%*d,%d,\"%d:%d:%f\"", &bib, &h, &m, &s) != 4) return std::nullopt;
    in.read.setBib(std::to_string(bib));
    // The seconds carry their fraction, so they are passed as hundredths with 0 for the seconds:
    // 30.45 * 100 + 0.5 = 3045.5, of which 3045 is kept. The added half makes the cut round to the
    // nearest hundredth.
    in.read.time = dayHundredths(h, m, 0, wholeHundredths(s * 100 + 0.5f));
    return readBy(true);
}

// mat,reader,n,n,bib,time.
std::optional<ChipParse> matReaderBibTime(ChipLine& in) {
    if (!((in.view[1] == ',' || in.view[2] == ',') && in.view[0] != '+')) return std::nullopt;
    int mat, reader;
    char word[kLineBufferSize];
    if (std::sscanf(in.line, "%d,%d,%*d,%*d,%255s", &mat, &reader, word) == 3) {
        // %255s reads bib and time as one word, which is split at its first comma:
        // "3,1,0,0,17,10:20:30.45" leaves "17,10:20:30.45", so the bib is 17 and the time 3723045.
        if (char* comma = std::strchr(word, ',')) {
            *comma = '\0';
            in.read.mat = mat;
            in.read.reader = reader;
            in.read.setBib(word);
            // Parts of the time that the scan does not reach stay 0.
            int h = 0, m = 0, s = 0, t = 0;
            std::sscanf(comma + 1, "%d:%d:%d.%d", &h, &m, &s, &t);
            in.read.time = dayHundredths(h, m, s, t);
            return readBy(true);
        }
    }
    return unreadable("no bib");
}

// A blank first column: mat, chip from column 4, time from column 20.
std::optional<ChipParse> blankFirstColumn(ChipLine& in) {
    if (in.view[0] != ' ') return std::nullopt;
    in.read.mat = colNumber(in.view, 1, 2);
    int h, m, s, t;
    // The length is tested before the pointer is moved to column 20, as it could otherwise point
    // past the terminator. Three values mean a time without a fraction.
    int got = in.view.size() >= 20 ? std::sscanf(in.line + 19, "%d:%d:%d.%d", &h, &m, &s, &t) : 0;
    if (got == 4) in.read.time = dayHundredths(h, m, s, t);
    else if (got == 3) in.read.time = hmsToHundredths(h, m, s);
    in.read.setChip(trailingBlanksCut(cols(in.view, 4, 19)));
    return readBy(false);
}

// Active Timing: location|bib|chip|YYMMDDhhmmssmmm||lap.
std::optional<ChipParse> activeTiming(ChipLine& in) {
    if (in.device != DEV_ACTIVE_TIMING) return std::nullopt;
    ChipRead& read = in.read;
    read.bibRead = Settings.useAmbBib;
    Tokens tokens(in.view, "|");
    std::optional<std::string_view> field = tokens.next();
    if (field) setLocation(in.context, read, *field);
    if ((field = tokens.next())) {
        std::string bib(*field);
        for (size_t i = 0; i < bib.size() && bib[i] == '0'; ++i) bib[i] = ' ';
        read.setBib(bib);
    }
    if ((field = tokens.next())) read.setChip(*field);
    if ((field = tokens.next())) {
        std::string_view stamp = *field;
        int offset =
            dayOffsetFromRaceDate(2000 + colNumber(stamp, 1, 2), colNumber(stamp, 3, 4), colNumber(stamp, 5, 6));
        // The stamp "240602102030450", read the day after the race date, gives an offset of 1 and
        // 8640000 + 3723000 + 45 = 12363045.
        read.time = hmsToHundredths(colNumber(stamp, 7, 8), colNumber(stamp, 9, 10), colNumber(stamp, 11, 12)) +
                    offset * kDay + thousandthsToHundredths(colNumber(stamp, 13, 15));
    }
    // The middle call skips the empty field between stamp and lap. The chain stops at the first
    // field that is absent, so a shorter line leaves the lap as it was.
    if (field && tokens.next() && (field = tokens.next())) read.lap = std::atoi(std::string(*field).c_str());
    return readBy(read.bibRead);
}

// iPico "aa" reads.
std::optional<ChipParse> ipicoRead(ChipLine& in) {
    if (in.device != DEV_IPICO && !in.view.starts_with("aa")) return std::nullopt;
    // The record need not start the line: whatever precedes "aa" is skipped, and the columns below
    // count from there.
    size_t at = in.view.find("aa");
    if (at == std::string_view::npos) return dropped();
    std::string_view p = in.view.substr(at);
    std::string chip = trailingBlanksCut(cols(p, 5, 16));
    // cols() pads a line that breaks off early; once those blanks are cut, fewer than 12
    // characters show that the chip is incomplete.
    if (chip.size() < 12) return unreadable("short chip");
    in.read.setChip(chip);
    // The hundredths are hexadecimal, unlike hours, minutes and seconds: "2D" adds 45. The reader
    // below is hexadecimal too.
    in.read.time = hmsToHundredths(colNumber(p, 27, 28), colNumber(p, 29, 30), colNumber(p, 31, 32)) +
                   colHex(p, 33, 34) + rowDayOffset(in.row) * kDay;
    in.read.reader = colHex(p, 3, 4);
    return readBy(false);
}

// iPico gun time "ab..".
std::optional<ChipParse> ipicoGunTime(ChipLine& in) {
    if (!in.view.starts_with("ab")) return std::nullopt;
    int time = hmsToHundredths(colNumber(in.view, 17, 18), colNumber(in.view, 19, 20), colNumber(in.view, 21, 22)) +
               colHex(in.view, 23, 24);
    // Checked before writing, so that guntime.ini gets no time outside a day.
    if (isUnreadableTime(time)) return unreadable("gun time outside a day");
    writeGunTimeLine(gunTimeEventName(in.context) + "," + gunTimeText(time));
    return dropped();
}

// "loc;ccccccc;hh:mm:ss.ff": without an event number, the event named by the location.
std::optional<ChipParse> locationChipTime(ChipLine& in) {
    auto chipAt = splitSemicolonChipRead(in.view);
    if (!chipAt) return std::nullopt;
    ChipLineContext& context = in.context;
    in.read.setChip(in.view.substr(*chipAt, 7));
    int h, m, s, t;
    // Skips the seven chip characters and the ';' behind them. The exact length tested by
    // splitSemicolonChipRead guarantees that this is still inside the line.
    if (std::sscanf(in.line + *chipAt + 8, "%d:%d:%d.%d", &h, &m, &s, &t) == 4)
        in.read.time = dayHundredths(h, m, s, t);
    // A location from the caller wins over the one in the line. It is copied, since setLocation
    // assigns to the very string it may come from.
    std::string location = context.location && !context.location->empty() ? *context.location
                                                                          : std::string(in.view.substr(0, *chipAt - 1));
    setLocation(context, in.read, location);
    if (context.eventNumber == 0) {
        // Cleared before the search, so a location that matches no event leaves no event instead
        // of the caller's previous one. Case is ignored, and events with select set are passed
        // over.
        context.event = nullptr;
        RaceEvents& events = raceEvents();
        for (EventResults* e = events.first(); e; e = events.following(e))
            if (!e->select && strcasecmp(e->name.c_str(), location.c_str()) == 0) {
                context.event = e;
                break;
            }
    }
    return readBy(false);
}

// J-chip tag checker: "chip status"; the status goes to the status pane.
std::optional<ChipParse> jChipTagChecker(ChipLine& in) {
    if (in.device != DEV_JCHIP_CHECKER) return std::nullopt;
    char chip[kLineBufferSize], status[kLineBufferSize];
    if (std::sscanf(in.line, "%255s %255s", chip, status) != 2) return unreadable("no chip and status");
    std::string code = std::string(1, Settings.jChipInitial) + chip;
    // toupper needs the value of an unsigned char; a negative char would be undefined behaviour.
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string word = status;
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    in.read.setChip(code);
    setStatusText("%s", word.c_str());
    if (word.starts_with("CHARGE"))
        NOTICE(LOG_WARNING, QV_HERE, "Immediate recharging required for chip %s.", in.read.chip.c_str());
    return readBy(false);
}

// J-chip reads (a J-chip row, or any row with "J-Chip file loading").
std::optional<ChipParse> jChip(ChipLine& in) {
    // With the file loading setting on, this takes each line that gets this far, whatever the
    // device, and the rules further down are not reached.
    if (!Settings.jChipFileLoading && in.device != DEV_JCHIP) return std::nullopt;
    ChipRead& read = in.read;
    // The columns count from behind an optional leading 'D', so both variants share the same
    // positions.
    std::string_view p = in.view.starts_with('D') ? in.view.substr(1) : in.view;
    read.setChip(cols(p, 1, 7));
    // A line of 25 characters or fewer is taken to carry no time, and the internal clock's present
    // time is used. In a longer one column 24 is a day count: a 1 there adds 8640000.
    if (in.view.size() <= 25) read.time = elapsedHundredths();
    else
        read.time = hmsToHundredths(colNumber(p, 8, 10), colNumber(p, 12, 13), colNumber(p, 15, 16)) +
                    colNumber(p, 18, 19) + colNumber(p, 24, 24) * kDay;
    // The chip field is exactly seven characters wide, as is the mark, so a gun-time line shows up
    // as a chip of that name.
    if (startsNoCase(read.chip, "#SPTIME") || startsNoCase(read.chip, "@SPTIME")) {
        if (isUnreadableTime(read.time)) return unreadable("gun time outside a day");
        writeGunTimeLine(gunTimeEventName(in.context) + "," + gunTimeText(read.time));
        return dropped();
    }
    read.reader = colNumber(p, 20, 21);
    read.lap = colNumber(p, 25, 27);
    return readBy(false);
}

// The open interface: "QVBCI" (bib or chip by "Use AMB bib"), "QVCI" (chip), "QVBI" (bib),
// then the fields from the given column: id, time, location.
ChipParse openInterface(ChipLine& in, size_t from, size_t length, int kind) {
    ChipRead& read = in.read;
    // from is a 1-based column just behind the prefix and its separator: for
    // "QVCI,1234567,10:20:30.45" it is 6, and field 0 is "1234567". The size test keeps substr
    // from throwing on a line that ends earlier.
    std::string_view body = in.view.size() >= from ? in.view.substr(from - 1, length) : std::string_view();
    std::vector<std::string> fields = splitFields(body, ",");
    bool bibRead = kind == 2 || (kind == 0 && Settings.useAmbBib);
    read.bibRead = bibRead;
    if (!fields.empty()) (bibRead ? read.bib : read.chip) = fields[0].substr(0, kChipTextLength);
    if (fields.size() > 1) read.time = parseTimeText(fields[1], true) + rowDayOffset(in.row) * kDay;
    if (fields.size() > 2) {
        setLocation(in.context, read, fields[2]);
        // The chip-only and bib-only forms let their own location choose the event, so the
        // caller's event and number are cleared. The form that follows the setting keeps them.
        if (kind != 0) {
            in.context.event = nullptr;
            in.context.eventNumber = 0;
        }
    }
    return readBy(bibRead);
}

std::optional<ChipParse> openInterfaceBibChip(ChipLine& in) {
    if (!in.view.starts_with("QVBCI")) return std::nullopt;
    DebugLog("Quoravel Bib Chip Open interface");
    return openInterface(in, 7, 59, 0);
}

std::optional<ChipParse> openInterfaceChip(ChipLine& in) {
    if (!in.view.starts_with("QVCI")) return std::nullopt;
    DebugLog("Quoravel Chip Open interface");
    return openInterface(in, 6, 30, 1);
}

std::optional<ChipParse> openInterfaceBib(ChipLine& in) {
    if (!in.view.starts_with("QVBI")) return std::nullopt;
    DebugLog("Quoravel Bib Open interface");
    return openInterface(in, 6, 60, 2);
}

// chip, date, time, n, n, event number [, location]: the event number and location are the
// caller's when it gave none.
std::optional<ChipParse> tabFormWithEvent(ChipLine& in) {
    const char* line = in.line;
    unsigned y, mo, d;
    char timeText[kLineBufferSize], location[kLineBufferSize];
    int eventNumber;
    char first[kLineBufferSize];
    if (std::sscanf(line, "%*s\t%u-%u-%u\t%255s\t%*d\t%*d\t%d\t*u", &y, &mo, &d, timeText, &eventNumber) != 5 &&
        std::sscanf(line, "%*s\t%u/%u/%u\t%255s\t%*d\t%*d\t%d\t%255s", &y, &mo, &d, timeText, &eventNumber, location) !=
            6)
        return std::nullopt;
    // Scanned again because the condition above stops at the dashed date without trying the
    // slashed one. On a dashed line this scan ends right after the year, so time and event number
    // keep their values.
    bool withLocation = std::sscanf(line, "%*s\t%u/%u/%u\t%255s\t%*d\t%*d\t%d\t%255s", &y, &mo, &d, timeText,
                                    &eventNumber, location) == 6;
    if (in.context.eventNumber == 0) in.context.eventNumber = eventNumber;
    // The location decides the event when no number does (the chip read processing asks).
    if (withLocation) {
        setLocation(in.context, in.read, location);
        in.context.event = nullptr;
    }
    std::sscanf(line, "%255s", first);
    in.read.setChip(first);
    in.read.time = parseTimeText(timeText, false);
    return readBy(false);
}

// ChronoTrack "CT01_3x": sequence, location, tag, time, lap with the separator x names.
std::optional<ChipParse> chronoTrack(ChipLine& in) {
    if (!in.view.starts_with("CT01_")) return std::nullopt;
    ChipLineContext& context = in.context;
    ChipRead& read = in.read;
    const char* separator;
    // The sixth character picks the separator for the whole line, so it must be known before
    // anything is split.
    switch (in.view.size() > 5 ? in.view[5] : '\0') {
    case '1': separator = ","; break;
    case '2': separator = ";"; break;
    case '3': separator = "~"; break;
    case '4': separator = "|"; break;
    case '5': separator = "\t"; break;
    default: return dropped();
    }
    // The eight characters skipped are the prefix, two digits and the first separator.
    // "CT01_33~12~Finish~17~10:20:30.45~2" gives sequence 12, location "Finish", bib 17, the time
    // and lap 2.
    std::vector<std::string> f = splitFields(in.view.size() > 8 ? in.view.substr(8) : std::string_view(), separator);
    if (f.size() < 3) return unreadable("fields missing");
    if (f[2] == "newlocation") return dropped();
    int sequence = std::atoi(f[0].c_str());
    setLocation(context, read, f[1]);
    // Stored before the gun-time test below, so gun-time lines move the connection's sequence on
    // as well.
    if (context.connectionId && *context.connectionId)
        connection_ids().storeSequence(context.connectionId, f[1], sequence);
    read.time = f.size() > 3 ? parseTimeText(f[3], true) : 0;
    read.lap = f.size() > 4 ? std::atoi(f[4].c_str()) : 0;
    // Only a 0 is changed to 1, so the first negative time sets the flag and any other value the
    // caller keeps there survives.
    if (read.time < 0 && context.negativeTime && *context.negativeTime == 0) *context.negativeTime = 1;
    if (strcasecmp(f[2].c_str(), "guntime") == 0) {
        writeGunTimeLine(std::to_string(sequence) + "," + gunTimeEventName(context) + "," + gunTimeText(read.time));
        return dropped();
    }
    read.setBib(f[2]);
    return readBy(true);
}

// Any other line with a ';': the id second and the time fourth.
std::optional<ChipParse> genericSemicolon(ChipLine& in) {
    // Takes any line with a semicolon, so the more exact semicolon forms must be tried before it.
    if (in.view.find(';') == std::string_view::npos) return std::nullopt;
    ChipRead& read = in.read;
    read.bibRead = Settings.useAmbBib;
    std::vector<std::string> f = splitFields(in.view, ";");
    if (f.size() > 1) (read.bibRead ? read.bib : read.chip) = f[1].substr(0, kChipTextLength);
    int n[4] = {0, 0, 0, 0};
    // One value is enough, the rest stays 0: "10:20" gives 10:20:00.
    if (f.size() > 3 && std::sscanf(f[3].c_str(), "%d:%d:%d.%d", &n[0], &n[1], &n[2], &n[3]) >= 1)
        read.time = hmsToHundredths(n[0], n[1], n[2]) + thousandthsToHundredths(n[3]);
    return readBy(read.bibRead);
}

// The ChampionChip form, which takes every line left: chip or group and bib in columns 1-7,
// the time from column 8, reader, mat, lap, sequence number and date after it. A row without
// a caller's location checks the sequence and asks the decoder to resend a gap.
std::optional<ChipParse> championChip(ChipLine& in) {
    const std::string_view view = in.view;
    ChipLineContext& context = in.context;
    ChipRead& read = in.read;
    std::string c = cols(view, 1, 7);
    // Two leading digits, or a MYLAPS BibTag row, mean group and bib: "0100123" is group 1, bib
    // 123. Otherwise a '0' in column 2 marks a bib read whatever the setting says, and any other
    // text is the chip itself.
    if ((std::isdigit(static_cast<unsigned char>(c[0])) && std::isdigit(static_cast<unsigned char>(c[1]))) ||
        in.device == DEV_MYLAPS_BIBTAG) {
        read.bibRead = Settings.useAmbBib;
        read.setBib(withoutLeadingZeros(c.substr(2, 5)));
        read.group = colNumber(c, 1, 2);
        // When reads go by chip, the number found as the bib also serves as the chip, since the
        // line has no other id.
        if (!read.bibRead) read.chip = read.bib;
    } else if (c[1] == '0') {
        read.bibRead = true;
        read.setBib(withoutLeadingZeros(c.substr(2, 5)));
    } else {
        read.setChip(c);
    }
    // Too short to hold a time, so the read gets the internal clock's present time.
    if (view.size() <= 25) {
        read.time = elapsedHundredths();
    } else if (view.size() >= 10 && view[9] == ':') {
        // A ':' in column 10 tells the two layouts apart: two-digit hours with thousandths,
        // "10:20:30.450", against three-digit hours with hundredths, "010:20:30.45". Both start in
        // column 8 and give 3723045.
        read.time = hmsToHundredths(colNumber(view, 8, 9), colNumber(view, 11, 12), colNumber(view, 14, 15)) +
                    thousandthsToHundredths(colNumber(view, 17, 19));
    } else {
        read.time = hmsToHundredths(colNumber(view, 8, 10), colNumber(view, 12, 13), colNumber(view, 15, 16)) +
                    colNumber(view, 18, 19);
    }
    // The date is YYMMDD. cols() returns blanks when the line ends before it, and then no day is
    // added.
    std::string date = cols(view, 32, 37);
    if (date != "      " && !Settings.raceDate.empty())
        read.time +=
            dayOffsetFromRaceDate(2000 + colNumber(date, 1, 2), colNumber(date, 3, 4), colNumber(date, 5, 6)) * kDay;
    read.reader = colNumber(view, 20, 21);
    read.mat = colNumber(view, 22, 23);
    read.lap = colNumber(view, 25, 27);

    // Tested for both gun-time marks before either branch writes, as neither may put a time
    // outside a day into guntime.ini.
    if ((c == "ST00007" || strcasecmp(c.c_str(), "#SPTIME") == 0) && isUnreadableTime(read.time))
        return unreadable("gun time outside a day");
    if (c == "ST00007") {
        std::string where = context.location && !context.location->empty() ? *context.location : firstEventName();
        // The time comes first here, the other way round from the "#SPTIME" line below, and a
        // caller's location is written as it is, without the mapping.
        writeGunTimeLine(gunTimeText(read.time) + "," + where);
        return dropped();
    }
    if (strcasecmp(c.c_str(), "#SPTIME") == 0) {
        writeGunTimeLine(gunTimeEventName(context) + "," + gunTimeText(read.time));
        return dropped();
    }
    if (in.row && (!context.location || context.location->empty())) {
        // The sequence is hexadecimal; 0 restarts the count. With last at 5, a line numbered 9
        // sends "S0006" and is dropped, and last stays 5, so lines past the gap keep being refused
        // until number 6 arrives.
        int sequence = colHex(view, 28, 31);
        int& last = in.row->chipDecoder.lastChampionChipSequence;
        if (sequence == 0) {
            last = 0;
        } else if (sequence > last + 1) {
            char request[16];
            std::snprintf(request, sizeof request, "S%04X", static_cast<unsigned>(last + 1) & 0xFFFFu);
            in.row->send_chip_command(request, false);
            return dropped();
        } else {
            // Numbers at or below the last one are accepted too and set the count back, so lines
            // sent again are followed from where they restart.
            last = sequence;
        }
    }
    return readBy(read.bibRead);
}

// The rules in the order they are tried: the first that takes a line decides.
const ChipRuleEntry kRules[] = {
    {"FinishLynx result file", finishLynxResult},
    {"date, time and chip", dateTimeChip},
    {"quoted CSV", quotedCsv},
    {"quoted WTA record", wtaRecord},
    {"other quoted record", quotedRecord},
    {"Orvane Club", orvaneClub},
    {"Macsha", macsha},
    {"race|result passing", raceResultPassing},
    {"RFID", rfid},
    {"fixed columns", fixedColumns},
    {"AMB Elite passing", ambElitePassing},
    {"decoder chatter", decoderChatter},
    {"dashed chip and TABs", dashedChipTabs},
    {"mat, bib and time", matBibTime},
    {"quoted time", quotedTime},
    {"mat, reader, bib and time", matReaderBibTime},
    {"blank first column", blankFirstColumn},
    {"Active Timing", activeTiming},
    {"iPico read", ipicoRead},
    {"iPico gun time", ipicoGunTime},
    {"location, chip and time", locationChipTime},
    {"J-chip tag checker", jChipTagChecker},
    {"J-chip", jChip},
    {"open interface, bib or chip", openInterfaceBibChip},
    {"open interface, chip", openInterfaceChip},
    {"open interface, bib", openInterfaceBib},
    {"TAB form with event", tabFormWithEvent},
    {"ChronoTrack", chronoTrack},
    {"generic semicolon form", genericSemicolon},
    {"ChampionChip", championChip},
};

}  // namespace

// May change the caller's text, and through the context its event, event number and location. The
// answer tells whether the read may be used; after Dropped or Unreadable it can be partly filled.
ChipParse parseChipLine(std::string& text, ChipLineContext& context, ChipRead& read) {
    read = ChipRead{};
    if (context.event && context.event->chipFiles) {
        const std::string& name = context.event->chipFiles->text;
        if (name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".LIF") == 0) read.useEventList = false;
    }
    // The minimum of seven characters is what lets the rules index the first columns without a
    // check of their own.
    if (text.size() < 7 || text[0] == '~' || text[0] == '=' || text.starts_with("ARM")) return dropped();
    // Done before the ChipLine is built, and needed because a leading '@' would make the line end
    // as decoder chatter. With '#' the J-chip and ChampionChip rules recognise it as a gun time.
    if (startsNoCase(text, "@SPTIME")) text[0] = '#';
    ChipLine in{text, text.c_str(), context.row ? context.row->device : -1, context.row, context, read};
    // Narrow forms come before wide ones that would also take their lines. The ChampionChip rule
    // at the end returns an answer for any line, so a new rule has to go above it.
    for (const ChipRuleEntry& rule : kRules)
        if (std::optional<ChipParse> parsed = rule.parse(in)) return *parsed;
    return dropped();
}
