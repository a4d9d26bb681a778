#include "racedb/update_rules.h"

#include "core/dates.h"
#include "core/debug_log.h"
#include "core/dictionary.h"
#include "core/fixed_text.h"
#include "core/listing_loader.h"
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

const char* const kRuleKeywords[kRuleKeywordCount] = {
    "SELECT",           "SELECTED",           "SELECTED MESSAGE",  "<",                  "LT",
    "<=",               "LE",                 "=",                 "EQ",                 ">=",
    "GE",               ">",                  "GT",                "<>",                 "NE",
    "AND",              "OR",                 "RACE NAME",         "RACE DATE",          "DATE FORMAT",
    "DATE OF BIRTH FIELD", "AGE FIELD",       "YEAR FIELD",        "MONTH FIELD",        "DAY FIELD",
    "UNREGISTERED NUMBER", "CHIP FIELDS",     "USAT AGE FIELD",    "BIRTH DATE FIELD",   "SELECTED VALUE",
    "LOOK UP",          "SEARCH ENTIRE FIELD", "AUTO ADD",         "MASTER DATABASE",    "SHOW SELECT EVENT",
    "SHOW ADDITIONAL",  "NOT FOUND ADDED",    "LOOK UP REPLACE",   "DEFAULT FONT",       "LAP DIFFERENCE",
    "EDIT RESULTS",     "STARTS WITH",        "SW",                "SMS PROVIDER",       "SMS API KEY",
    "BIB OR CHIP",      "SMS FROM PHONE",     "SMS PREFIX FIELD",  "MODIFIED FIELD",     "CONTAINS",
    "SPACE",            "TEST SITE",          "RUNSIGNUP INCLUDE", "NO SMS WARNING",     "RACE TIME",
    "RACE CITY",        "RACE COUNTRY",       "RACE STATE PROVINCE", "RACE TIME ZONE",   "RACE CATEGORY",
    "ENTER BG COLOR",   "ENTER FONT COLOR",   "RESULTS BG COLOR",  "RESULTS FONT COLOR",
};

namespace {

enum Keyword {
    kSelect = 0,
    kSelected = 1,
    kSelectedMessage = 2,
    kAnd = 15,
    kOr = 16,
    kRaceName = 17,
    kRaceDate = 18,
    kDateFormat = 19,
    kDateOfBirthField = 20,
    kAgeField = 21,
    kYearField = 22,
    kMonthField = 23,
    kDayField = 24,
    kUnregisteredNumber = 25,
    kChipFields = 26,
    kUsatAgeField = 27,
    kBirthDateField = 28,
    kSelectedValue = 29,
    kLookUp = 30,
    kSearchEntireField = 31,
    kAutoAdd = 32,
    kMasterDatabase = 33,
    kShowSelectEvent = 34,
    kShowAdditional = 35,
    kNotFoundAdded = 36,
    kLookUpReplace = 37,
    kDefaultFont = 38,
    kLapDifference = 39,
    kEditResults = 40,
    kStartsWith = 41,
    kSw = 42,
    kSmsProvider = 43,
    kSmsApiKey = 44,
    kBibOrChip = 45,
    kSmsFromPhone = 46,
    kSmsPrefixField = 47,
    kModifiedField = 48,
    kContains = 49,
    kSpace = 50,
    kTestSite = 51,
    kRunSignUpInclude = 52,
    kNoSmsWarning = 53,
    kRaceTime = 54,
    kRaceCity = 55,
    kRaceCountry = 56,
    kRaceStateProvince = 57,
    kRaceTimeZone = 58,
    kRaceCategory = 59,
    kEnterBgColor = 60,
    kEnterFontColor = 61,
    kResultsBgColor = 62,
    kResultsFontColor = 63,
};

// The operator of a compare keyword, 0 for other keywords.
int operatorOf(int keyword) {
    if (keyword >= 3 && keyword <= 14) return (keyword - 3) / 2 + 1;
    if (keyword == kStartsWith || keyword == kSw) return kOpStartsWith;
    if (keyword == kContains) return kOpContains;
    return kOpNone;
}

constexpr size_t kExceptionTextLength = 49;

std::mutex listMutex;
// Guarded by listMutex.
RulesInForce& installedRules() {
    static RulesInForce rules{std::make_shared<EEBlockList>(), std::make_shared<RuleValues>()};
    return rules;
}

std::shared_ptr<const RuleValues> ruleValuesOfSettings() {
    auto values = std::make_shared<RuleValues>();
    values->dateFormat = Settings.dateFormat;
    values->raceDate = Settings.raceDate;
    values->raceDayNumber = Settings.raceDayNumber;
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
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string cut(std::string_view text, size_t length) { return std::string(text.substr(0, length)); }

// The value fitted to a field: blank-padded to its length, right-justified for a
// right-justified field.
std::string fitted(std::string_view value, const FieldDef* field) {
    std::string text(value);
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
    FieldDef* label = parse.database.findField(value);
    if (!label || !isDataField(label->next)) throw UpdateRuleException(message, value);
    return label->next;
}

// Frees and rebuilds the search areas and their keys after the date format changed.
void rebuildSearchAreas(RecordEngine& database) {
    {
        DatabaseState::WriteLock lock = dbState().writeLock();
        dbState().retireSearchAreas();
    }
    setFieldOffsets(&database, nullptr);
    loadDTA();
    database.findStandardFields();
}

bool containsNoCase(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return true;
    auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                          [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b)); });
    return it != haystack.end();
}

