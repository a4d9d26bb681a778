/*
 * Runs the dialog that shows and changes the properties of one form field. SetupWindow splits the
 * field's kind into a character type and a set of bits and fills the controls; the check-box
 * commands change those two parts, and CmOk joins them again and stores the controls in the field.
 * So SetupWindow has to run before the rest. In design mode the name, length and template can
 * change as well. Outside it, ticking or clearing the search box adds or removes the key of a
 * local database at once, without waiting for OK.
 */
#include "racedb/field_properties.h"

#include "core/message_boxes.h"
#include "racedb/record_engine.h"
#include "racedb/record_keys.h"
#include "racedb/validation_file.h"

#include <climits>
#include <cstdlib>

namespace {

std::string cut(const std::string& text, size_t limit) { return text.substr(0, limit); }

std::string trimmedRight(std::string text) {
    size_t end = text.find_last_not_of(' ');
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

FieldDef* formHead(FieldDef* e) {
    while (e && e->prev) e = e->prev;
    return e;
}

}  // namespace

// Reads blanks, one sign and then digits, and ignores what follows: " -12ab" gives -12, while
// "abc" and an empty text give 0.
int readDialogNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Cutting at every digit keeps the sum small enough for a long long however many digits
        // follow. A number that is too large ends as 2147483647, or as -2147483647 with a minus.
        if (value > INT_MAX) value = INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

FieldInfo::FieldInfo(FieldDef& field, bool designMode, RecordEngine* database)
    : field_(field), designMode_(designMode), database_(database) {}

const CommandTarget::Table& FieldInfo::table() {
    static const Table t{
        {on(kOk, &FieldInfo::CmOk), on(IDC_DIGIT_ONLY, &FieldInfo::CmDigitOnly),
         on(IDC_ALPHABETIC_ONLY, &FieldInfo::CmAlphabeticOnly), on(IDC_UNIQUE_FIELD, &FieldInfo::CmUniqueField),
         on(IDC_SEARCH_FIELD, &FieldInfo::CmSearchField), on(IDC_TYPE_AHEAD, &FieldInfo::CmTypeAhead)},
        &DialogModel::dialogTable()};
    return t;
}

void FieldInfo::SetupWindow() {
    // A kind of 0x35, for example, splits into type 5 and the bits 0x30, search and unique.
    typeCode_ = field_.kind & kKindTypeMask;
    kindBits_ = field_.kind & (kKindRightJustified | kKindSearch | kKindUnique);
    controls.length = std::to_string(field_.length);
    // A field without a name takes the text of the entry before it, unless that is the header,
    // whose text names no field. The name is stored in the field right away, even if the dialog is
    // then cancelled.
    if (!field_.name && field_.prev && field_.prev->text && !(field_.prev->kind & kKindHeader))
        field_.setOwnName(field_.prev->text);
    controls.name = cut(field_.name ? field_.name : "?", kNameLimit);
    showState();
    controls.layoutReadOnly = !designMode_;
    // A field marked for database search counts as a search field even when its kind lacks the
    // bit, so the box is set again after showState.
    if (field_.flags & kFlagDatabaseSearch) kindBits_ |= kKindSearch;
    controls.searchField = kindBits_ & kKindSearch;
    if (kindBits_ & kKindSearch) {
        int searchLength = field_.searchLength;
        // Zero or a length beyond the field means the whole field: with a field of 10, both 0 and
        // 12 show as 10.
        if (searchLength == 0 || searchLength > field_.length) searchLength = field_.length;
        controls.searchLength = std::to_string(searchLength);
    } else {
        controls.searchLength.clear();
    }
    controls.mustBeNumber = field_.flags & kFlagNumber;
    controls.requiredInput = field_.flags & kFlagRequired;
    controls.databaseSearch = field_.flags & kFlagDatabaseSearch;
    controls.databaseView = field_.flags & kFlagDatabaseView;
    controls.maxValue = (field_.flags & kFlagMax) ? std::to_string(field_.maxValue) : "";
    controls.minValue = (field_.flags & kFlagMin) ? std::to_string(field_.minValue) : "";
    controls.allowedValues.clear();
    for (const std::string& v : field_.allowedValues) controls.allowedValues += v + "\r\n";
    // An upper-case type without a case rule gets the matching rule so that the dialog shows it.
    // This too changes the field before OK.
    if ((typeCode_ == kTypeLettersUpper || typeCode_ == kTypeUpper) && field_.caseRule == kCaseNone)
        field_.caseRule = kCaseUpper;
    controls.caseRule = field_.caseRule;
    controls.templateText = cut(field_.templateText, kTemplateLimit);
}

void FieldInfo::showState() {
    // Both letter types tick the same box; the difference in case is kept in typeCode_ alone.
    controls.alphabeticOnly = typeCode_ == kTypeLetters || typeCode_ == kTypeLettersUpper;
    controls.digitOnly = typeCode_ == kTypeDigits;
    controls.rightJustified = kindBits_ & kKindRightJustified;
    controls.searchField = kindBits_ & kKindSearch;
    controls.uniqueField = kindBits_ & kKindUnique;
    controls.protectedField = field_.flags & kFlagProtected;
    controls.databaseSearch = field_.flags & kFlagDatabaseSearch;
    controls.databaseView = field_.flags & kFlagDatabaseView;
    controls.dateField = field_.isDate;
    controls.timeField = field_.isTime;
    controls.typeAhead = field_.typeAhead;
}

void FieldInfo::CmDigitOnly() {
    typeCode_ = controls.digitOnly ? kTypeDigits : kTypeAny;
    showState();
}

// Ticking and clearing keep the upper-case side of the type: kTypeUpper and kTypeLettersUpper
// change into each other, as do kTypeAny and kTypeLetters. A digit field becomes kTypeLetters, and
// clearing the box then gives kTypeAny, not digits.
void FieldInfo::CmAlphabeticOnly() {
    if (controls.alphabeticOnly) {
        if (typeCode_ == kTypeDigits || typeCode_ == kTypeAny) typeCode_ = kTypeLetters;
        else if (typeCode_ == kTypeUpper) typeCode_ = kTypeLettersUpper;
    } else {
        if (typeCode_ == kTypeLettersUpper) typeCode_ = kTypeUpper;
        else if (typeCode_ == kTypeLetters) typeCode_ = kTypeAny;
    }
    showState();
}

// Keys are changed here only with a database that is not a workstation; otherwise the commands
// just change the bits.
bool FieldInfo::localKeys() const { return database_ && !database_->isWorkstation(); }

void FieldInfo::CmUniqueField() {
    if (controls.uniqueField) {
        // A unique field has to be a search field, so a missing key is added first. Clearing the
        // unique box later leaves the search key in place.
        if (!(kindBits_ & kKindSearch)) {
            if (!designMode_ && localKeys()) add_search_field(&field_, *database_);
            kindBits_ |= kKindSearch;
        }
        kindBits_ |= kKindUnique;
    } else {
        kindBits_ &= ~kKindUnique;
    }
    showState();
}

void FieldInfo::CmSearchField() {
    if (designMode_) {
        kindBits_ = controls.searchField ? (kindBits_ | kKindSearch) : (kindBits_ & ~kKindSearch);
    } else if (controls.searchField) {
        if (localKeys()) add_search_field(&field_, *database_);
        kindBits_ |= kKindSearch;
    } else {
        if (localKeys()) remove_search_field(&field_, *database_);
        // Unique cannot stand without search, so both bits go together. In design mode CmOk does
        // this instead.
        kindBits_ &= ~(kKindSearch | kKindUnique);
    }
    // Starts from the length typed in the dialog, which may not be stored in the field yet.
    if (kindBits_ & kKindSearch) controls.searchLength = std::to_string(readDialogNumber(controls.length));
}

void FieldInfo::CmTypeAhead() {
    if (designMode_ && controls.typeAhead) {
        // In design mode type-ahead brings the search bit with it.
        kindBits_ |= kKindSearch;
        controls.searchField = true;
    }
    if (kindBits_ & kKindSearch) controls.searchLength = std::to_string(readDialogNumber(controls.length));
}

// Stores the controls in the field, then the validation where it is kept locally, and closes the
// dialog last. A refused search length returns early and leaves the dialog open.
void FieldInfo::CmOk() {
    if (designMode_) {
        kindBits_ = controls.searchField ? (kindBits_ | kKindSearch) : (kindBits_ & ~kKindSearch);
        const std::string name = trimmedRight(cut(controls.name, kNameLimit));
        if (!field_.name || name != field_.name) {
            FieldDef* before = field_.prev;
            // Lookups go by the label's text, so the label is renamed together with the field. Its
            // layout rectangle belonged to the old text and is dropped.
            if (before && before->kind == kKindLabel) {
                before->setText(name);
                before->length = static_cast<int>(name.size());
                before->layoutRect.reset();
            }
            // Needed even after the label was renamed, since the field's name may have pointed at
            // the label's old text.
            field_.setOwnName(name);
        }
        field_.kind = kindBits_ | typeCode_;
        const int length = readDialogNumber(cut(controls.length, kNumberLimit));
        // A length outside 1 to 79 is ignored and the old one stays: 0 or 80 changes nothing.
        if (length >= 1 && length <= 79) field_.length = length;
        if (kindBits_ & kKindSearch) {
            int searchLength = readDialogNumber(cut(controls.searchLength, kNumberLimit));
            if (searchLength == 0 || searchLength > field_.length) searchLength = field_.length;
            field_.searchLength = searchLength;
            // Asked only for a shorter search length, after zero and oversized values have become
            // the full length. Any answer but Y puts the full length back.
            if (searchLength < field_.length && yesNoBox("Search length is less than field length.\nOkay?") != 'Y') {
                field_.searchLength = field_.length;
                controls.searchLength = std::to_string(field_.length);
                return;
            }
        }
        field_.templateText = cut(controls.templateText, kTemplateLimit);
    }
    field_.allowedValues.clear();
    size_t start = 0;
    const std::string& text = controls.allowedValues;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // One value a line, with the CR cut off: "10K", CR LF, "5K" gives two values. The first
        // empty or overlong line ends the list, and lines after it are not read.
        if (line.empty() || line.size() > kAllowedValueLimit) break;
        field_.allowedValues.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (!controls.minValue.empty()) {
        field_.minValue = readDialogNumber(cut(controls.minValue, kNumberLimit));
        field_.flags |= kFlagMin;
    } else {
        // The flag alone says whether the limit counts; the old number may stay in minValue.
        field_.flags &= ~kFlagMin;
    }
    if (!controls.maxValue.empty()) {
        field_.maxValue = readDialogNumber(cut(controls.maxValue, kNumberLimit));
        field_.flags |= kFlagMax;
    } else {
        field_.flags &= ~kFlagMax;
    }
    // The unique box counts only while the search bit is set.
    kindBits_ =
        (controls.uniqueField && (kindBits_ & kKindSearch)) ? (kindBits_ | kKindUnique) : (kindBits_ & ~kKindUnique);
    auto setFlag = [this](uint32_t bit, bool on) { field_.flags = on ? (field_.flags | bit) : (field_.flags & ~bit); };
    setFlag(kFlagRequired, controls.requiredInput);
    setFlag(kFlagNumber, controls.mustBeNumber);
    kindBits_ = controls.rightJustified ? (kindBits_ | kKindRightJustified) : (kindBits_ & ~kKindRightJustified);
    // Digits win when both boxes are ticked; with neither, the type left by the commands stands.
    if (controls.digitOnly) typeCode_ = kTypeDigits;
    else if (controls.alphabeticOnly) typeCode_ = kTypeLetters;
    setFlag(kFlagProtected, controls.protectedField);
    setFlag(kFlagDatabaseSearch, controls.databaseSearch);
    setFlag(kFlagDatabaseView, controls.databaseView);
    field_.isDate = controls.dateField;
    field_.isTime = controls.timeField;
    field_.typeAhead = controls.typeAhead;
    field_.caseRule =
        (controls.caseRule >= kCaseNone && controls.caseRule <= kCaseProper) ? controls.caseRule : kCaseNone;
    // Joined again because the unique, justification and type settings were worked out after the
    // design-mode part: the bits 0x10 and type 5 give 0x15.
    field_.kind = kindBits_ | typeCode_;
    // A workstation does not write the validation, and design mode leaves it out too. Without a
    // database the whole form is written, so its first entry is looked up from this field.
    if (!designMode_ && (!database_ || !database_->isWorkstation())) {
        if (database_) database_->writeValidation();
        else writeValidation(formHead(&field_));
    }
    end(kOk);
}
