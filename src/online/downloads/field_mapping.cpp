/*
 * Turns online names into database fields and writes downloaded text into a fixed-width record
 * image. FieldMapping::store asks find for the field, formats the text with formatFieldValue and
 * overwrites that field's slice of the image. find answers from settled_ where it can; otherwise
 * lookUp tries a form field of the same name, then the dictionary, then the question callback.
 * Decisions go into dictionary_ and are counted in changes_, so keepDecisions can tell whether a
 * new snapshot is due. saveKept writes that snapshot, while save writes the live dictionary, so
 * the two can differ in the decisions made after the last keepDecisions.
 */
#include "online/downloads/field_mapping.h"

#include "core/dates.h"
#include "core/debug_log.h"
#include "core/fixed_text.h"
#include "core/message_boxes.h"
#include "core/proper_case.h"
#include "racedb/field_def.h"
#include "racedb/race_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

std::string lowerText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The services whose dates come as year-month-day, and ZapEvent's month/day/year.
bool yearFirstDates(int regSystem) {
    switch (regSystem) {
    case 2:
    case 6:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 15:
    case 18: return true;
    default: return false;
    }
}

// Cuts or pads with blanks to exactly `length` characters, and a negative length counts as 0. With
// length 5, "Ann" gains two blanks and "Annabel" becomes "Annab".
std::string fitted(std::string_view text, int length) {
    std::string out(text.substr(0, static_cast<size_t>(std::max(length, 0))));
    out.resize(static_cast<size_t>(std::max(length, 0)), ' ');
    return out;
}

}  // namespace

const char* fieldMappingFileName(int regSystem) {
    switch (regSystem) {
    case 2: return "ActiveWorks_fields_mapping.ini";
    case 5: return "Eventbrite_fields_mapping.ini";
    case 6: return "RaceEntry_fields_mapping.ini";
    case 7: return "RaceIt_fields_mapping.ini";
    case 8: return "RTRT_fields_mapping.ini";
    case 9:
    case 10: return "RunSignUp_fields_mapping.ini";
    case 11: return "SignMeUp_fields_mappping.ini";
    case 12: return "TheDriven_fields_mapping.ini";
    case 13: return "Xact_fields_mapping.ini";
    case 14: return "ZapEvent_fields_mapping.ini";
    case 15: return "Pellmark_fields_mapping.ini";
    case 16: return "imATHLETE_fields_mapping.ini";
    case 18: return "MyLaps_fields_mapping.ini";
    case 20: return "GetMeRegistered_fields_mapping.ini";
    case 21: return "ESEO_fields_mapping.ini";
    default: return "";
    }
}

// These codes are numbered differently from those of fieldMappingFileName: 9 is the RTRT file here
// but the RunSignUp file there, and 20 also names different files. The two code sets must not be
// exchanged.
std::string onlineSystemMappingPath(int onlineSystem) {
    const char* file = "RunSignUp_fields_mapping.ini";
    switch (onlineSystem) {
    case 4: file = "CTLive_fields_mapping.ini"; break;
    case 9: file = "RTRT_fields_mapping.ini"; break;
    case 19: file = "MyLaps_fields_mapping.ini"; break;
    case 20: file = "Lightbox_fields_mapping.ini"; break;
    default: break;
    }
    return raceFiles().pathForWriting(file);
}