// True when a change of the field stamps the record: the engine's field or the main
// database's field of that number is tracked for the online services.
bool trackedField(const RuleRecord& record, int entryNumber) {
    if (const FieldDef* field = record.field(entryNumber); field && field->trackModified) return true;
    RecordEngine* main = dbState().mainDatabase;
    const FieldDef* mainField = main ? main->getField(entryNumber) : nullptr;
    return mainField && mainField->trackModified;
}

}  // namespace

// ---- UpdateRuleException ----

UpdateRuleException::UpdateRuleException(std::string_view message, std::string_view value)
    : message_(cut(message, kExceptionTextLength)), value_(cut(value, kExceptionTextLength)) {}

void UpdateRuleException::show() const { infoBox("%s '%s'\n in file: %s", message_.c_str(), value_.c_str(), fileName.c_str()); }

void UpdateRuleException::showIni() const {
    std::string path = raceFilePath("INI");
    infoBox("%s %s\n in file: %s", message_.c_str(), value_.c_str(), path.c_str());
}

// ---- UpdateRuleRow ----

UpdateRuleRow::UpdateRuleRow(std::string_view line, const RuleColumnMap& columns) {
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
    while (i < line.size() && static_cast<int>(raw.size()) < kMaxValues) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        if (commaOutsideQuotes && line[i] == ',') {
            raw.emplace_back();
            ++i;
            continue;
        }
        if (line[i] == '"') {
            size_t close = line.find('"', i + 1);
            size_t end = close == std::string_view::npos ? line.size() : close;
            raw.emplace_back(line.substr(i + 1, end - i - 1));
            i = close == std::string_view::npos ? line.size() : close + 1;
            if (commaOutsideQuotes) {
                size_t comma = line.find(',', i);
                i = comma == std::string_view::npos ? line.size() : comma + 1;
            }
            continue;
        }
        char separator = ',';
        if (!commaOutsideQuotes) {
            std::string_view rest = line.substr(i);
            separator = rest.find(' ') != std::string_view::npos ? ' ' : rest.find('\t') != std::string_view::npos ? '\t' : ',';
        }
        size_t end = line.find(separator, i);
        if (end == std::string_view::npos) end = line.size();
        raw.emplace_back(line.substr(i, end - i));
        i = end < line.size() ? end + 1 : end;
    }
    values_.reserve(raw.size());
    for (size_t k = 0; k < raw.size(); ++k) {
        const size_t column = k + 1;
        const FieldDef* field = column < columns.size() ? columns[column] : nullptr;
        if (!field) {
            values_.emplace_back();
            continue;
        }
        std::string value = raw[k].substr(0, static_cast<size_t>(std::max(field->length, 0)));
        if (value.empty() || value[0] != '%') value = fitted(value, field);
        values_.push_back(std::move(value));
    }
}

