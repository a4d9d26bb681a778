/*
 * Reads the lines of a rules file into blocks and runs those blocks on a record's entry texts.
 * While a block is parsed, some keyword lines change Settings at once, whereas others build steps
 * that test a field or fill one; lines after [DATA] become rows that supply the values for the
 * steps' % columns. apply() goes through the steps once per row. The finished list is installed
 * together with a copy of the date and age settings, and readers take shared pointers to both, so
 * a list in use outlives its replacement.
 */
#include "racedb/update_rules.h"

#include "core/dates.h"
#include "core/debug_log.h"
#include "core/dictionary.h"
#include "core/fixed_text.h"
#include "core/text_variables.h"
#include "core/message_boxes.h"
#include "core/paths.h"
#include "core/settings.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/field_def.h"
#include "racedb/record_engine.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace {

constexpr size_t kExceptionTextLength = 49;

// Held just long enough to copy or replace the two pointers, not while rules are parsed or
// applied.
std::mutex listMutex;
// Guarded by listMutex.
RulesInForce& installedRules() {
    // Starts with an empty list and empty values, and the setters below put in no null pointer, so
    // readers can use both without a check.
    static RulesInForce rules{std::make_shared<EEBlockList>(), std::make_shared<RuleValues>()};
    return rules;
}

std::shared_ptr<const RuleValues> ruleValuesOfSettings() {
    // A copy, so that work done with the rules in force sees one consistent set of values even
    // when Settings changes meanwhile.
    auto values = std::make_shared<RuleValues>();
    values->dateFormat = Settings.dateFormat;
    values->raceDate = Settings.raceDate;
    values->racePackedDate = Settings.racePackedDate;
    values->raceYear = Settings.raceYear;
    values->dateOfBirthField = Settings.dateOfBirthField;
    values->ageField = Settings.ageField;
    values->usatAgeField = Settings.usatAgeField;
    values->yearField = Settings.yearField;
    values->monthField = Settings.monthField;
    values->dayField = Settings.dayField;
    return values;
}

void rightTrim(std::string& text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because string views need not end in a zero byte; this also
    // keeps "SELECT" from matching "SELECTED".
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string cut(std::string_view text, size_t length) { return std::string(text.substr(0, length)); }

// The value fitted to a field: blank-padded to its length, right-justified for a
// right-justified field.
std::string fitted(std::string_view value, const FieldDef* field) {
    std::string text(value);
    // Without a field there is no width to fit to, so the value stays as it is.
    if (!field) return text;
    const size_t length = static_cast<size_t>(std::max(field->length, 0));
    if (field->rightJustified()) {
        rightJustify(text, length);
    } else {
        padBlanks(text, length);
    }
    return text;
}

// The data field named by a label text of the main database's form; throws the message when
// there is none.
FieldDef* namedField(RuleParse& parse, const std::string& value, const char* message) {
    // A label and its data field are neighbours in the form's list: the text finds the label, and
    // the entry directly after it must be the data field.
    FieldDef* label = parse.database.findField(value);
    if (!label || !isDataField(label->next)) throw UpdateRuleException(message, value);
    return label->next;
}

// Frees and rebuilds the search areas and their keys after the date format changed.
void rebuildSearchAreas(RecordEngine& database) {
    {
        // The write lock covers only the retiring and is released at the end of this scope, before
        // the offsets, the data and the standard fields are set up again in that order.
        DatabaseState::WriteLock lock = dbState().writeLock();
        dbState().retireSearchAreas();
    }
    setFieldOffsets(&database, nullptr);
    loadDTA();
    database.findStandardFields();
}

bool containsNoCase(std::string_view haystack, std::string_view needle) {
    // Needed for an empty haystack: std::search would return begin, which equals end there, and
    // the empty needle would count as not found.
    if (needle.empty()) return true;
    auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(), [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    });
    return it != haystack.end();
}

// True when a change of the field stamps the record: the engine's field or the main
// database's field of that number is tracked for the online services.
bool trackedField(const RuleRecord& record, int entryNumber) {
    if (const FieldDef* field = record.field(entryNumber); field && field->trackModified) return true;
    // The record may belong to another engine than the main database, so the main form is asked
    // for the field of the same number as well.
    RecordEngine* main = dbState().mainDatabase;
    const FieldDef* mainField = main ? main->getField(entryNumber) : nullptr;
    return mainField && mainField->trackModified;
}

}  // namespace

// ---- UpdateRuleException ----

UpdateRuleException::UpdateRuleException(std::string_view message, std::string_view value)
    : message_(cut(message, kExceptionTextLength)), value_(cut(value, kExceptionTextLength)) {}

