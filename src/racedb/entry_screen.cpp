#include "racedb/entry_screen.h"

#include "core/char_sets.h"
#include "core/fixed_text.h"

#include <cstring>

namespace {

std::string_view trimmedRight(std::string_view text) {
    size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// A value of the field's buffers, up to its terminator or the field's length.
std::string_view valueOf(const char* text, const FieldDef& field) {
    if (!text || field.length <= 0) return {};
    return std::string_view(text, strnlen(text, static_cast<size_t>(field.length)));
}

}  // namespace

std::string screenText(const FieldDef& field) {
    std::string text(trimmedRight(valueOf(field.text, field)));
    if (field.rightJustified()) trimLeft(text);
    if (!field.hasTemplate()) return text;
    std::string shown = field.templateText;
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i] == ' ' && i < text.size()) shown[i] = text[i];
    return shown;
}

void readScreenText(FieldDef& field, std::string_view text) {
    if (!field.entryText || field.length <= 0) return;
    std::string value(text.substr(0, static_cast<size_t>(field.length)));
    padBlanks(value, static_cast<size_t>(field.length));
    if (field.rightJustified() && !field.hasTemplate()) rightJustify(value, static_cast<size_t>(field.length));
    std::memcpy(field.entryText, value.data(), value.size());
    field.entryText[field.length] = '\0';
}

namespace {

// The field's entry differs from what was read, in the places its template leaves open.
bool fieldChanged(const FieldDef* f) {
    if (!isDataField(f) || !f->text || !f->entryText) return false;
    std::string_view read = valueOf(f->text, *f);
    std::string_view entry = valueOf(f->entryText, *f);
    if (trimmedRight(read) == trimmedRight(entry)) return false;
    if (!f->hasTemplate()) return true;
    for (size_t i = 0; i < f->templateText.size() && i < entry.size(); ++i) {
        if (f->templateText[i] != ' ') continue;
        char r = i < read.size() ? read[i] : ' ';
        if (r != entry[i]) return true;
    }
    return false;
}

}  // namespace

bool recordChanged(const FieldDef* form) {
    for (const FieldDef* f = form; f; f = f->next)
        if (fieldChanged(f)) return true;
    return false;
}

bool otherFieldChanged(const FieldDef* form, const FieldDef* field) {
    for (const FieldDef* f = form; f; f = f->next)
        if (f != field && fieldChanged(f)) return true;
    return false;
}

FieldStyle fieldStyle(const FieldDef& field) {
    FieldStyle style;
    style.rightAligned = field.rightJustified();
    const int type = field.characterType();
    if (((type == kTypeLettersUpper || type == kTypeUpper) && field.caseRule == kCaseNone) ||
        field.caseRule == kCaseUpper)
        style.upperCase = true;
    else if (type == kTypeDigits) style.filter = CharFilter::Digits;
    if (type == kTypeLettersUpper || type == kTypeLetters) style.filter = CharFilter::Alphabetic;
    return style;
}

bool filterAccepts(CharFilter filter, unsigned char c) {
    if (c < ' ') return true;  // control keys are the control's own
    switch (filter) {
    case CharFilter::Digits: return digitCharSet.contains(c);
    case CharFilter::Alphabetic: return alphaCharSet.contains(c);
    case CharFilter::None: break;
    }
    return true;
}

ScreenRect editControlRect(const FieldDef& field, CellSize cell) {
    return {cell.width * field.col, cell.height * field.row + 2, cell.width * field.length + cell.width / 2,
            cell.height};
}

ScreenRect labelControlRect(const FieldDef& field, CellSize cell) {
    return {cell.width * field.col + 2, cell.height * field.row, cell.width * field.length + 4, cell.height};
}