const std::string& UpdateRuleRow::value(int n) const {
    static const std::string empty;
    if (n < 1 || n > size()) return empty;
    return values_[static_cast<size_t>(n - 1)];
}

// ---- RuleRecord ----

RuleRecord::RuleRecord(RecordEngine& database, int record) : database_(database), record_(record) {
    for (FieldDef* f = database.form; f; f = f->next) {
        if (!isDataField(f) || f->entryNumber < 0) continue;
        if (static_cast<size_t>(f->entryNumber) >= byNumber_.size()) byNumber_.resize(static_cast<size_t>(f->entryNumber) + 1, nullptr);
        byNumber_[static_cast<size_t>(f->entryNumber)] = f;
    }
}

FieldDef* RuleRecord::field(int entryNumber) const {
    if (entryNumber <= 0 || static_cast<size_t>(entryNumber) >= byNumber_.size()) return nullptr;
    return byNumber_[static_cast<size_t>(entryNumber)];
}

// ---- UpdateRuleBlock ----

int UpdateRuleBlock::columnNumber(std::string_view text) {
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
    for (const UpdateRuleCondition& step : steps_) {
        if (step.compareColumn >= 1 && step.compareColumn <= kRuleColumns) columns_[static_cast<size_t>(step.compareColumn)] = byNumber(step.comparedField);
        if (step.messageColumn >= 1 && step.messageColumn <= kRuleColumns) columns_[static_cast<size_t>(step.messageColumn)] = byNumber(step.targetField);
    }
}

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
        if (text[0] == ' ' || text[0] == '*' || text[0] == '\t') continue;
        if (text.size() >= 7 && strncasecmp(text.c_str(), "[CONTROL]", 7) == 0) {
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
    current_.reset();
    // A block without data rows runs its steps once.
    if (rows_.empty()) rows_.emplace_back();
}