void UpdateRuleException::show() const {
    // fileName is not filled in by the constructor or by parseRuleBlocks(), so whoever reports the
    // error sets it first.
    infoBox("%s '%s'\n in file: %s", message_.c_str(), value_.c_str(), fileName.c_str());
}

void UpdateRuleException::showIni() const {
    std::string path = raceFilePath("INI");
    infoBox("%s %s\n in file: %s", message_.c_str(), value_.c_str(), path.c_str());
}

// ---- UpdateRuleRow ----

UpdateRuleRow::UpdateRuleRow(std::string_view line, const RuleColumnMap& columns) {
    // One comma outside quotes makes the whole line comma-separated. In '"Doe, Ann" 12' the comma
    // is quoted, so the line is split at blanks into two values.
    bool commaOutsideQuotes = false;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) {
            commaOutsideQuotes = true;
            break;
        }
    }
    std::vector<std::string> raw;
    size_t i = 0;
    // Values beyond kMaxValues are dropped.
    while (i < line.size() && static_cast<int>(raw.size()) < kMaxValues) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        // A comma where a value should begin means an empty value, which keeps the later columns
        // in place: "12,,M" gives "12", "" and "M". A comma at the very end adds no further value.
        if (commaOutsideQuotes && line[i] == ',') {
            raw.emplace_back();
            ++i;
            continue;
        }
        if (line[i] == '"') {
            // Without a closing quote the value runs to the end of the line.
            size_t close = line.find('"', i + 1);
            size_t end = close == std::string_view::npos ? line.size() : close;
            raw.emplace_back(line.substr(i + 1, end - i - 1));
            i = close == std::string_view::npos ? line.size() : close + 1;
            // Moves past the comma that ends this value; otherwise the next turn would take it for
            // an empty column. Anything between the closing quote and that comma is dropped.
            if (commaOutsideQuotes) {
                size_t comma = line.find(',', i);
                i = comma == std::string_view::npos ? line.size() : comma + 1;
            }
            continue;
        }
        char separator = ',';
        if (!commaOutsideQuotes) {
            // The separator is chosen anew for each value from what is left of the line: a blank
            // if there is one, else a tab. With a tab between M and NY, "12 M NY" gives "12" at
            // the blank, then "M" at the tab, then "NY" to the end.
            std::string_view rest = line.substr(i);
            separator = rest.find(' ') != std::string_view::npos    ? ' '
                        : rest.find('\t') != std::string_view::npos ? '\t'
                                                                    : ',';
        }
        size_t end = line.find(separator, i);
        if (end == std::string_view::npos) end = line.size();
        raw.emplace_back(line.substr(i, end - i));
        i = end < line.size() ? end + 1 : end;
    }
    values_.reserve(raw.size());
    for (size_t k = 0; k < raw.size(); ++k) {
        // Columns count from 1, as in %1, while raw counts from 0.
        const size_t column = k + 1;
        const FieldDef* field = column < columns.size() ? columns[column] : nullptr;
        // A column that is mapped to no field still gets an empty value, so that the values after
        // it keep their numbers.
        if (!field) {
            values_.emplace_back();
            continue;
        }
        std::string value = raw[k].substr(0, static_cast<size_t>(std::max(field->length, 0)));
        // A value starting with % is cut to the field but not padded; apply() passes message
        // values through expandVariables() later.
        if (value.empty() || value[0] != '%') value = fitted(value, field);
        values_.push_back(std::move(value));
    }
}

const std::string& UpdateRuleRow::value(int n) const {
    // A static string, because the function returns a reference. A row shorter than the column
    // asked for therefore reads as empty.
    static const std::string empty;
    if (n < 1 || n > size()) return empty;
    return values_[static_cast<size_t>(n - 1)];
}

// ---- RuleRecord ----

RuleRecord::RuleRecord(RecordEngine& database, int record) : database_(database), record_(record) {
    // Indexes the form's fields by entry number so that the steps need not walk the list. The
    // pointers are borrowed from the form, which must stay in place as long as this object is
    // used.
    for (FieldDef* f = database.form; f; f = f->next) {
        if (!isDataField(f) || f->entryNumber < 0) continue;
        if (static_cast<size_t>(f->entryNumber) >= byNumber_.size())
            byNumber_.resize(static_cast<size_t>(f->entryNumber) + 1, nullptr);
        byNumber_[static_cast<size_t>(f->entryNumber)] = f;
    }
}

FieldDef* RuleRecord::field(int entryNumber) const {
    // Number 0 means that a step names no field, so it finds nothing, as does a number beyond the
    // form's highest.
    if (entryNumber <= 0 || static_cast<size_t>(entryNumber) >= byNumber_.size()) return nullptr;
    return byNumber_[static_cast<size_t>(entryNumber)];
}

// ---- UpdateRuleBlock ----