std::string formatFieldValue(const FieldDef& field, std::string_view text, int regSystem) {
    std::string out;
    if (field.isDate) {
        // a, b and c are year, month and day, whatever order the text has them in. For code 14,
        // "7/4/2024" scans into b=7, c=4, a=2024. A service with neither date form leaves `read`
        // at 0, and its text is stored as it came.
        int a = 0, b = 0, c = 0;
        const std::string value(text);
        int read = 0;
        if (yearFirstDates(regSystem)) read = std::sscanf(value.c_str(), "%d-%d-%d", &a, &b, &c);
        else if (regSystem == 14) {
            read = std::sscanf(value.c_str(), "%d/%d/%d", &b, &c, &a);
        }
        // Three numbers are enough: sscanf ignores what follows them, so a time after the date is
        // dropped. With fewer, the raw text is kept, cut or padded to the field.
        if (read == 3) {
            std::string date;
            formatDate(date, a, b, c);
            out = fitted(date, field.length);
        } else if (!text.empty()) {
            out = fitted(text, field.length);
        }
    } else if (!text.empty()) {
        if (field.rightJustified()) {
            // The end of the value is what survives here: "12345" in a field of length 3 becomes
            // "345", where the left-justified branch would keep "123".
            std::string value(text);
            if (value.size() > static_cast<size_t>(field.length))
                value = value.substr(value.size() - static_cast<size_t>(field.length));
            rightJustify(value, static_cast<size_t>(field.length));
            out = value;
        } else {
            out = fitted(text, field.length);
        }
    }
    if (out.empty()) return out;
    // The character type is tested first, so an upper-case type overrides whatever case rule the
    // field has. This runs after the fitting and therefore also covers date text.
    const int type = field.characterType();
    if (type == kTypeLettersUpper || type == kTypeUpper) {
        for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    } else if (field.caseRule == kCaseLower) {
        for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    } else if (field.caseRule == kCaseProper) {
        proper_case(out);
    }
    return out;
}

FieldMapping::FieldMapping(FieldDef* form, const std::string& path, int regSystem, FieldQuestion ask)
    : form_(form), dictionary_(path), regSystem_(regSystem), ask_(std::move(ask)) {}

FieldDef* FieldMapping::find(const std::string& name, const std::string& required) {
    // Names differing in case share one settled answer. A settled null must raise the status
    // again, because lookUp, which otherwise does so, is skipped.
    const std::string key = lowerText(name);
    if (auto it = settled_.find(key); it != settled_.end()) {
        if (!it->second && status_ != MappingStatus::IgnoreAll) status_ = MappingStatus::NotImported;
        return it->second;
    }
    bool settled = false;
    FieldDef* field = lookUp(name, required, settled);
    // Unsettled results stay out of the cache: a cancelled question, a refused Ignore, a choice
    // that is no data field, or an entry just dropped. The next call for that name goes through
    // lookUp again.
    if (settled) settled_[key] = field;
    return field;
}

FieldDef* FieldMapping::lookUp(const std::string& name, const std::string& required, bool& settled) {
    // The search hits a label's place in the list, and the field that takes data is the one right
    // after it. A label without a data field behind it counts as not found.
    auto dataField = [this](const std::string& label) -> FieldDef* {
        FieldDef* hit = form_ ? findFieldInList(form_, label) : nullptr;
        return hit && isDataField(hit->next) ? hit->next : nullptr;
    };
    // A field of the same name (blanks around it aside) always wins over the mapping.
    const size_t first = name.find_first_not_of(' ');
    const std::string trimmed =
        first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(' ') - first + 1);
    if (FieldDef* direct = form_ ? findFieldInList(form_, trimmed) : nullptr; direct && isDataField(direct->next)) {
        // The entries are scanned just to see whether one already names a usable field; if none
        // does, an entry with the label's text is added. The direct match is returned either way,
        // even when an entry points to another field.
        bool named = false;
        int index = 0;
        while (index != -1 && !named) {
            const std::optional<std::string> value = dictionary_.getNext(name, index);
            if (value && dataField(*value)) named = true;
        }
        if (!named) addEntry(name, direct->text ? direct->text : name.c_str());
        settled = true;
        return direct->next;
    }
    // The first entry found decides, since each path through the body leaves the loop.
    int index = 0;
    while (index != -1) {
        const std::optional<std::string> value = dictionary_.getNext(name, index);
        if (!value) break;
        if (value->empty()) {
            if (status_ != MappingStatus::IgnoreAll) status_ = MappingStatus::NotImported;
            settled = true;
            return nullptr;
        }
        if (FieldDef* field = dataField(*value)) {
            settled = true;
            return field;
        }
        // The layout lost that field: drop the entry; the next occurrence asks again.
        removeEntry(name);
        DebugLog("FieldMapping::find: %s named a field the form no longer has", name.c_str());
        return nullptr;
    }
    // Ignore all affects just the names that reach this point; names matching a field or a usable
    // entry were returned above and are still imported. The empty entry also spares the question
    // in later runs once the file is saved.
    if (status_ == MappingStatus::IgnoreAll) {
        addEntry(name, "");
        settled = true;
        return nullptr;
    }
    // Without a callback an unmapped name counts as cancelled.
    const ImportFieldChoice choice = ask_ ? ask_(name) : ImportFieldChoice{ImportFieldChoice::Kind::Cancel, nullptr};
    switch (choice.kind) {
    case ImportFieldChoice::Kind::Field:
        if (isDataField(choice.field)) {
            addEntry(name, choice.field->name ? choice.field->name : "");
            settled = true;
            return choice.field;
        }
        return nullptr;
    case ImportFieldChoice::Kind::Cancel: status_ = MappingStatus::Cancelled; return nullptr;
    case ImportFieldChoice::Kind::Ignore:
        // The refusal leaves status, dictionary and cache untouched, which is what makes the name
        // come up again.
        if (!required.empty() && lowerText(name) == lowerText(required)) {
            infoBox("You MUST have a field called \"%s\"\nor a field mapped to the %s.\nIt MUST be a search field.\n",
                    required.c_str(), required.c_str());
            return nullptr;
        }
        addEntry(name, "");
        status_ = MappingStatus::NotImported;
        settled = true;
        return nullptr;
    case ImportFieldChoice::Kind::IgnoreAll:
        addEntry(name, "");
        status_ = MappingStatus::IgnoreAll;
        settled = true;
        return nullptr;
    }
    return nullptr;
}

