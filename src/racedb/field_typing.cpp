/*
 * Edits the text and caret of fixed-length form fields as plain values, without touching a window.
 * A template's blanks mark the positions that take input and its other characters are literals,
 * which the skip functions step over for typeChar and backspaceChar. The walks between rows follow
 * nextField or prevField and treat a return to the starting field as the end. typeMacro changes no
 * field itself but hands back new texts and the focus for the caller to apply. The
 * insert/overwrite switch is the state kept here between calls, and typeChar reads it.
 */
#include "racedb/field_typing.h"

#include "core/fixed_text.h"
#include "core/proper_case.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// A digits-only field also takes the blank and the punctuation of phone numbers, dates and times.
constexpr const char* kDigitChars = "0123456789 ()-./:";

// Takes unsigned char because std::isalpha is undefined for negative values; the extra characters
// let a name like J. O'Neil-Smith through.
bool isAlphabetic(unsigned char c) { return std::isalpha(c) || c == '.' || c == ' ' || c == '\'' || c == '-'; }

// The upper-case character types count only while no case rule is set, so an explicit lower or
// proper rule overrides them.
bool upperCaseStyle(const FieldDef& field) {
    const int type = field.characterType();
    return ((type == kTypeLettersUpper || type == kTypeUpper) && field.caseRule == kCaseNone) ||
           field.caseRule == kCaseUpper;
}

// The most characters the control holds.
size_t textLimit(const FieldDef& field) {
    // A template longer than the field raises the limit, since its literals take up room in the
    // text as well.
    return std::max<size_t>(static_cast<size_t>(std::max(field.length, 0)), field.templateText.size());
}

// With a template, positions past its end take no input; without one every position does.
bool isInputPos(const FieldDef& field, int pos) {
    return !field.hasTemplate() ||
           (pos < static_cast<int>(field.templateText.size()) && field.templateText[static_cast<size_t>(pos)] == ' ');
}

}  // namespace

bool& fieldInsertMode() {
    static bool insert = false;
    return insert;
}

int skipToInputPos(const FieldDef& field, int caret) {
    const int size = static_cast<int>(field.templateText.size());
    while (caret >= 0 && caret < size && field.templateText[static_cast<size_t>(caret)] != ' ') ++caret;
    return caret;
}

int skipBackToInputPos(const FieldDef& field, int caret) {
    const int size = static_cast<int>(field.templateText.size());
    int c = caret;
    while (c >= 0 && c < size && field.templateText[static_cast<size_t>(c)] != ' ') --c;
    // When only literals lie to the left, the search runs below 0 and the original caret is
    // returned.
    return c < 0 ? caret : c;
}

TypedChar typeChar(const FieldDef& field, FieldText& edit, unsigned char c) {
    TypedChar result;
    const int type = field.characterType();
    if (type == kTypeDigits && !std::strchr(kDigitChars, c)) {
        result.message = "Digit only field";
        return result;
    }
    if ((type == kTypeLettersUpper || type == kTypeLetters) && !isAlphabetic(c)) {
        result.message = "Alpha only field";
        return result;
    }
    // Tested after the character type, so a wrong character in a protected field still brings its
    // message while a fitting one is refused silently.
    if (field.isProtected()) return result;
    result.accepted = true;
    const int length = field.length;
    edit.caret = std::clamp(edit.caret, 0, static_cast<int>(edit.text.size()));
    int at = edit.caret;
    if (fieldInsertMode()) {
        // Trailing blanks do not count as used room here. The message alone refuses nothing: the
        // size test further down decides whether the character goes in.
        std::string trimmed = edit.text;
        trimRight(trimmed);
        if (at < length && static_cast<int>(trimmed.size()) >= length) result.message = "No room for insert";
    } else {
        // Overwriting is an erase here and an insert at the same position below, so the literals
        // to the right end up in their old columns.
        at = skipToInputPos(field, at);
        if (at < static_cast<int>(edit.text.size())) edit.text.erase(static_cast<size_t>(at), 1);
    }
    // Positions count from 0, so in a field of length 5 a character at position 4 moves the focus
    // on.
    if (at >= length - 1) result.moveToNext = true;
    // A full text, or a position the text does not reach, stores nothing; the result still says
    // accepted and keeps any moveToNext.
    if (edit.text.size() >= textLimit(field) || at > static_cast<int>(edit.text.size())) {
        edit.caret = std::min(at, static_cast<int>(edit.text.size()));
        return result;
    }
    char typed = static_cast<char>(c);
    if (upperCaseStyle(field) || field.caseRule == kCaseUpper) typed = static_cast<char>(std::toupper(c));
    if (field.caseRule == kCaseLower) typed = static_cast<char>(std::tolower(c));
    edit.text.insert(static_cast<size_t>(at), 1, typed);
    // Proper case depends on the letters before, so the text is recased from its start through the
    // new character; what follows stays as it was.
    if (field.caseRule == kCaseProper) {
        std::string head = edit.text.substr(0, static_cast<size_t>(at) + 1);
        proper_case(head);
        edit.text.replace(0, head.size(), head);
    }
    edit.caret = skipToInputPos(field, at + 1);
    return result;
}