int UpdateRuleBlock::columnNumber(std::string_view text) {
    // Tells a column reference from a plain value; 0 means it is none. "%3" gives 3 and "%12"
    // gives 12, while letters go on from 10, so "%a" or "%A" gives 10 and "%c" gives 12. A text
    // closed by a second %, such as "%name%", is a variable and gives 0.
    if (text.empty() || text[0] != '%') return 0;
    if (text.size() >= 3 && text.back() == '%') return 0;
    int number = std::atoi(std::string(text.substr(1)).c_str());
    if (number > 0) return number;
    if (text.size() < 2) return 0;
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[1])));
    return c >= 'a' && c <= 'z' ? c - 'a' + 10 : 0;
}

UpdateRuleCondition& UpdateRuleBlock::currentStep() {
    if (!current_) current_ = std::make_unique<UpdateRuleCondition>();
    return *current_;
}

void UpdateRuleBlock::closeStep() {
    // Stores the open step, or a blank one when none is open. last_ is an index and not a pointer
    // because push_back() may move the steps.
    steps_.push_back(currentStep());
    last_ = static_cast<int>(steps_.size()) - 1;
    current_.reset();
}

void UpdateRuleBlock::mapColumns(const FieldDef* form) {
    auto byNumber = [form](int entryNumber) -> const FieldDef* {
        for (const FieldDef* f = form; f; f = f->next)
            if (isDataField(f) && f->entryNumber == entryNumber) return f;
        return nullptr;
    };
    // Gives each column the field whose width its values are fitted to. This has to happen before
    // the rows are read, since their constructor uses columns_. When a column is used more than
    // once, the last assignment wins, and within a step the message's field comes after the
    // compared one.
    for (const UpdateRuleCondition& step : steps_) {
        if (step.compareColumn >= 1 && step.compareColumn <= kRuleColumns)
            columns_[static_cast<size_t>(step.compareColumn)] = byNumber(step.comparedField);
        if (step.messageColumn >= 1 && step.messageColumn <= kRuleColumns)
            columns_[static_cast<size_t>(step.messageColumn)] = byNumber(step.targetField);
    }
}

// Parses from first up to the next block's header, leaving that header in next_ for the following
// block. Lines ahead of the first header belong to this block too. The date format is noted before
// any keyword runs, so that a DATE FORMAT line can be compared with it. A rule that throws
// abandons the whole block.
UpdateRuleBlock::UpdateRuleBlock(const LineList* first, RuleParse& parse) : dateFormatAtStart_(Settings.dateFormat) {
    bool dataMode = false;
    bool headerSeen = false;
    bool inComment = false;
    const LineList* line = first;
    for (; line; line = line->next.get()) {
        if (line->text.empty()) continue;
        std::string text = line->text;
        rightTrim(text);
        if (text.empty()) continue;
        if (text.size() >= 2) {
            size_t open = text.find("/*");
            // A line with a comment mark is skipped as a whole, including any text beside the
            // mark. The comment goes on to later lines unless its end mark follows on the same
            // line.
            if (open != std::string::npos) {
                if (text.find("*/", open + 2) == std::string::npos) inComment = true;
                continue;
            }
            if (text.find("*/") != std::string::npos) {
                inComment = false;
                continue;
            }
        }
        if (inComment) continue;
        // A first character of blank, asterisk or tab makes the line a remark, and this holds for
        // data rows as well.
        if (text[0] == ' ' || text[0] == '*' || text[0] == '\t') continue;
        // The first 7 characters decide, in any case of letters.
        if (text.size() >= 7 && strncasecmp(text.c_str(), "[CONTROL]", 7) == 0) {
            // The second header is left unread for the next block. The first one is consumed, so a
            // block that starts at a header moves on by at least one line and the loop in
            // parseRuleBlocks() comes to an end.
            if (headerSeen) break;
            headerSeen = true;
            dataMode = false;
            continue;
        }
        if (text.size() >= 6 && strncasecmp(text.c_str(), "[DATA]", 6) == 0) {
            dataMode = true;
            mapColumns(parse.database.form);
            continue;
        }
        if (dataMode) {
            rows_.emplace_back(text, columns_);
            continue;
        }
        keywordLine(text, parse);
    }
    next_ = line;
    // Drops a step that was never closed, such as the blank one that SELECTED MESSAGE opens behind
    // itself.
    current_.reset();
    // A block without data rows runs its steps once.
    if (rows_.empty()) rows_.emplace_back();
}

// ---- Keyword rules ----

// What a keyword rule works with: the block being parsed, the parse, and the line's value.
struct RuleKeywordLine {
    // Holds references only, to objects of the keywordLine() call that created it, so a rule must
    // not keep it.
    UpdateRuleBlock& block;
    RuleParse& parse;
    const std::string& value;

