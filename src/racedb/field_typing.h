#pragma once
// Typing in the data fields of the entry screen, as plain data: what a typed character,
// Backspace, Delete, End and the caret keys do to a field's text and caret (character type,
// case, template and the insert/overwrite mode of the whole screen), the walks from field to
// field (Tab, Enter, Up, Down) and the typing of the race's Alt-key macros. The window side
// keeps each control's text and caret and applies what these return.

#include "racedb/alt_keys.h"
#include "racedb/field_def.h"

#include <functional>
#include <string>
#include <vector>

// One field's control as the typing sees it.
struct FieldText {
    std::string text;
    int caret = 0;
};

// Insert (true) or overwrite typing, shared by every field; overwrite at start-up.
bool& fieldInsertMode();

struct TypedChar {
    bool accepted = false;
    // A warning shown for a refused character ("Digit only field", "Alpha only field"), or
    // the information "No room for insert".
    const char* message = nullptr;
    // The character filled the field's last position: the focus moves on.
    bool moveToNext = false;
};
// A printable character typed into the field: checks its type, replaces the character under
// the caret in overwrite mode (after the template's literals), inserts it while the text is
// shorter than the field, applies the field's case and moves the caret past it and past the
// template's literals.
TypedChar typeChar(const FieldDef& field, FieldText& edit, unsigned char c);
// Backspace: the character before the caret (at position 0 the first one) becomes a blank
// and the caret stays on it; nothing in a protected field.
void backspaceChar(const FieldDef& field, FieldText& edit);
// Delete: the character under the caret goes and the rest moves left.
void deleteChar(FieldText& edit);
// End: the caret after the last non-blank character.
void caretToEnd(const FieldDef& field, FieldText& edit);

// The caret forward (backward) to the next (previous) input position of the template; without
// a template, or when there is none, it stays.
int skipToInputPos(const FieldDef& field, int caret);
int skipBackToInputPos(const FieldDef& field, int caret);

// The field Enter goes to: the next field that takes input on another row; the start field
// when every field is on its row. Up and Down: the field of the next (previous) row nearest to
// the caret's column. Each walk ends when it comes back to its start.
FieldDef* fieldOnNextRow(FieldDef* field);
FieldDef* fieldBelow(FieldDef* field, int caret);
FieldDef* fieldAbove(FieldDef* field, int caret);

// The Alt-key macro of the key in the field (the field's own, else one for any field); null
// when there is none.
const AltKeyMacro* findAltKeyMacro(const FieldDef& field, char key);

// Where a macro's characters go: the field and its new text; the last field of the run gets
// the focus.
struct MacroTyping {
    std::vector<std::pair<FieldDef*, std::string>> texts;
    FieldDef* focus = nullptr;
};
// Types the text into the input positions of the field from the caret on and of the next
// fields from their start. textOf gives the current text of a field's control. A walk that
// comes back to its first field stops, so fields without input positions never hang it.
MacroTyping typeMacro(FieldDef* field, int caret, const std::string& text,
                      const std::function<std::string(FieldDef*)>& textOf);

// The search text of the field (upper case, at most 99 characters): the text up to the
// caret; with the caret at 0 the first search-length characters, cut to one character (a
// right-justified field: the whole field, right-justified); a blank start gives the blanks.
std::string fieldSearchText(const FieldDef& field, const std::string& text, int caret);
