/*
 * Handles keys typed into the entry fields, from single characters to cursor keys and macros, and
 * decides whether the user's role allows them. A character first passes the role check, then the
 * field's own rules; the screen is then updated, and the search and type-ahead lists follow from
 * the new text. Field texts are edited as copies and reach the screen through setFieldText, so a
 * rejected key changes nothing. Refusals go through refusedByRole, which puts the reason in the
 * status line.
 */
#include "racedb/data_entry.h"

#include "core/fixed_text.h"
#include "core/message_boxes.h"
#include "core/settings.h"
#include "core/status_text.h"
#include "racedb/entry_rules.h"
#include "racedb/entry_screen.h"
#include "racedb/record_engine.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

bool DataEntry::mayType() const {
    if (!workstation_) return true;
    // A role that may create but not edit types a new entrant only.
    const EntryProfile& profile = workstation_->profile();
    return profile.mayEdit || (profile.mayCreate && enter_.currentRecord < 0);
}

bool DataEntry::newEntrantWithoutRight() const {
    return workstation_ && enter_.currentRecord < 0 && !workstation_->profile().mayCreate;
}

bool DataEntry::mayTypeInto(FieldDef& field) {
    if (!mayType()) return false;
    if (!newEntrantWithoutRight()) return true;
    // A role that may edit but not create types on a fresh screen what it searches for: the
    // text of one field. A second field typed into is a new entrant taking shape.
    view_.readControls();
    return !otherFieldChanged(database().form, &field);
}

bool DataEntry::refusedTypingInto(FieldDef& field) {
    if (mayTypeInto(field)) return false;
    refusedByRole(enter_.currentRecord < 0);
    return true;
}

void DataEntry::refusedByRole(bool newEntrant) {
    const std::string role = workstation_ ? workstation_->profile().roleName : std::string();
    // The right the action needs: a new entrant is created, one on file edited.
    const std::string text = "The role \"" + role + "\" " +
                             (newEntrant ? "may not add entrants: it lacks the right Data entry: Create"
                                         : "may not change entrants: it lacks the right Data entry: Edit");
    // The same refusal is not announced twice in a row, so holding down a key does not beep each
    // time.
    if (message_ == text) return;
    message_ = text;
    setStatusText("%s", text.c_str());
    view_.beep();
    statusChanged();
}

// The order matters: the character is placed, then type-ahead may complete the text, then the list
// of matching records is chosen, and the focus moves last, so that the earlier steps still concern
// this field.
void DataEntry::typeInto(FieldDef& field, unsigned char c) {
    // A workstation's role without the right types nothing, and is told.
    if (refusedTypingInto(field)) return;
    FieldText edit = view_.fieldText(field);
    const TypedChar typed = typeChar(field, edit, c);
    if (!typed.accepted) {
        if (typed.message) warningBox("%s", typed.message);
        return;
    }
    if (typed.message) infoBox("%s", typed.message);
    view_.setFieldText(field, edit);
    RecordEngine& db = database();
    if (field.typeAhead && searchable(field)) {
        const int c2 = edit.caret;
        // Completion starts at the second character and stops once the caret reaches the field's
        // length.
        if (c2 > 1 && c2 < field.length) {
            // Only the text before the caret was typed; what follows may be left from an earlier
            // completion and must not narrow the search.
            std::string prefix = edit.text.substr(0, static_cast<size_t>(c2));
            const int found = findPrefix(field, prefix);
            if (found > 0) {
                // One byte more than the field, so that the value ends in a zero even when it
                // fills the field.
                std::vector<char> value(static_cast<size_t>(field.length) + 1, 0);
                db.ReadFieldBuffer(found, &field, value.data());
                std::string shown(value.data());
                trimRight(shown);
                // The caret stays behind the typed part: "Sm" may be shown as "Smith" with the
                // caret at 2, and the next character goes in there.
                view_.setFieldText(field, {shown, c2});
                // Database search fields are left out here, because their list of records comes
                // from the step further down.
                if (!(field.flags & kFlagDatabaseSearch)) {
                    const std::vector<int> values = matching(field, prefix, true);
                    if (!values.empty()) view_.showSearchList(field, values, true);
                    else view_.closeSearchList();
                }
            } else {
                // Without a match the completed tail is dropped, so that a guess which no longer
                // fits is not saved as typed text.
                view_.setFieldText(field, {prefix, c2});
                view_.closeSearchList();
            }
        }
    }
    if (newEntry_ && (field.flags & kFlagDatabaseSearch) && searchable(field)) {
        // Read again from the screen, as type-ahead may have changed the text since the character
        // was placed.
        const std::string text = view_.fieldText(field).text;
        if (text.size() > 1) {
            const std::vector<int> records = matching(field, text, false);
            if (!records.empty()) view_.showSearchList(field, records, false);
            else view_.closeSearchList();
        }
    }
    if (typed.moveToNext)
        if (FieldDef* next = nextField(&field, false)) view_.focus(*next);
}