    // The open step, opened when there is none.
    UpdateRuleCondition& step() { return block.currentStep(); }
    // The open step, or null.
    UpdateRuleCondition* openStep() { return block.current_.get(); }
    void closeStep() { block.closeStep(); }
    // The last closed step, or null.
    UpdateRuleCondition* lastStep() {
        return block.last_ >= 0 ? &block.steps_[static_cast<size_t>(block.last_)] : nullptr;
    }
    FieldDef* field(const char* missing) { return namedField(parse, value, missing); }
    int dateFormatAtStart() const { return block.dateFormatAtStart_; }
};

namespace {

using Line = RuleKeywordLine;
using KeywordRule = void (*)(Line&);

struct RuleKeywordEntry {
    const char* keyword;
    KeywordRule rule;
};

// The compare keywords: the open step's operator and compare value (a data-row column, or a
// constant fitted to the compared field); the step is then closed.
void compare(Line& in, int op) {
    // SELECT opens the step that this keyword completes. Closing it below means that the next
    // SELECT or SELECTED starts a step of its own.
    if (!in.openStep()) throw UpdateRuleException("Compare condition must follow SELECT: ", in.value);
    UpdateRuleCondition& step = *in.openStep();
    step.op = op;
    if (int column = UpdateRuleBlock::columnNumber(in.value)) {
        step.compareColumn = column;
    } else {
        const FieldDef* compared = nullptr;
        for (const FieldDef* f = in.parse.database.form; f && step.comparedField; f = f->next)
            if (isDataField(f) && f->entryNumber == step.comparedField) compared = f;
        std::string constant = in.value;
        if (compared) {
            // The fit matters because apply() compares over the field's whole length: for a field
            // of 5, the entry "40   " and an unpadded "40" would differ at the third character.
            const size_t length = static_cast<size_t>(std::max(compared->length, 0));
            if (op != kOpStartsWith) padBlanks(constant, length);
            if (compared->rightJustified()) rightJustify(constant, length);
        }
        step.compareConstant = constant;
        step.hasCompareConstant = true;
    }
    in.closeStep();
}

void selectedMessage(Line& in) {
    UpdateRuleCondition& step = in.step();
    if (int column = UpdateRuleBlock::columnNumber(in.value)) {
        step.messageColumn = column;
    } else if (step.targetField) {
        const FieldDef* target = nullptr;
        for (const FieldDef* f = in.parse.database.form; f; f = f->next)
            if (isDataField(f) && f->entryNumber == step.targetField) target = f;
        std::tm now{};
        std::time_t t = std::time(nullptr);
        localtime_r(&t, &now);
        step.messageConstant = fitted(expandVariables(in.value, &in.parse.variables, now), target);
        step.hasMessageConstant = true;
    }
    in.closeStep();
    in.step();
}

void selectedValue(Line& in) {
    int field = in.field("Can't find SELECTED VALUE field:")->entryNumber;
    // Successive SELECTED VALUE lines share one step: the first closes a step with one source, and
    // the next finds that step as the last one and adds to it. Two lines for first name and last
    // name so become one text in apply().
    if (UpdateRuleCondition* last = in.lastStep(); last && !last->sourceFields.empty()) {
        last->sourceFields.push_back(field);
    } else {
        in.step().sourceFields.push_back(field);
        in.closeStep();
        in.step();
    }
}

void raceDate(Line& in) {
    // The packed date, the Julian day and the year are worked out with the date format in force at
    // this line, and a later DATE FORMAT line does not work them out again. The format therefore
    // has to come first in the file.
    Settings.raceDate = cut(in.value, kRaceDateLength);
    Settings.racePackedDate = parseDate(Settings.raceDate, Settings.dateFormat);
    Settings.raceJulianDay = dateToJulian(Settings.raceDate, Settings.dateFormat);
    Settings.raceYear = dateYear(Settings.raceDate, Settings.dateFormat);
    in.parse.variables.add("Race date", in.value);
}

void dateFormat(Line& in) {
    Settings.dateFormat = dateFormatNumber(in.value);
    // Compared with the format at the block's start, so a line that merely repeats it leaves the
    // search areas alone.
    if (Settings.dateFormat != in.dateFormatAtStart()) rebuildSearchAreas(in.parse.database);
}

void dateOfBirthField(Line& in) {
    FieldDef* field = in.field("Can't find DATE OF BIRTH field:");
    // Marks the form's field itself as a date, besides noting its number in the settings.
    field->isDate = 1;
    Settings.dateOfBirthField = field->entryNumber;
}

void notFoundAdded(Line& in) {
    // "yes" and "no" set the general switch; any other text is taken as an event's name and marks
    // that event alone. A name that is not found changes nothing.
    if (equalsNoCase(in.value, "yes")) {
        Settings.notFoundAdded = true;
    } else if (equalsNoCase(in.value, "no")) {
        Settings.notFoundAdded = false;
    } else if (EventResults* event = eventList ? eventList->findByName(in.value) : nullptr) {
        event->notFoundAdded = 1;
    }
}

void editResults(Line& in) {
    // The position in this list is the mode, so "none" is 0 and "both" is 3. An empty value counts
    // as 0, and an unknown word leaves both settings as they were.
    static const char* const kModes[] = {"none", "bibs", "times", "both", "neither"};
    int mode = in.value.empty() ? 0 : -1;
    for (int m = 0; m < 5 && mode < 0; ++m)
        if (equalsNoCase(in.value, kModes[m])) mode = m;
    if (mode >= 0) {
        entryRuleSettings().editResultsMode = mode;
        Settings.editResultsMode = mode;
    }
}

void smsProvider(Line& in) {
    static const char* const kProviders[] = {"UpcellText", "TextingForward", "TwiLio", "BULKSMS", "SendinBlue"};
    bool known = std::any_of(std::begin(kProviders), std::end(kProviders),
                             [&](const char* p) { return equalsNoCase(in.value, p); });
    if (known) {
        Settings.smsProvider = cut(in.value, kSmsProviderLength);
    } else {
        // An unknown provider is reported and cleared, but it does not stop the parse as an
        // exception would.
        infoBox("\"%s\" is not a known SMS provider", in.value.c_str());
        Settings.smsProvider.clear();
    }
}

void smsFromPhone(Line& in) {
    Settings.smsFromPhone = cut(in.value, kSmsFromPhoneLength);
    // A text of 16 or more characters is kept as written; a shorter one, such as "(555) 123-4567"
    // with its 14, goes through digitsOnly().
    if (Settings.smsFromPhone.size() < 16) digitsOnly(Settings.smsFromPhone);
}

void runSignUpInclude(Line& in) {
    std::vector<std::string>& list = entryRuleSettings().runSignUpInclusions;
    // The list outlives a parse, so reading the same rules again must not add an entry twice. The
    // comparison minds upper and lower case.
    if (std::find(list.begin(), list.end(), in.value) == list.end()) list.push_back(in.value);
}

// ENTER BG COLOR and ENTER FONT COLOR: the setting, and the colour of every label of the form.
void enterColour(Line& in, bool background) {
    const int colour = ruleColourNumber(in.value);
    (background ? Settings.enterBgColor : Settings.enterFontColor) = colour;
    for (FieldDef* f = in.parse.database.form; f; f = f->next) {
        // Data fields keep their own colours.
        if (isDataField(f)) continue;
        (background ? f->backColour : f->textColour) = colour;
    }
}

// Keywords that other readers of the rules file act on; here they are only known.
void readElsewhere(Line&) {}

// Matched in this order, without regard to case.
const RuleKeywordEntry kKeywordRules[] = {
    {"SELECT", [](Line& in) { in.step().comparedField = in.field("Can't find SELECT field:")->entryNumber; }},
    {"SELECTED", [](Line& in) { in.step().targetField = in.field("Can't find SELECTED field:")->entryNumber; }},
    {"SELECTED MESSAGE", selectedMessage},
    {"<", [](Line& in) { compare(in, kOpLess); }},
    {"LT", [](Line& in) { compare(in, kOpLess); }},
    {"<=", [](Line& in) { compare(in, kOpLessEqual); }},
    {"LE", [](Line& in) { compare(in, kOpLessEqual); }},
    {"=", [](Line& in) { compare(in, kOpEqual); }},
    {"EQ", [](Line& in) { compare(in, kOpEqual); }},
    {">=", [](Line& in) { compare(in, kOpGreaterEqual); }},
    {"GE", [](Line& in) { compare(in, kOpGreaterEqual); }},
    {">", [](Line& in) { compare(in, kOpGreater); }},
    {"GT", [](Line& in) { compare(in, kOpGreater); }},
    {"<>", [](Line& in) { compare(in, kOpNotEqual); }},
    {"NE", [](Line& in) { compare(in, kOpNotEqual); }},
    {"AND", [](Line&) {}},
    {"OR",
     [](Line& in) {
         // Marks the step already closed by the compare keyword; apply() uses the mark when it
         // reaches the following step. AND needs no mark because that is how steps are joined
         // otherwise.
         if (UpdateRuleCondition* last = in.lastStep()) last->orConnector = true;
     }},
    {"RACE NAME",
     [](Line& in) {
         Settings.raceName = cut(in.value, kRaceNameLength);
         in.parse.variables.add("Race name", in.value);
     }},
    {"RACE DATE", raceDate},
    {"DATE FORMAT", dateFormat},
    {"DATE OF BIRTH FIELD", dateOfBirthField},
    {"AGE FIELD",
     [](Line& in) {
         Settings.ageField = in.field("Can't find AGE field:")->entryNumber;
         // Runs after the new age field number is in Settings.
         in.parse.database.findStandardFields();
     }},
    {"YEAR FIELD", [](Line& in) { Settings.yearField = in.field("Can't find YEAR field:")->entryNumber; }},
    {"MONTH FIELD", [](Line& in) { Settings.monthField = in.field("Can't find MONTH field:")->entryNumber; }},
    {"DAY FIELD", [](Line& in) { Settings.dayField = in.field("Can't find DAY field:")->entryNumber; }},
    {"UNREGISTERED NUMBER", [](Line& in) { entryRuleSettings().unregisteredNumber = in.value; }},
    {"CHIP FIELDS", [](Line& in) { Settings.chipFields = std::atoi(in.value.c_str()); }},
    {"USAT AGE FIELD", [](Line& in) { Settings.usatAgeField = in.field("Can't find USAT AGE field:")->entryNumber; }},
    {"BIRTH DATE FIELD", dateOfBirthField},
    {"SELECTED VALUE", selectedValue},
    {"LOOK UP", readElsewhere},
    {"ZIP", readElsewhere},
    {"SEARCH ENTIRE FIELD", readElsewhere},
    {"AUTO ADD", readElsewhere},
    {"MASTER DATABASE", readElsewhere},
    {"SHOW SELECT EVENT", [](Line& in) { Settings.showSelects = equalsNoCase(in.value, "yes"); }},
    {"SHOW ADDITIONAL", [](Line& in) { Settings.showNames = equalsNoCase(in.value, "yes"); }},
    {"NOT FOUND ADDED", notFoundAdded},
    {"LOOK UP REPLACE", readElsewhere},
    {"DEFAULT FONT", [](Line& in) { Settings.defaultFont = cut(in.value, kFontNameLength); }},
    {"LAP DIFFERENCE", [](Line& in) { Settings.lapDifference = std::atoi(in.value.c_str()); }},
    {"EDIT RESULTS", editResults},
    {"STARTS WITH", [](Line& in) { compare(in, kOpStartsWith); }},
    {"SW", [](Line& in) { compare(in, kOpStartsWith); }},
    {"SMS PROVIDER", smsProvider},
    {"SMS API KEY", [](Line& in) { Settings.smsApiKey = cut(in.value, kSmsApiKeyLength); }},
    {"BIB OR CHIP",
     [](Line& in) {
         // Any other word leaves the setting unchanged.
         if (equalsNoCase(in.value, "bib")) Settings.useAmbBib = true;
         if (equalsNoCase(in.value, "chip")) Settings.useAmbBib = false;
     }},
    {"SMS FROM PHONE", smsFromPhone},
    {"SMS PREFIX FIELD",
     [](Line& in) { Settings.smsPrefixField = in.field("Can't find SMS Prefix field:")->entryNumber; }},
    {"MODIFIED FIELD", [](Line& in) { Settings.modifiedField = in.field("Can't find MODIFIED field:")->entryNumber; }},
    {"CONTAINS", [](Line& in) { compare(in, kOpContains); }},
    {"SPACE",
     [](Line& in) {
         // Works on an open step only, so it has to stand before the SELECTED VALUE line that
         // closes the step.
         if (UpdateRuleCondition* open = in.openStep()) open->blanks = std::atoi(in.value.c_str());
     }},
    {"TEST SITE", [](Line&) { Settings.testSite = true; }},
    {"RUNSIGNUP INCLUDE", runSignUpInclude},
    {"NO SMS WARNING", [](Line&) { Settings.noSmsWarning = true; }},
    {"RACE TIME", [](Line& in) { Settings.raceTime = cut(in.value, kRaceTimeLength); }},
    {"RACE CITY", [](Line& in) { Settings.raceCity = cut(in.value, kRaceCityLength); }},
    {"RACE COUNTRY", [](Line& in) { Settings.raceCountry = cut(in.value, kRaceCountryLength); }},
    {"RACE STATE PROVINCE", [](Line& in) { Settings.raceStateProvince = cut(in.value, kRaceStateProvinceLength); }},
    {"RACE TIME ZONE", [](Line& in) { Settings.raceTimeZone = cut(in.value, kRaceTimeZoneLength); }},
    {"RACE CATEGORY", [](Line& in) { Settings.raceCategory = cut(in.value, kRaceCategoryLength); }},
    {"ENTER BG COLOR", [](Line& in) { enterColour(in, true); }},
    {"ENTER FONT COLOR", [](Line& in) { enterColour(in, false); }},
    {"RESULTS BG COLOR", [](Line& in) { Settings.resultsBgColor = ruleColourNumber(in.value); }},
    {"RESULTS FONT COLOR", [](Line& in) { Settings.resultsFontColor = ruleColourNumber(in.value); }},
};

}  // namespace

