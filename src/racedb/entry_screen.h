#pragma once
// The entry screen of a form as plain data: what each data field's edit control shows for
// the record in the read buffer, how typed text goes back into the entry buffer, whether the
// entry differs from the record, how each control filters typing, and where the controls of
// the entry screen and of the screen designer stand. The window side (ui/racedb) builds the
// controls from this and never decides any of it itself.

#include "racedb/field_def.h"

#include <string>
#include <string_view>

// A character cell of the screen: the fixed font's average width and its height + 4.
struct CellSize {
    int width = 8;
    int height = 20;
};

// The text a data field's edit control shows for its read value: right-trimmed (a
// right-justified field also left-trimmed); with a template, the template's fixed characters
// replace the text's at their positions and the result is exactly as long as the template.
std::string screenText(const FieldDef& field);

// Takes text typed into a data field as its entry value: at most `length` characters,
// blank-padded; a right-justified field without a template is right-justified. Does nothing
// for a field without an entry value.
void readScreenText(FieldDef& field, std::string_view text);

// True when some data field's entry value differs from its read value (both right-trimmed).
// For a templated field only differences at the template's blank (input) positions count.
bool recordChanged(const FieldDef* form);
// True when a data field of the form other than `field` is changed, as recordChanged sees it.
bool otherFieldChanged(const FieldDef* form, const FieldDef* field);

// How a field's edit control takes typed characters.
enum class CharFilter { None, Digits, Alphabetic };
struct FieldStyle {
    bool rightAligned = false;
    bool upperCase = false;  // typed letters are upper-cased by the control
    CharFilter filter = CharFilter::None;
};
FieldStyle fieldStyle(const FieldDef& field);
// True when the filter lets the character through.
bool filterAccepts(CharFilter filter, unsigned char c);

// Where a control stands, in client pixels.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};
// A data field's edit control on the entry screen.
ScreenRect editControlRect(const FieldDef& field, CellSize cell);
// A label's static control, and any element's control in the screen designer.
ScreenRect labelControlRect(const FieldDef& field, CellSize cell);