void DataEntry::fieldKey(FieldDef& field, FieldKey key) {
    FieldText edit = view_.fieldText(field);
    // Moves to a field with the caret on its first position. With no field to go to, the focus
    // stays where it is.
    auto focusAtStart = [this](FieldDef* f) {
        if (!f) return;
        view_.focus(*f);
        view_.setFieldText(*f, {view_.fieldText(*f).text, 0});
    };
    switch (key) {
    case FieldKey::Tab:
        view_.closeSearchList();
        focusAtStart(nextField(&field, false));
        break;
    case FieldKey::BackTab:
        view_.closeSearchList();
        focusAtStart(prevField(&field));
        break;
    case FieldKey::Enter:
        // Enter searches from the first search field alone. The test for an area comes first, so
        // that a field without one does not match when there is no first area either.
        if (enterToSearch() && field.searchArea && field.searchArea == firstSearchArea()) {
            command(CM_SEARCH);
        } else if (Settings.enterSameAsTab) {
            fieldKey(field, FieldKey::Tab);
        } else {
            view_.closeSearchList();
            focusAtStart(fieldOnNextRow(&field));
        }
        break;
    case FieldKey::Down:
        view_.closeSearchList();
        // The caret is moved to a place that takes input before its column is used to choose the
        // field below.
        edit.caret = skipToInputPos(field, edit.caret);
        focusAtStart(fieldBelow(&field, edit.caret));
        break;
    case FieldKey::Up:
        view_.closeSearchList();
        focusAtStart(fieldAbove(&field, edit.caret));
        break;
    case FieldKey::Left:
        if (edit.caret <= 0) {
            if (FieldDef* prev = prevField(&field)) view_.focus(*prev);
        } else {
            edit.caret = skipBackToInputPos(field, edit.caret - 1);
            view_.setFieldText(field, edit);
        }
        break;
    case FieldKey::Right:
        // From the last position, Right goes to the next field. In a field of length 10, a caret
        // at 8 moves to 9, and one at 9 leaves the field.
        if (edit.caret > field.length - 2) {
            if (FieldDef* next = nextField(&field, false)) view_.focus(*next);
        } else {
            edit.caret = skipToInputPos(field, edit.caret + 1);
            view_.setFieldText(field, edit);
        }
        break;
    case FieldKey::End:
        caretToEnd(field, edit);
        view_.setFieldText(field, edit);
        break;
    case FieldKey::Backspace:
        if (refusedTypingInto(field)) break;
        backspaceChar(field, edit);
        view_.setFieldText(field, edit);
        break;
    case FieldKey::Delete:
        if (!field.isProtected()) {
            deleteChar(edit);
            view_.setFieldText(field, edit);
        }
        break;
    case FieldKey::Insert:
        fieldInsertMode() = !fieldInsertMode();
        view_.focus(field);
        break;
    case FieldKey::DittoField: {
        // The last record's value is typed in, as if by the keys.
        if (refusedTypingInto(field)) break;
        RecordEngine& db = database();
        // With no value to repeat, the field keeps its text, but the focus still moves on.
        if (const char* value = get_screen_value(db.form, db.dittoBuffer, field.entryNumber)) {
            std::string text(value, strnlen(value, static_cast<size_t>(std::max(field.length, 0))));
            trimRight(text);
            view_.setFieldText(field, {text, 0});
        }
        if (FieldDef* next = nextField(&field, false)) view_.focus(*next);
        break;
    }
    }
}

void DataEntry::altKey(FieldDef& field, char key) {
    const AltKeyMacro* macro = findAltKeyMacro(field, key);
    if (!macro) return;
    // The macro is worked out in full before anything reaches the screen. The checks below can
    // then refuse it as a whole, without leaving some fields filled.
    const MacroTyping typed = typeMacro(&field, view_.fieldText(field).caret, macro->text,
                                        [this](FieldDef* f) { return view_.fieldText(*f).text; });
    // It types as the keys do, into each field it fills: one that runs on into the next field
    // on a fresh screen types a new entrant.
    for (const auto& [f, text] : typed.texts)
        if (refusedTypingInto(*f)) return;
    // The check of each field by itself cannot see the others, since none of the macro's text is
    // on screen yet. More than one field filled is therefore refused here.
    if (typed.texts.size() > 1 && newEntrantWithoutRight()) {
        refusedByRole(true);
        return;
    }
    for (const auto& [f, text] : typed.texts) view_.setFieldText(*f, {text, 0});
    if (typed.focus) view_.focus(*typed.focus);
}