void UpdateRuleBlock::keywordLine(std::string_view line, RuleParse& parse) {
    std::string rawKeyword(line.substr(0, std::min<size_t>(line.size(), 19)));
    rightTrim(rawKeyword);
    std::string value(line.size() > 20 ? line.substr(20) : std::string_view());
    rightTrim(value);

    int keyword = -1;
    for (int k = 0; k < kRuleKeywordCount; ++k)
        if (equalsNoCase(rawKeyword, kRuleKeywords[k])) {
            keyword = k;
            break;
        }
    if (keyword < 0) {
        if (!rawKeyword.empty() && rawKeyword[0] == '%') {
            size_t close = rawKeyword.find('%', 1);
            if (close == std::string::npos) throw UpdateRuleException("Invalid custom variable:", rawKeyword);
            std::string name = rawKeyword.substr(1, close - 1);
            if (!name.empty() && std::islower(static_cast<unsigned char>(name[0]))) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
            parse.variables.add(name, value);
            return;
        }
        throw UpdateRuleException("Invalid command:", rawKeyword);
    }

    if (int op = operatorOf(keyword)) {
        if (!current_) throw UpdateRuleException("Compare condition must follow SELECT: ", value);
        UpdateRuleCondition& step = *current_;
        step.op = op;
        if (int column = columnNumber(value)) {
            step.compareColumn = column;
        } else {
            const FieldDef* compared = nullptr;
            for (const FieldDef* f = parse.database.form; f && step.comparedField; f = f->next)
                if (isDataField(f) && f->entryNumber == step.comparedField) compared = f;
            std::string constant = value;
            if (compared) {
                const size_t length = static_cast<size_t>(std::max(compared->length, 0));
                if (op != kOpStartsWith) padBlanks(constant, length);
                if (compared->rightJustified()) rightJustify(constant, length);
            }
            step.compareConstant = constant;
            step.hasCompareConstant = true;
        }
        closeStep();
        return;
    }

    switch (keyword) {
        case kSelect:
            currentStep().comparedField = namedField(parse, value, "Can't find SELECT field:")->entryNumber;
            break;
        case kSelected:
            currentStep().targetField = namedField(parse, value, "Can't find SELECTED field:")->entryNumber;
            break;
        case kSelectedMessage: {
            UpdateRuleCondition& step = currentStep();
            if (int column = columnNumber(value)) {
                step.messageColumn = column;
            } else if (step.targetField) {
                const FieldDef* target = nullptr;
                for (const FieldDef* f = parse.database.form; f; f = f->next)
                    if (isDataField(f) && f->entryNumber == step.targetField) target = f;
                std::tm now{};
                std::time_t t = std::time(nullptr);
                localtime_r(&t, &now);
                step.messageConstant = fitted(expandVariables(value, &parse.variables, now), target);
                step.hasMessageConstant = true;
            }
            closeStep();
            currentStep();
            break;
        }
        case kAnd:
            break;
        case kOr:
            if (last_ >= 0) steps_[static_cast<size_t>(last_)].orConnector = true;
            break;
        case kSelectedValue: {
            int field = namedField(parse, value, "Can't find SELECTED VALUE field:")->entryNumber;
            if (last_ >= 0 && !steps_[static_cast<size_t>(last_)].sourceFields.empty()) {
                steps_[static_cast<size_t>(last_)].sourceFields.push_back(field);
            } else {
                currentStep().sourceFields.push_back(field);
                closeStep();
                currentStep();
            }
            break;
        }
        case kSpace:
            if (current_) current_->blanks = std::atoi(value.c_str());
            break;
        case kRaceName:
            Settings.raceName = cut(value, kRaceNameLength);
            parse.variables.add("Race name", value);
            break;
        case kRaceDate:
            Settings.raceDate = cut(value, kRaceDateLength);
            Settings.raceDayNumber = parseDate(Settings.raceDate, Settings.dateFormat);
            Settings.raceJulianDay = dateToJulian(Settings.raceDate, Settings.dateFormat);
            Settings.raceYear = dateYear(Settings.raceDate, Settings.dateFormat);
            parse.variables.add("Race date", value);
            break;
        case kDateFormat:
            Settings.dateFormat = dateFormatNumber(value);
            if (Settings.dateFormat != dateFormatAtStart_) rebuildSearchAreas(parse.database);
            break;
        case kDateOfBirthField:
        case kBirthDateField: {
            FieldDef* field = namedField(parse, value, "Can't find DATE OF BIRTH field:");
            field->isDate = 1;
            Settings.dateOfBirthField = field->entryNumber;
            break;
        }
        case kAgeField:
            Settings.ageField = namedField(parse, value, "Can't find AGE field:")->entryNumber;
            parse.database.findStandardFields();
            break;
        case kYearField:
            Settings.yearField = namedField(parse, value, "Can't find YEAR field:")->entryNumber;
            break;
        case kMonthField:
            Settings.monthField = namedField(parse, value, "Can't find MONTH field:")->entryNumber;
            break;
        case kDayField:
            Settings.dayField = namedField(parse, value, "Can't find DAY field:")->entryNumber;
            break;
        case kUsatAgeField:
            Settings.usatAgeField = namedField(parse, value, "Can't find USAT AGE field:")->entryNumber;
            break;
        case kSmsPrefixField:
            Settings.smsPrefixField = namedField(parse, value, "Can't find SMS Prefix field:")->entryNumber;
            break;
        case kModifiedField:
            Settings.modifiedField = namedField(parse, value, "Can't find MODIFIED field:")->entryNumber;
            break;
        case kChipFields:
            Settings.chipFields = std::atoi(value.c_str());
            break;
        case kShowSelectEvent:
            Settings.showSelects = equalsNoCase(value, "yes");
            break;
        case kShowAdditional:
            Settings.showNames = equalsNoCase(value, "yes");
            break;
        case kNotFoundAdded:
            if (equalsNoCase(value, "yes")) {
                Settings.notFoundAdded = true;
            } else if (equalsNoCase(value, "no")) {
                Settings.notFoundAdded = false;
            } else if (EventResults* event = eventList ? eventList->findByName(value) : nullptr) {
                event->notFoundAdded = 1;
            }
            break;
        case kDefaultFont:
            Settings.defaultFont = cut(value, kFontNameLength);
            break;
        case kLapDifference:
            Settings.lapDifference = std::atoi(value.c_str());
            break;
        case kEditResults: {
            static const char* const kModes[] = {"none", "bibs", "times", "both", "neither"};
            int mode = value.empty() ? 0 : -1;
            for (int m = 0; m < 5 && mode < 0; ++m)
                if (equalsNoCase(value, kModes[m])) mode = m;
            if (mode >= 0) {
                entryRuleSettings().editResultsMode = mode;
                Settings.editResultsMode = mode;
            }
            break;
        }
        case kSmsProvider: {
            static const char* const kProviders[] = {"UpcellText", "TextingForward", "TwiLio", "BULKSMS", "SendinBlue"};
            bool known = std::any_of(std::begin(kProviders), std::end(kProviders), [&](const char* p) { return equalsNoCase(value, p); });
            if (known) {
                Settings.smsProvider = cut(value, kSmsProviderLength);
            } else {
                infoBox("\"%s\" is not a known SMS provider", value.c_str());
                Settings.smsProvider.clear();
            }
            break;
        }
        case kSmsApiKey:
            Settings.smsApiKey = cut(value, kSmsApiKeyLength);
            break;
        case kBibOrChip:
            if (equalsNoCase(value, "bib")) Settings.useAmbBib = true;
            if (equalsNoCase(value, "chip")) Settings.useAmbBib = false;
            break;
        case kSmsFromPhone:
            Settings.smsFromPhone = cut(value, kSmsFromPhoneLength);
            if (Settings.smsFromPhone.size() < 16) digitsOnly(Settings.smsFromPhone);
            break;
        case kTestSite:
            Settings.testSite = true;
            break;
        case kRunSignUpInclude: {
            std::vector<std::string>& list = entryRuleSettings().runSignUpInclusions;
            if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
            break;
        }
        case kNoSmsWarning:
            Settings.noSmsWarning = true;
            break;
        case kRaceTime:
            Settings.raceTime = cut(value, kRaceTimeLength);
            break;
        case kRaceCity:
            Settings.raceCity = cut(value, kRaceCityLength);
            break;
        case kRaceCountry:
            Settings.raceCountry = cut(value, kRaceCountryLength);
            break;
        case kRaceStateProvince:
            Settings.raceStateProvince = cut(value, kRaceStateProvinceLength);
            break;
        case kRaceTimeZone:
            Settings.raceTimeZone = cut(value, kRaceTimeZoneLength);
            break;
        case kRaceCategory:
            Settings.raceCategory = cut(value, kRaceCategoryLength);
            break;
        case kEnterBgColor:
        case kEnterFontColor: {
            const int colour = ruleColourNumber(value);
            (keyword == kEnterBgColor ? Settings.enterBgColor : Settings.enterFontColor) = colour;
            for (FieldDef* f = parse.database.form; f; f = f->next) {
                if (isDataField(f)) continue;
                (keyword == kEnterBgColor ? f->backColour : f->textColour) = colour;
            }
            break;
        }
        case kResultsBgColor:
            Settings.resultsBgColor = ruleColourNumber(value);
            break;
        case kResultsFontColor:
            Settings.resultsFontColor = ruleColourNumber(value);
            break;
        default:
            // UNREGISTERED NUMBER, LOOK UP, SEARCH ENTIRE FIELD, AUTO ADD, MASTER DATABASE and
            // LOOK UP REPLACE are read elsewhere.
            break;
    }
}

