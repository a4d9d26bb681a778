#pragma once
// One entry of a race's form (the screen layout of its database): a label, a data field or
// the header. A form is a doubly linked list of entries in file order whose first entry is
// the header. Lookups and cursor moves over a form live here too.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SearchArea;
class REdit;  // screen controls; built and used by the window side only
class RStatic;

// Kinds of form entries.
inline constexpr uint8_t kKindLabel = 0;
inline constexpr uint8_t kKindTypeMask = 0x07;  // character type of a data field
inline constexpr uint8_t kKindRightJustified = 0x08;
inline constexpr uint8_t kKindSearch = 0x10;
inline constexpr uint8_t kKindUnique = 0x20;
inline constexpr uint8_t kKindTemplate = 0x40;
inline constexpr uint8_t kKindHeader = 0x80;

// Character types of a data field (kind & kKindTypeMask).
inline constexpr int kTypeDigits = 1;
inline constexpr int kTypeLettersUpper = 2;
inline constexpr int kTypeUpper = 3;
inline constexpr int kTypeLetters = 4;
inline constexpr int kTypeAny = 5;

// Validation flags.
inline constexpr uint32_t kFlagMax = 0x01;
inline constexpr uint32_t kFlagMin = 0x02;
inline constexpr uint32_t kFlagRequired = 0x04;
inline constexpr uint32_t kFlagNumber = 0x08;
inline constexpr uint32_t kFlagDataField = 0x10;
inline constexpr uint32_t kFlagProtected = 0x20;
inline constexpr uint32_t kFlagDatabaseSearch = 0x40;
inline constexpr uint32_t kFlagDatabaseView = 0x80;

// Case rules.
inline constexpr int kCaseNone = 0;
inline constexpr int kCaseUpper = 1;
inline constexpr int kCaseLower = 2;
inline constexpr int kCaseProper = 3;

inline constexpr int kDefaultScreenRows = 24;
inline constexpr int kDefaultScreenColumns = 80;

struct LayoutRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct FieldDef {
    FieldDef* next = nullptr;
    FieldDef* prev = nullptr;
    uint8_t kind = 0;
    uint8_t attribute = 0;
    int position = 0;  // row x columns + col + 1
    int offset = 0;    // byte offset of a data field in a record
    SearchArea* searchArea = nullptr;
    int row = 0, col = 0;  // the header: screen rows and columns
    int entryNumber = 0;
    int textColour = 6, backColour = 1;
    // The text of the label right before this entry, else null (points at that label's text,
    // or at nameStore for a name of the entry's own).
    const char* name = nullptr;
    uint32_t flags = 0;
    uint8_t isDate = 0, typeAhead = 0, isTime = 0;
    uint8_t trackModified = 0;
    int maxValue = 0, minValue = 0;
    int caseRule = kCaseNone;
    int searchLength = 0;
    int length = 0;
    // A label's or the header's text (owned by textStore), or for a data field of a set-up
    // database its value in the read buffer.
    char* text = nullptr;
    // A data field's value in the entry buffer.
    char* entryText = nullptr;
    // The display template: `length` characters, blanks where the user types; empty for none.
    std::string templateText;
    REdit* editControl = nullptr;
    RStatic* labelControl = nullptr;
    std::optional<LayoutRect> layoutRect;
    // Allowed values in order; empty when any value is allowed.
    std::vector<std::string> allowedValues;
    // Storage of text for labels and the header; copies of a form share the original's.
    std::string textStore;
    // A name of the entry's own (the screen designer's fields own theirs).
    std::string nameStore;

    bool hasTemplate() const { return !templateText.empty(); }
    int characterType() const { return kind & kKindTypeMask; }
    bool rightJustified() const { return (kind & kKindRightJustified) != 0; }
    bool isSearchField() const { return (kind & kKindSearch) != 0; }
    bool isProtected() const { return (flags & kFlagProtected) != 0; }
    // Sets a label's text (kept in textStore).
    void setText(std::string value);
    // Gives the entry a name of its own (kept in nameStore).
    void setOwnName(std::string value);
};

// True for a non-null entry whose kind is 1 to 63.
bool isDataField(const FieldDef* entry);

// Sum of the data-field lengths + 2 (the CR LF ending each record).
int recordLength(const FieldDef* form);

// Finds the LABEL named `name` (trailing blanks of the name ignored, case ignored) whose
// next entry is a data field; the field is its `next`. number gets the label's entryNumber,
// or -1 when nothing is found. An empty name finds nothing.
FieldDef* findFieldInList(FieldDef* form, std::string_view name, int* number = nullptr);
// The same; number is set to 0 first and left so when nothing is found.
FieldDef* findFieldByLabel(FieldDef* form, std::string_view name, int* number = nullptr);
// The data field whose entryNumber is n; null at the first entry numbered n or more that is
// not it.
FieldDef* findFieldByNumber(FieldDef* form, int n);

// Number of data fields of the form.
int countDataFields(const FieldDef* form);

// The next data field after the entry that takes input (protected fields skipped unless
// asked for), wrapping to the first such field; null when there is none. The found field
// takes the keyboard focus (see fieldFocus).
FieldDef* nextField(FieldDef* entry, bool includeProtected);
// The previous one, always skipping protected fields, wrapping to the last such field.
FieldDef* prevField(FieldDef* entry);

// Links the entry at the end of the list that head and tail describe.
void linkAtEnd(FieldDef*& head, FieldDef*& tail, FieldDef* entry);

// A copy of every entry, relinked, with entryText cleared; texts stay shared with the
// original, which must outlive the copy.
FieldDef* copyFieldList(const FieldDef* form);
// Frees every entry of the list.
void freeFieldDefs(FieldDef* form);
// Frees one entry's own texts, controls and layout rectangle (not the entry itself).
void freeFieldDefParts(FieldDef* entry);

struct FormDeleter {
    void operator()(FieldDef* form) const { freeFieldDefs(form); }
};
using FormPtr = std::unique_ptr<FieldDef, FormDeleter>;