void UpdateRuleBlock::keywordLine(std::string_view line, RuleParse& parse) {
    // The line has fixed columns: the keyword lies in the first 19 characters and the value starts
    // after the 20th, which belongs to neither. A line of 20 characters or fewer has an empty
    // value.
    std::string rawKeyword(line.substr(0, std::min<size_t>(line.size(), 19)));
    rightTrim(rawKeyword);
    std::string value(line.size() > 20 ? line.substr(20) : std::string_view());
    rightTrim(value);

    for (const RuleKeywordEntry& entry : kKeywordRules) {
        // The whole keyword has to match, so the order of the table does not matter for words that
        // begin alike.
        if (equalsNoCase(rawKeyword, entry.keyword)) {
            RuleKeywordLine in{*this, parse, value};
            entry.rule(in);
            return;
        }
    }
    // "%name%": a custom variable of the listings.
    if (!rawKeyword.empty() && rawKeyword[0] == '%') {
        // The closing % must lie within the keyword's 19 characters. The first letter is then
        // raised, so "%sponsor%" is stored as "Sponsor".
        size_t close = rawKeyword.find('%', 1);
        if (close == std::string::npos) throw UpdateRuleException("Invalid custom variable:", rawKeyword);
        std::string name = rawKeyword.substr(1, close - 1);
        if (!name.empty() && std::islower(static_cast<unsigned char>(name[0])))
            name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        parse.variables.add(name, value);
        return;
    }
    // An unknown keyword ends the parse of the whole file, because parseRuleBlocks() stops at the
    // first exception.
    throw UpdateRuleException("Invalid command:", rawKeyword);
}