bool UpdateRuleBlock::apply(RuleRecord& record) const {
    for (const UpdateRuleRow& row : rows_) {
        bool running = true;
        bool previousOr = false;
        for (const UpdateRuleCondition& step : steps_) {
            FieldDef* compared = record.field(step.comparedField);
            const bool hasValue = step.compareColumn ? true : step.hasCompareConstant;
            if (compared && compared->entryText && step.op != kOpNone && hasValue) {
                std::string compare = step.compareColumn ? row.value(step.compareColumn) : step.compareConstant;
                const size_t length = static_cast<size_t>(std::max(compared->length, 0));
                std::string_view entry(compared->entryText, strnlen(compared->entryText, length));
                bool test = false;
                if (step.op == kOpStartsWith) {
                    rightTrim(compare);
                    test = entry.size() >= compare.size() && strncasecmp(entry.data(), compare.data(), compare.size()) == 0;
                } else if (step.op == kOpContains) {
                    rightTrim(compare);
                    test = containsNoCase(entry, compare);
                } else {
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
                running = previousOr ? (running || test) : (running && test);
            }
            previousOr = step.orConnector;
            FieldDef* target = record.field(step.targetField);
            if (!running || !target || !target->entryText) continue;
            std::string text;
            if (!step.sourceFields.empty()) {
                for (int source : step.sourceFields) {
                    FieldDef* field = record.field(source);
                    if (!field || !field->entryText) continue;
                    std::string value(field->entryText, strnlen(field->entryText, static_cast<size_t>(field->length)));
                    trimLeft(value);
                    rightTrim(value);
                    text += value;
                    text.append(static_cast<size_t>(std::max(step.blanks, 0)), ' ');
                }
            } else if (step.messageColumn || step.hasMessageConstant) {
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

std::unique_ptr<UpdateRuleException> parseRuleBlocks(const LineList* first, RuleParse& parse, EEBlockList& blocks) {
    const LineList* line = first;
    while (line) {
        try {
            auto block = std::make_shared<UpdateRuleBlock>(line, parse);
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
    return installedRules().blocks;
}

RulesInForce rulesInForce() {
    std::lock_guard lock(listMutex);
    return installedRules();
}

void setEEList(std::shared_ptr<const EEBlockList> blocks) {
    if (!blocks) blocks = std::make_shared<EEBlockList>();
    std::shared_ptr<const RuleValues> values = ruleValuesOfSettings();
    std::lock_guard lock(listMutex);
    installedRules() = {std::move(blocks), std::move(values)};
}

void publishRuleValues() {
    std::shared_ptr<const RuleValues> values = ruleValuesOfSettings();
    std::lock_guard lock(listMutex);
    installedRules().values = std::move(values);
}

void flush_eelist() {
    DebugLog("Flush UpdateRules: %d", static_cast<int>(eeList()->size()));
    setEEList(nullptr);
    DebugLog("UpdateRules has been flushed");
}

EntryRuleSettings& entryRuleSettings() {
    static EntryRuleSettings settings;
    return settings;
}

int ruleColourNumber(std::string_view name) {
    static const struct {
        const char* name;
        int code;
    } kColours[] = {{"RED", 4},        {"GREEN", 2},     {"BLUE", 1},      {"YELLOW", 6},     {"MAGENTA", 5},     {"CYAN", 3},
                    {"BLACK", 0},      {"WHITE", 7},     {"LIGHTGRAY", 8}, {"GRAY", 9},       {"TEAL", 10},       {"BROWN", 15},
                    {"ORANGE", 16},    {"DARKBLUE", 11}, {"DARKGREEN", 12}, {"DARKRED", 13},  {"DARKMAGENTA", 14}, {"DARKBROWN", 19}};
    int code = 7;
    for (const auto& colour : kColours) {
        size_t n = std::strlen(colour.name);
        if (name.size() >= n && strncasecmp(name.data(), colour.name, n) == 0) code = colour.code;
    }
    return code;
}
