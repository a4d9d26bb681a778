/*
 * Walks, searches and copies the linked entries that make up a form. A name lookup relies on a
 * label standing directly before its data field, and a number lookup on entry numbers that rise
 * along the list. The cursor moves go round the list and hand the field they find to the race
 * windows for the focus. Entries refer to their texts by raw pointers into string stores, which
 * ties a copied form to its original.
 */
#include "racedb/field_def.h"
#include "racedb/race_windows.h"

#include <cstring>
#include <strings.h>

// The pointer has to be taken again after each assignment, since the string's buffer may have
// changed. A field whose name points at the old text is not updated here; the caller has to see to
// it.
void FieldDef::setText(std::string value) {
    textStore = std::move(value);
    text = textStore.data();
}

void FieldDef::setOwnName(std::string value) {
    nameStore = std::move(value);
    name = nameStore.c_str();
}

bool isDataField(const FieldDef* entry) { return entry && entry->kind >= 1 && entry->kind <= 63; }

int recordLength(const FieldDef* form) {
    int total = 2;
    for (; form; form = form->next)
        if (isDataField(form)) total += form->length;
    return total;
}

namespace {

std::string_view trimmedRight(std::string_view text) {
    size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// A string_view need not end in a zero byte, so the lengths are compared first and the comparison
// is held to that length.
bool equalNoCase(const char* text, std::string_view name) {
    if (!text) return false;
    size_t len = std::strlen(text);
    return len == name.size() && strncasecmp(text, name.data(), len) == 0;
}

bool takesInput(const FieldDef* entry, bool includeProtected) {
    return isDataField(entry) && (includeProtected || !entry->isProtected());
}

FieldDef* focusOn(FieldDef* field) {
    // A field without a control is still returned, so the moves also work on a form that is not on
    // screen.
    if (field && field->editControl) raceWindows().focusField(*field);
    return field;
}

}  // namespace

FieldDef* findFieldInList(FieldDef* form, std::string_view name, int* number) {
    if (number) *number = -1;
    name = trimmedRight(name);
    // A name of blanks alone is empty after trimming and finds nothing.
    if (name.empty()) return nullptr;
    for (FieldDef* e = form; e; e = e->next) {
        // Labels not followed by a data field are plain screen text and are passed over. A label
        // at the end is covered too, as isDataField accepts null.
        if (e->kind == kKindLabel && isDataField(e->next) && equalNoCase(e->text, name)) {
            if (number) *number = e->entryNumber;
            return e;
        }
    }
    return nullptr;
}

FieldDef* findFieldByLabel(FieldDef* form, std::string_view name, int* number) {
    if (number) *number = 0;
    int found = 0;
    FieldDef* label = findFieldInList(form, name, &found);
    if (label && number) *number = found;
    return label;
}

FieldDef* findFieldByNumber(FieldDef* form, int n) {
    for (FieldDef* e = form; e; e = e->next) {
        if (e->entryNumber == n) return isDataField(e) ? e : nullptr;
        // Works only while the numbers rise: looking for 5 in 1, 3, 6 stops at 6.
        if (e->entryNumber > n) return nullptr;
    }
    return nullptr;
}

int countDataFields(const FieldDef* form) {
    int count = 0;
    for (; form; form = form->next)
        if (isDataField(form)) ++count;
    return count;
}

FieldDef* nextField(FieldDef* entry, bool includeProtected) {
    if (!entry) return nullptr;
    for (FieldDef* e = entry->next; e; e = e->next)
        if (takesInput(e, includeProtected)) return focusOn(e);
    FieldDef* first = entry;
    while (first->prev) first = first->prev;
    // The second pass runs from the first entry up to and including the starting one, so a form
    // with a single input field returns that field.
    for (FieldDef* e = first; e && e != entry->next; e = e->next)
        if (takesInput(e, includeProtected)) return focusOn(e);
    return nullptr;
}

FieldDef* prevField(FieldDef* entry) {
    if (!entry) return nullptr;
    for (FieldDef* e = entry->prev; e; e = e->prev)
        if (takesInput(e, false)) return focusOn(e);
    FieldDef* last = entry;
    while (last->next) last = last->next;
    // The mirror of nextField: from the last entry back to and including the starting one.
    for (FieldDef* e = last; e && e != entry->prev; e = e->prev)
        if (takesInput(e, false)) return focusOn(e);
    return nullptr;
}

void linkAtEnd(FieldDef*& head, FieldDef*& tail, FieldDef* entry) {
    entry->prev = tail;
    entry->next = nullptr;
    if (tail) tail->next = entry;
    else head = entry;
    tail = entry;
}

FieldDef* copyFieldList(const FieldDef* form) {
    FieldDef* head = nullptr;
    FieldDef* tail = nullptr;
    for (const FieldDef* e = form; e; e = e->next) {
        // Members are copied one by one, so a new member of FieldDef has to be added here. The
        // copy's own stores stay empty, and its text and name keep pointing into the original.
        auto* copy = new FieldDef;
        copy->kind = e->kind;
        copy->attribute = e->attribute;
        copy->position = e->position;
        copy->offset = e->offset;
        copy->searchArea = e->searchArea;
        copy->row = e->row;
        copy->col = e->col;
        copy->entryNumber = e->entryNumber;
        copy->textColour = e->textColour;
        copy->backColour = e->backColour;
        copy->name = e->name;
        copy->flags = e->flags;
        copy->isDate = e->isDate;
        copy->typeAhead = e->typeAhead;
        copy->isTime = e->isTime;
        copy->trackModified = e->trackModified;
        copy->maxValue = e->maxValue;
        copy->minValue = e->minValue;
        copy->caseRule = e->caseRule;
        copy->searchLength = e->searchLength;
        copy->length = e->length;
        copy->text = e->text;
        copy->templateText = e->templateText;
        copy->editControl = e->editControl;
        copy->labelControl = e->labelControl;
        copy->layoutRect = e->layoutRect;
        copy->allowedValues = e->allowedValues;
        linkAtEnd(head, tail, copy);
    }
    return head;
}

void freeFieldDefParts(FieldDef* entry) {
    if (!entry) return;
    entry->textStore.clear();
    entry->textStore.shrink_to_fit();
    // Cleared along with the store, because the pointer would otherwise refer to released memory.
    entry->text = nullptr;
    entry->entryText = nullptr;
    entry->editControl = nullptr;
    entry->labelControl = nullptr;
    entry->layoutRect.reset();
}

void freeFieldDefs(FieldDef* form) {
    while (form) {
        // Read before the delete, as the entry is gone afterwards.
        FieldDef* next = form->next;
        delete form;
        form = next;
    }
}