// Runs the steps for each row in turn on the same record, so a later row that matches can write
// over what an earlier one put in. The result says that the block has rows, not that a field was
// changed; the constructor sees to at least one row.
bool UpdateRuleBlock::apply(RuleRecord& record) const {
    for (const UpdateRuleRow& row : rows_) {
        // Starts true, so a target placed before any condition is filled regardless. It carries on
        // to the end of the row, and conditions after a filled target narrow it further.
        bool running = true;
        bool previousOr = false;
        for (const UpdateRuleCondition& step : steps_) {
            FieldDef* compared = record.field(step.comparedField);
            const bool hasValue = step.compareColumn ? true : step.hasCompareConstant;
            // A step without a usable condition leaves running as it is; a step that just fills a
            // target is of this kind.
            if (compared && compared->entryText && step.op != kOpNone && hasValue) {
                std::string compare = step.compareColumn ? row.value(step.compareColumn) : step.compareConstant;
                const size_t length = static_cast<size_t>(std::max(compared->length, 0));
                // The entry text may fill its field without a closing zero byte, so its length is
                // bounded by the field's.
                std::string_view entry(compared->entryText, strnlen(compared->entryText, length));
                bool test = false;
                if (step.op == kOpStartsWith) {
                    // A row's value was padded to the field, so "MA" in a field of 5 arrives as
                    // "MA   " and would not match "Male" without the trim. A value that is blank
                    // throughout matches any entry.
                    rightTrim(compare);
                    test = entry.size() >= compare.size() &&
                           strncasecmp(entry.data(), compare.data(), compare.size()) == 0;
                } else if (step.op == kOpContains) {
                    rightTrim(compare);
                    test = containsNoCase(entry, compare);
                } else {
                    // The comparison is one of text, not of numbers, and right-justified fields
                    // make the two agree: in a field of 3, " 40" sorts before "100" because a
                    // blank sorts before "1". Left-justified, "40" would sort after "100".
                    int c = strncasecmp(compared->entryText, compare.c_str(), length);
                    switch (step.op) {
                    case kOpLess: test = c < 0; break;
                    case kOpLessEqual: test = c <= 0; break;
                    case kOpEqual: test = c == 0; break;
                    case kOpGreaterEqual: test = c >= 0; break;
                    case kOpGreater: test = c > 0; break;
                    default: test = c != 0; break;
                    }
                }
                // Conditions combine strictly from left to right. For A OR B AND C with A false
                // and the others true, running goes false, then true through the OR, then true
                // again; with C false it would end false, whatever A and B gave.
                running = previousOr ? (running || test) : (running && test);
            }
            // Set even by a step that tested nothing, so an OR reaches just the step directly
            // after it.
            previousOr = step.orConnector;
            FieldDef* target = record.field(step.targetField);
            if (!running || !target || !target->entryText) continue;
            std::string text;
            if (!step.sourceFields.empty()) {
                for (int source : step.sourceFields) {
                    FieldDef* field = record.field(source);
                    if (!field || !field->entryText) continue;
                    // Trimmed on both sides, so that the padding of the source fields does not end
                    // up inside the joined text.
                    std::string value(field->entryText, strnlen(field->entryText, static_cast<size_t>(field->length)));
                    trimLeft(value);
                    rightTrim(value);
                    text += value;
                    // The blanks follow each source, the last one included: "Ann" and "Lee" with
                    // SPACE 1 give "Ann Lee ".
                    text.append(static_cast<size_t>(std::max(step.blanks, 0)), ' ');
                }
            } else if (step.messageColumn || step.hasMessageConstant) {
                // Variables are expanded at this point for rows and constants alike; a constant
                // has already been through the expansion of the parse.
                text = expandVariables(step.messageColumn ? row.value(step.messageColumn) : step.messageConstant);
            } else {
                continue;
            }
            // A record without a number yet is stamped when it is stored.
            if (record.record() >= 0 && trackedField(record, step.targetField)) {
                setFieldValue(target, text.c_str(), target->length, record.record(), true, &record.database());
            } else {
                copyToField(target->entryText, text, target->length);
            }
        }
    }
    return !rows_.empty();
}

