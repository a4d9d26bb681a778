#pragma once
// FieldInfo: the Field Properties dialog over one data field of a form, without its window.
// In designer mode (the screen designer) everything may change and the designer saves the
// form later. In live mode (the data-entry screen of the open race) the name, length, search
// length and template stay, search areas are built or dropped as their boxes are clicked,
// and OK writes the race's validation file at once. Over a workstation's engine the search
// and unique boxes only set the field's flags and OK writes no file: the keys and the
// validation file are the server's, and the change lasts until the race closes.
//
// `controls` is what the dialog's controls show; the window copies its controls into it
// before each command and back afterwards. Texts are cut to their controls' limits.

#include "core/response_table.h"
#include "racedb/field_def.h"

#include <string>

class RecordEngine;

struct FieldInfoControls {
    std::string name;          // "Field Name"
    std::string length;        // "Field Length"
    std::string searchLength;  // "Search length"
    bool searchField = false;
    bool uniqueField = false;
    bool digitOnly = false;
    bool alphabeticOnly = false;
    bool rightJustified = false;
    bool requiredInput = false;
    bool mustBeNumber = false;
    bool protectedField = false;
    bool databaseSearch = false;
    bool databaseView = false;
    bool dateField = false;
    bool typeAhead = false;
    bool timeField = false;
    std::string maxValue;       // "Maximum value"
    std::string minValue;       // "Minimum value"
    std::string templateText;   // "Template"
    std::string allowedValues;  // "Allowed values", one value a line
    int caseRule = kCaseNone;   // the checked button of "Text format (case)"
    // Live mode: name, length, search length and template are read-only.
    bool layoutReadOnly = false;
};

class FieldInfo : public DialogModel {
public:
    // Control ids of dialog 2.
    static constexpr int IDC_FIELD_NAME = 118, IDC_FIELD_LENGTH = 102, IDC_SEARCH_LENGTH = 106, IDC_SEARCH_FIELD = 105,
                         IDC_UNIQUE_FIELD = 111, IDC_DIGIT_ONLY = 112, IDC_ALPHABETIC_ONLY = 114,
                         IDC_RIGHT_JUSTIFIED = 116, IDC_REQUIRED = 123, IDC_NUMBER = 124, IDC_PROTECTED = 103,
                         IDC_DATABASE_SEARCH = 109, IDC_DATABASE_VIEW = 110, IDC_DATE_FIELD = 115,
                         IDC_TYPE_AHEAD = 13976, IDC_TIME_FIELD = 1022, IDC_MAXIMUM = 125, IDC_MINIMUM = 126,
                         IDC_TEMPLATE = 108, IDC_ALLOWED_VALUES = 128, IDC_CASE_NONE = 120, IDC_CASE_UPPER = 121,
                         IDC_CASE_LOWER = 129, IDC_CASE_PROPER = 130;
    // Longest texts of the edits.
    static constexpr size_t kNameLimit = 31, kNumberLimit = 7, kTemplateLimit = 31, kAllowedValueLimit = 254;

    // database: the open race's database, for live mode's search areas (may be null).
    FieldInfo(FieldDef& field, bool designMode, RecordEngine* database = nullptr);

    FieldInfoControls controls;

    // Fills the controls from the field.
    void SetupWindow();

    void CmOk();
    void CmDigitOnly();
    void CmAlphabeticOnly();
    void CmUniqueField();
    void CmSearchField();
    void CmTypeAhead();

    static const Table& table();
    const Table& responseTable() const override { return table(); }

    FieldDef& field() { return field_; }
    bool designMode() const { return designMode_; }

private:
    void showState();
    // Live mode over the race's own keys (not a workstation's).
    bool localKeys() const;

    FieldDef& field_;
    bool designMode_;
    RecordEngine* database_;
    uint8_t kindBits_ = 0;  // right justified, search, unique
    uint8_t typeCode_ = 0;  // the character type
};

// A number as the dialogs read one: leading blanks, an optional sign, then digits up to the
// first other character; 0 without digits.
int readDialogNumber(const std::string& text);