void FieldMapping::store(const std::string& name, std::string_view value, std::string& image) {
    if (name.empty()) return;
    // registration_id is the name passed as required for each stored value, so the user cannot
    // answer its question with a plain Ignore.
    FieldDef* field = find(name, "registration_id");
    if (!field) return;
    std::string text(value);
    // Pellmark sends the sex as a digit.
    if (regSystem_ == 15 && name == "gender" && !text.empty()) {
        static const char* const codes = "0U1M2F8C9N";
        // Walks the table in pairs of sent character and stored letter, so "1" becomes "M". Just
        // the first character is replaced, and one not in the table stays as it is.
        for (const char* c = codes; *c; c += 2)
            if (text[0] == c[0]) {
                text[0] = c[1];
                break;
            }
    }
    const std::string formatted = formatFieldValue(*field, text, regSystem_);
    if (formatted.empty()) return;
    // The image must reach at least two bytes past the field, or nothing is written: offset 10
    // with length 5 needs 17 bytes. Fitting the text again keeps the replacement exactly as long
    // as the slice, so later offsets do not shift.
    const size_t offset = static_cast<size_t>(std::max(field->offset, 0));
    const size_t length = static_cast<size_t>(std::max(field->length, 0));
    if (offset + length + 2 > image.size()) return;
    image.replace(offset, length, fitted(formatted, field->length));
}

void FieldMapping::addEntry(const std::string& name, const std::string& label) {
    dictionary_.add(name, label);
    ++changes_;
}

void FieldMapping::removeEntry(const std::string& name) {
    // Removing a name the dictionary does not hold is no change and must not trigger a new
    // snapshot.
    if (dictionary_.remove(name)) ++changes_;
}

void FieldMapping::keepDecisions() {
    // Copies the whole dictionary, but just when an entry was added or removed since the last
    // copy.
    if (changes_ == keptChanges_) return;
    kept_ = dictionary_;
    keptChanges_ = changes_;
}

bool FieldMapping::saveKept() {
    // Nothing was ever kept, so there is nothing to write and that is a success.
    if (!kept_) return true;
    if (kept_->save()) {
        DebugLog("FieldMapping::saveKept: %s could not be written", fieldMappingFileName(regSystem_));
        return false;
    }
    return true;
}

KeptMappingSave::~KeptMappingSave() {
    // The mapping is held by reference and used here, so it must outlive this object: declare the
    // mapping first. A destructor has no result to return, hence the log line.
    if (!mapping_.saveKept()) DebugLog("%s: the field mapping could not be kept", caller_);
}

bool FieldMapping::save() {
    if (dictionary_.save()) {
        DebugLog("FieldMapping::save: %s could not be written", fieldMappingFileName(regSystem_));
        return false;
    }
    return true;
}