// Returns null when the lines were read to the end, otherwise a copy of the first error. The
// blocks completed before the error stay in blocks, and settings already changed by keyword lines,
// even those of the failing block, are not put back.
std::unique_ptr<UpdateRuleException> parseRuleBlocks(const LineList* first, RuleParse& parse, EEBlockList& blocks) {
    const LineList* line = first;
    while (line) {
        try {
            auto block = std::make_shared<UpdateRuleBlock>(line, parse);
            // Has to be read before the block is moved into the list, which leaves the pointer
            // null.
            line = block->nextLine();
            blocks.push_back(std::move(block));
        } catch (const UpdateRuleException& error) {
            return std::make_unique<UpdateRuleException>(error);
        }
    }
    return nullptr;
}

std::shared_ptr<const EEBlockList> eeList() {
    std::lock_guard lock(listMutex);
    // The caller gets its own share of the list, which stays alive if setEEList() installs another
    // meanwhile.
    return installedRules().blocks;
}

RulesInForce rulesInForce() {
    std::lock_guard lock(listMutex);
    // Both pointers are copied under one lock, so the blocks and the values come from the same
    // moment. Taking them in separate calls could mix two installations.
    return installedRules();
}

void setEEList(std::shared_ptr<const EEBlockList> blocks) {
    // A null list stands for no rules and is replaced by an empty one, so that readers need no
    // null check.
    if (!blocks) blocks = std::make_shared<EEBlockList>();
    // Gathered before the lock is taken, to keep the mutex held briefly.
    std::shared_ptr<const RuleValues> values = ruleValuesOfSettings();
    std::lock_guard lock(listMutex);
    installedRules() = {std::move(blocks), std::move(values)};
}

