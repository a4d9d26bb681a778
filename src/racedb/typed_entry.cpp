/*
 * Copies the entry screen's unsaved texts out of the form and later puts them back, matching
 * fields by name, offset and length.
 */
#include "racedb/typed_entry.h"

#include "racedb/data_entry.h"
#include "racedb/entry_screen.h"
#include "racedb/field_def.h"

namespace {

std::string nameOf(const FieldDef& field) { return field.name ? field.name : ""; }

}  // namespace

std::optional<TypedEntry> takeTypedEntry(FieldDef* form, DataEntryView& view, int record) {
    // Comes before recordChanged(), which would otherwise miss what is still only in the controls.
    view.readControls();
    if (!recordChanged(form)) return std::nullopt;
    TypedEntry typed;
    typed.record = record;
    for (FieldDef* f = form; f; f = f->next)
        if (isDataField(f)) typed.fields.push_back({nameOf(*f), f->offset, f->length, view.fieldText(*f).text});
    return typed;
}

std::vector<std::string> putBackTypedEntry(FieldDef* form, DataEntryView& view, const TypedEntry& typed) {
    std::vector<std::string> unplaced;
    for (const TypedEntry::Field& kept : typed.fields) {
        FieldDef* field = nullptr;
        for (FieldDef* f = form; f && !field; f = f->next)
            if (isDataField(f) && nameOf(*f) == kept.name && f->offset == kept.offset && f->length == kept.length)
                field = f;
        if (field) view.setFieldText(*field, {kept.text, static_cast<int>(kept.text.size())});
        else if (kept.text.find_first_not_of(' ') != std::string::npos) unplaced.push_back(kept.name + ": " + kept.text);
    }
    // Brings the entry buffer into line with the texts just put into the controls.
    view.readControls();
    return unplaced;
}