void backspaceChar(const FieldDef& field, FieldText& edit) {
    if (field.isProtected()) return;
    int caret = std::clamp(edit.caret, 0, static_cast<int>(edit.text.size()));
    if (caret > 0) --caret;
    caret = skipBackToInputPos(field, caret);
    // Blanked rather than erased, so later characters keep their columns. With "12/34" under a
    // template whose only literal is the slash, caret 3 steps to 2, skips back to 1 and leaves "1
    // /34".
    if (caret < static_cast<int>(edit.text.size())) edit.text[static_cast<size_t>(caret)] = ' ';
    edit.caret = caret;
}

void deleteChar(FieldText& edit) {
    if (edit.caret >= 0 && edit.caret < static_cast<int>(edit.text.size()))
        edit.text.erase(static_cast<size_t>(edit.caret), 1);
}

void caretToEnd(const FieldDef& field, FieldText& edit) {
    const std::string head = edit.text.substr(0, static_cast<size_t>(std::max(field.length, 0)));
    const size_t last = head.find_last_not_of(' ');
    edit.caret = last == std::string::npos ? 0 : static_cast<int>(last) + 1;
}

FieldDef* fieldOnNextRow(FieldDef* field) {
    if (!field) return nullptr;
    for (FieldDef* f = nextField(field, false); f && f != field; f = nextField(f, false))
        if (f->row != field->row) return f;
    return field;
}

FieldDef* fieldBelow(FieldDef* field, int caret) {
    if (!field) return nullptr;
    // Caret and field start together give the screen column that the walk tries to keep.
    const int column = caret + field->col;
    FieldDef* f = nextField(field, false);
    while (f && f != field && f->row == field->row) f = nextField(f, false);
    if (!f || f == field) return field;
    const int row = f->row;
    // Passes fields that end left of the column: for column 20, one at 5 with length 10 gives 16
    // and is passed. The row's last field is kept if none reaches that far, and 200 steps bound
    // the walk.
    for (int i = 0; i < 200 && f->row == row && f->col + f->length + 1 < column; ++i) {
        FieldDef* next = nextField(f, false);
        if (!next || next->row != row || next == f) break;
        f = next;
    }
    return f;
}

FieldDef* fieldAbove(FieldDef* field, int caret) {
    if (!field) return nullptr;
    const int column = caret + field->col;
    FieldDef* f = prevField(field);
    while (f && f != field && f->row == field->row) f = prevField(f);
    if (!f || f == field) return field;
    const int row = f->row;
    // Going backwards, the test is on the start column: for column 12, a field at 20 is passed and
    // one at 10 is taken.
    for (int i = 0; i < 200 && f && f->row == row && f->col > column; ++i) f = prevField(f);
    return f ? f : field;
}

const AltKeyMacro* findAltKeyMacro(const FieldDef& field, char key) {
    const auto same = [key](const AltKeyMacro& m) {
        return std::toupper(static_cast<unsigned char>(m.key)) == std::toupper(static_cast<unsigned char>(key));
    };
    // Two passes, so a macro bound to this field wins even when one for field 0 stands earlier in
    // the list.
    for (const AltKeyMacro& m : altKeyMacros())
        if (m.field == field.entryNumber && same(m)) return &m;
    for (const AltKeyMacro& m : altKeyMacros())
        if (m.field == 0 && same(m)) return &m;
    return nullptr;
}

MacroTyping typeMacro(FieldDef* field, int caret, const std::string& text,
                      const std::function<std::string(FieldDef*)>& textOf) {
    MacroTyping out;
    size_t used = 0;
    FieldDef* current = field;
    int from = std::max(caret, 0);
    out.focus = field;
    while (current && used < text.size()) {
        std::string value = textOf(current);
        int pos = from;
        int reached = from;
        for (; pos < current->length && used < text.size(); ++pos) {
            // A literal uses up no macro character; the same character is tried at the next
            // position.
            if (!isInputPos(*current, pos)) continue;
            if (static_cast<int>(value.size()) <= pos) value.resize(static_cast<size_t>(pos) + 1, ' ');
            value[static_cast<size_t>(pos)] = text[used++];
            reached = pos;
        }
        out.texts.emplace_back(current, value);
        out.focus = current;
        // The focus stays if the text ran out before the last position. With length 3, "AB" stays
        // in the field, while "ABC" moves the focus to the next one.
        if (reached + 1 < current->length && used >= text.size()) break;
        FieldDef* next = nextField(current, false);
        if (!next || next == field) break;
        out.focus = next;
        current = next;
        from = 0;
    }
    return out;
}

std::string fieldSearchText(const FieldDef& field, const std::string& text, int caret) {
    int c = std::max(caret, 0);
    std::string result = text.substr(0, static_cast<size_t>(std::min<int>(c, static_cast<int>(text.size()))));
    if (c == 0) {
        const size_t searchLength = static_cast<size_t>(std::max(field.searchLength, 0));
        result = text.substr(0, std::min(searchLength, text.size()));
        if (result.find_first_not_of(' ') == std::string::npos) {
            result.assign(searchLength, ' ');
            c = static_cast<int>(searchLength);
        } else {
            // Caret 0 over a non-blank start searches by one character: "Smith" gives "S", while
            // caret 2 gives "SM". A right-justified field keeps its whole search length, as its
            // first character may be padding.
            c = field.rightJustified() ? field.length : 1;
        }
    }
    if (static_cast<int>(result.size()) > c) result.resize(static_cast<size_t>(c));
    for (char& ch : result) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (field.rightJustified()) rightJustify(result, static_cast<size_t>(std::max(field.length, 0)));
    if (result.size() > 99) result.resize(99);
    return result;
}