void publishRuleValues() {
    std::shared_ptr<const RuleValues> values = ruleValuesOfSettings();
    std::lock_guard lock(listMutex);
    // Replaces the values alone, for settings that changed while the blocks stay the same.
    installedRules().values = std::move(values);
}

void flush_eelist() {
    DebugLog("Flush UpdateRules: %d", static_cast<int>(eeList()->size()));
    // Empties the list and, as with any installation, takes the current settings over again.
    setEEList(nullptr);
    DebugLog("UpdateRules has been flushed");
}

EntryRuleSettings& entryRuleSettings() {
    // One object for the whole program, made at first use; the keyword rules write into it and it
    // is not reset between parses.
    static EntryRuleSettings settings;
    return settings;
}

int ruleColourNumber(std::string_view name) {
    static const struct {
        const char* name;
        int code;
    } kColours[] = {{"RED", 4},      {"GREEN", 2},        {"BLUE", 1},      {"YELLOW", 6},    {"MAGENTA", 5},
                    {"CYAN", 3},     {"BLACK", 0},        {"WHITE", 7},     {"LIGHTGRAY", 8}, {"GRAY", 9},
                    {"TEAL", 10},    {"BROWN", 15},       {"ORANGE", 16},   {"DARKBLUE", 11}, {"DARKGREEN", 12},
                    {"DARKRED", 13}, {"DARKMAGENTA", 14}, {"DARKBROWN", 19}};
    // The answer for an empty or unknown name, the same number as WHITE.
    int code = 7;
    for (const auto& colour : kColours) {
        size_t n = std::strlen(colour.name);
        // The name need only begin with a listed colour, so "Red text" gives 4. No listed name
        // begins another, so at most one row matches and the loop needs no early exit.
        if (name.size() >= n && strncasecmp(name.data(), colour.name, n) == 0) code = colour.code;
    }
    return code;
}
