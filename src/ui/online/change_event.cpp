#include "ui/online/change_event.h"

#include "core/dictionary.h"
#include "core/fixed_text.h"
#include "core/message_boxes.h"
#include "core/race_state.h"
#include "online/clients/runsignup_change_event.h"
#include "online/clients/runsignup_race_events.h"
#include "platform/settings_store.h"
#include "racedb/field_def.h"
#include "racedb/race_files.h"
#include "racedb/record_engine.h"
#include "racedb/record_store.h"
#include "ui/racedb/enter_window.h"
#include "ui/racedb/screen_controls.h"
#include "ui/base/wx_ui_host.h"

#include <wx/choicdlg.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr int kPlatformRunSignUp = 10;
constexpr int kPlatformOwnResults = 17;

// The value of the first entry of the key (empty values included when `orEmpty`).
std::optional<std::string> mapped(const char* key, bool orEmpty) {
    Dictionary mapping(raceFiles().openForReading(kRunSignUpMappingFile));
    int index = 0;
    while (index != -1) {
        std::optional<std::string> value = mapping.getNext(key, index);
        if (!value) break;
        trimRight(*value);
        if (orEmpty || !value->empty()) return value;
    }
    return std::nullopt;
}

std::string fieldName(const FieldDef& field) {
    std::string name = field.name ? field.name : "";
    trimRight(name);
    return name;
}

// The text into a read-buffer field, cut to its length; a shorter text ends with a NUL.
void putReadText(FieldDef& field, const std::string& text) {
    if (!field.text || field.length <= 0) return;
    const size_t length = static_cast<size_t>(field.length);
    const size_t n = std::min(text.size(), length);
    std::memcpy(field.text, text.data(), n);
    if (n < length) field.text[n] = '\0';
}

std::optional<size_t> chooseEvent(wxWindow* parent, const RunSignUpRaceEvents& race) {
    wxArrayString lines;
    for (const RaceEventChoice& e : race.events) lines.Add(WxUiHost::toWx(e.name + "  " + e.startTime));
    wxSingleChoiceDialog dialog(parent, "", kSelectEventCaption, lines, nullptr,
                                wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxOK | wxCANCEL | wxCENTRE);
    dialog.SetSelection(0);
    if (dialog.ShowModal() != wxID_OK || dialog.GetSelection() < 0) return std::nullopt;
    return static_cast<size_t>(dialog.GetSelection());
}

}  // namespace

bool changeEventOffered() {
    const int platform = raceState().registrationPlatform;
    return platform == kPlatformRunSignUp || platform == kPlatformOwnResults;
}

void changeEvent(EnterWindow& window, FieldDef& field) {
    window.closeSearchList();
    window.focus(field);
    const std::optional<std::string> eventField = mapped("event_name", true);
    if (!eventField || eventField->empty()) {
        infoBox(
            "To change events, you must have a field called \"event_name\"\nor one mapped to \"event_name\".Note: "
            "an event is, e.g. \"5K\".");
        return;
    }
    const std::string name = fieldName(field);
    if (name.empty() || !platform::equalsNoCase(name, *eventField)) return;
    const RunSignUpRaceEvents race = readRunSignUpRaceEvents();
    const std::optional<RunSignUpSession> session = sharedRunSignUpSession();
    if (!session) {
        infoBox("You must login first");
        return;
    }
    if (race.events.empty()) {
        infoBox("Can't find event list.");
        return;
    }
    wxWindow* parent = field.editControl ? static_cast<wxWindow*>(field.editControl) : &window;
    const std::optional<size_t> chosen = chooseEvent(parent, race);
    if (!chosen) return;
    const RaceEventChoice& event = race.events[*chosen];

    // A new entrant has no registration to move.
    const int record = window.model().currentRecord();
    std::string id;
    if (recordStore().registrationId(record, id) != RecordStatus::Ok) return;
    const std::optional<std::string> newId = changeRunSignUpEvent(*session, std::to_string(race.raceId), id, event.id);
    // The service did not move the participant: the record stays as it is.
    if (!newId || recordStore().setRegistrationId(record, *newId) != RecordStatus::Ok) return;

    RecordEngine& db = window.model().database();
    if (const std::optional<std::string> idField = mapped("registration_id", false))
        if (FieldDef* label = db.findField(*idField); label && isDataField(label->next))
            putReadText(*label->next, *newId);
    putReadText(field, event.name);
    // Typing not yet stored in other fields gives way to the stored values.
    window.showRecord();
    window.command(DataEntry::CM_UPDATE);
}
