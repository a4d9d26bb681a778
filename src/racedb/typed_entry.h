#pragma once
// What a person typed on the data-entry screen and has not saved, kept apart from the screen:
// a workstation whose link to the server is lost closes the race, and the entry is shown again
// once the race is back, for the person to save or clear. The texts are matched to the form's
// fields by name and place, so a form changed meanwhile loses no text silently.

#include <optional>
#include <string>
#include <vector>

class DataEntryView;
struct FieldDef;

struct TypedEntry {
    struct Field {
        std::string name;  // the field's label; empty when it has none
        int offset = 0;
        int length = 0;
        std::string text;  // as the field's control shows it
    };
    int record = -1;  // the record shown (-1: a new entrant)
    std::vector<Field> fields;
};

// The screen's texts when they differ from the record read (or a new entrant's defaults);
// nullopt when nothing was typed. Reads the controls into the entry buffer.
std::optional<TypedEntry> takeTypedEntry(FieldDef* form, DataEntryView& view, int record);

// Puts the typed texts into the fields of the same name and place. The texts it could not
// place, as "label: text" lines; empty when every one found its field.
std::vector<std::string> putBackTypedEntry(FieldDef* form, DataEntryView& view, const TypedEntry& typed);
