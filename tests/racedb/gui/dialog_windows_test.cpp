// The windows of the event, field and chooser dialogs over their models: what they show, and
// one run per family with real keys (Enter accepts, Esc cancels) whose answer is checked.

#include "support/gui/dialog_script_helpers.h"

#include "core/race_paths.h"
#include "core/ui_host.h"
#include "racedb/alt_keys.h"
#include "racedb/events_xml.h"
#include "racedb/events_file.h"
#include "ui/racedb/event_windows.h"
#include "ui/racedb/field_windows.h"
#include "ui/racedb/selection_windows.h"
#include "racedb/record_engine.h"
#include "racedb/results_store.h"
#include "support/session_fixture_helpers.h"
#include "support/wx_test_env.h"
#include "support/gui/real_keys_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qvtest::controlOf;
using qvtest::DialogScript;
using qvtest::pressKeys;
using qvtest::readFile;

std::vector<std::string> eventNames() {
    std::vector<std::string> out;
    for (LocalEventResults* e = eventList; e; e = e->next()) out.push_back(e->name);
    return out;
}

// A race folder with the events Start, 5K and 10K, their Events.xml written.
class EventsFolder {
public:
    EventsFolder() {
        raceFolder = dir.folder();
        raceName = "race";
        auto* start = new LocalEventResults("Start", 20);
        start->setNext(new LocalEventResults("5K", 20));
        start->next()->setNext(new LocalEventResults("10K", 20));
        start->next()->pre_event = start;
        eventList = start;
        EXPECT_TRUE(EventsTableWrite());
        file = readFile(dir / "Events.xml");
    }
    ~EventsFolder() {
        free_events();
        raceFolder.clear();
        raceName.clear();
    }
    qvtest::TempDir dir;
    std::string file;
};

class DialogWindowsTest : public qvtest::WxTest {
protected:
    void SetUp() override { ui::HeadlessUi::instance().reset(); }
};

TEST_F(DialogWindowsTest, TheListAndTheEventFormShowTheirModels) {
    EventsFolder race;
    EventsTableDialog model;
    EventsTableWindow window(nullptr, model);
    ASSERT_EQ(window.list()->GetCount(), 3u);
    EXPECT_EQ(window.list()->GetString(1), "5K");
    EXPECT_EQ(window.list()->GetSelection(), 0);
    // Move Down through the window: the list follows the model.
    window.list()->SetSelection(1);
    window.command(EventsTableDialog::IDC_MOVE_DOWN);
    EXPECT_EQ(window.list()->GetString(2), "5K");
    EXPECT_EQ(window.list()->GetSelection(), 2);

    std::vector<EventDraft*> drafts = model.drafts();
    EventDialog edit(*drafts[2], drafts);
    EventDialogWindow form(nullptr, edit);
    EXPECT_EQ(controlOf<wxTextCtrl>(form, EventDialog::IDC_NAME)->GetValue(), "5K");
    EXPECT_EQ(controlOf<wxComboBox>(form, EventDialog::IDC_PRE_EVENT)->GetValue(), "Start");
    EXPECT_EQ(controlOf<wxComboBox>(form, EventDialog::IDC_PRE_EVENT)->GetCount(), 4u);
    EXPECT_TRUE(controlOf<wxRadioButton>(form, EventDialog::IDC_METERS)->GetValue());
    controlOf<wxTextCtrl>(form, EventDialog::IDC_NAME)->SetValue("Five K");
    form.command(DialogModel::kOk);
    EXPECT_FALSE(edit.ended()) << "a name with a blank keeps the form open";
    ASSERT_EQ(ui::HeadlessUi::instance().boxes().size(), 1u);
    controlOf<wxTextCtrl>(form, EventDialog::IDC_NAME)->SetValue("FiveK");
    controlOf<wxRadioButton>(form, EventDialog::IDC_TYPE_FINISH)->SetValue(true);
    form.command(DialogModel::kOk);
    EXPECT_TRUE(edit.ended());
    EXPECT_EQ(drafts[2]->name, "FiveK");
    EXPECT_EQ(drafts[2]->type, kEventFinish);
}

TEST_F(DialogWindowsTest, FieldPropertiesShowsTheFieldAndStoresItsBoxes) {
    qvtest::SessionRace race;
    ASSERT_TRUE(race.open());
    FieldDef* name = race.db().findField("Name")->next;
    FieldInfo model(*name, false, &race.db());
    FieldInfoWindow window(nullptr, model);
    auto* nameEdit = controlOf<wxTextCtrl>(window, FieldInfo::IDC_FIELD_NAME);
    EXPECT_EQ(nameEdit->GetValue(), "Name");
    EXPECT_FALSE(nameEdit->IsEditable()) << "live mode";
    EXPECT_TRUE(controlOf<wxCheckBox>(window, FieldInfo::IDC_REQUIRED)->GetValue());
    EXPECT_TRUE(controlOf<wxCheckBox>(window, FieldInfo::IDC_SEARCH_FIELD)->GetValue());
    // A click on Digit only refreshes the boxes from the model.
    controlOf<wxCheckBox>(window, FieldInfo::IDC_PROTECTED)->SetValue(true);
    controlOf<wxCheckBox>(window, FieldInfo::IDC_DIGIT_ONLY)->SetValue(true);
    window.command(FieldInfo::IDC_DIGIT_ONLY);
    EXPECT_FALSE(controlOf<wxCheckBox>(window, FieldInfo::IDC_PROTECTED)->GetValue());
    controlOf<wxTextCtrl>(window, FieldInfo::IDC_ALLOWED_VALUES)->SetValue("ONE\nTWO");
    window.command(DialogModel::kOk);
    EXPECT_EQ(name->allowedValues, (std::vector<std::string>{"ONE", "TWO"}));
    EXPECT_EQ(name->characterType(), kTypeDigits);
}

TEST_F(DialogWindowsTest, ChoosersShowTheirLinesAndAnswerThroughTheirButtons) {
    EventsFolder race;
    eventList->select = 1;
    int result = 7;
    GetEvent model(result, false, "Select event you want mapped to \"Mat 2\"");
    GetEventWindow window(nullptr, model);
    EXPECT_EQ(window.GetTitle(), "Select event you want mapped to \"Mat 2\"");
    ASSERT_EQ(window.list()->GetCount(), 3u);
    EXPECT_EQ(window.list()->GetString(0), "Select Event -> Start");
    EXPECT_EQ(window.list()->GetString(2), "              2 10K");
    EXPECT_FALSE(window.FindWindow(GetEvent::IDC_CLEAR_ALL)->IsShown());

    GetHeader header("Finish", GetHeader::kMyLapsSystem);
    ColumnChoiceWindow headerWindow(nullptr, header);
    EXPECT_EQ(headerWindow.list()->GetCount(), 27u);
    EXPECT_EQ(controlOf<wxStaticText>(headerWindow, ColumnChoice::IDC_COLUMN)->GetLabel(), "Finish");
    headerWindow.list()->SetSelection(3);
    headerWindow.command(ColumnChoice::IDC_IGNORE);
    EXPECT_EQ(header.result(), GetHeader::kIgnoredResult);
    EXPECT_EQ(header.choice, "\xFF");
}

// ---- Real keys ----

class DialogsWithRealKeys : public DialogWindowsTest {};

TEST_F(DialogsWithRealKeys, EventDialogsEnterAcceptsAnEditAndEscapeCancelsTheList) {
    EventsFolder race;
    DialogScript script({
        {"Edit Events",
         [](wxDialog& d) {
             controlOf<wxListBox>(d, EventsTableDialog::IDC_LIST)->SetSelection(1);
             pressKeys("Return");
         }},
        {"Edit Event",
         [](wxDialog& d) {
             controlOf<wxTextCtrl>(d, EventDialog::IDC_NAME)->SetValue("Half");
             pressKeys("Return");
         }},
        {"Edit Events",
         [](wxDialog& d) {
             EXPECT_EQ(controlOf<wxListBox>(d, EventsTableDialog::IDC_LIST)->GetString(1), "Half")
                 << "Enter took the edit";
             pressKeys("Escape");
         }},
    });
    EXPECT_FALSE(runEventsTable(nullptr));
    EXPECT_EQ(script.done(), 3);
    EXPECT_FALSE(script.timedOut());
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"Start", "5K", "10K"})) << "Esc on the list changes nothing";
    EXPECT_EQ(readFile(race.dir / "Events.xml"), race.file);
}

TEST_F(DialogsWithRealKeys, EventDialogsOkWritesTheEventsFile) {
    EventsFolder race;
    DialogScript script({
        {"Edit Events",
         [](wxDialog& d) {
             controlOf<wxListBox>(d, EventsTableDialog::IDC_LIST)->SetSelection(0);
             static_cast<ModelDialog&>(d).command(EventsTableDialog::IDC_ADD);
         }},
        {"Edit Event",
         [](wxDialog& d) {
             controlOf<wxTextCtrl>(d, EventDialog::IDC_NAME)->SetValue("Relay");
             pressKeys("Return");
         }},
        {"Edit Events", [](wxDialog& d) { static_cast<ModelDialog&>(d).command(DialogModel::kOk); }},
    });
    EXPECT_TRUE(runEventsTable(nullptr));
    EXPECT_FALSE(script.timedOut());
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"Start", "Relay", "5K", "10K"}));
    ASSERT_TRUE(EventsTableRead());
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"Start", "Relay", "5K", "10K"}));
}

TEST_F(DialogsWithRealKeys, FieldPropertiesEnterWritesTheValidationFileAndEscapeDoesNot) {
    qvtest::SessionRace race;
    ASSERT_TRUE(race.open());
    FieldDef* age = race.db().findField("Age")->next;
    const std::string before = race.file("RUN5K.val.xml");
    {
        DialogScript script({{"Field Properties", [](wxDialog& d) {
                                  controlOf<wxCheckBox>(d, FieldInfo::IDC_REQUIRED)->SetValue(true);
                                  pressKeys("Escape");
                              }}});
        EXPECT_FALSE(runFieldInfo(nullptr, *age, false, &race.db()));
        EXPECT_FALSE(script.timedOut());
        EXPECT_EQ(race.file("RUN5K.val.xml"), before);
        EXPECT_FALSE(age->flags & kFlagRequired);
    }
    DialogScript script({{"Field Properties",
                          [](wxDialog& d) {
                              controlOf<wxCheckBox>(d, FieldInfo::IDC_REQUIRED)->SetValue(true);
                              // Enter in the allowed values starts a new line.
                              controlOf<wxTextCtrl>(d, FieldInfo::IDC_ALLOWED_VALUES)->SetFocus();
                              pressKeys("1 8 Return 2 1");
                          }},
                         {"Field Properties", [](wxDialog& d) {
                              controlOf<wxTextCtrl>(d, FieldInfo::IDC_MAXIMUM)->SetFocus();
                              pressKeys("9 9 Return");
                          }}});
    EXPECT_TRUE(runFieldInfo(nullptr, *age, false, &race.db()));
    EXPECT_FALSE(script.timedOut());
    const std::string validation = race.file("RUN5K.val.xml");
    EXPECT_NE(validation.find("<field name=\"Age\">\n\t\t<max>99</max>\n\t\t<required/>"), std::string::npos)
        << validation;
    EXPECT_EQ(age->allowedValues, (std::vector<std::string>{"18", "21"}));

    // Alt-Keys: the field's macros typed and written to KEYS.
    DialogScript keys({{"Alt-Keys",
                        [](wxDialog& d) {
                            static_cast<AltKeysWindow&>(d).edit()->SetFocus();
                            pressKeys("ctrl+a Q colon space q u i c k");
                        }},
                       {"Alt-Keys", [](wxDialog& d) { static_cast<ModelDialog&>(d).command(DialogModel::kOk); }}});
    runAltKeys(nullptr, race.db(), *age);
    EXPECT_FALSE(keys.timedOut());
    EXPECT_EQ(race.file("KEYS"), "Age\r\nQ: quick\r\n");
    clearAltKeys();
}

TEST_F(DialogsWithRealKeys, ChoosersEnterTakesTheLineAndEscapeCancels) {
    EventsFolder race;
    {
        DialogScript script({{"Select Event", [](wxDialog& d) {
                                  controlOf<wxListBox>(d, GetEvent::IDC_LIST)->SetSelection(2);
                                  pressKeys("Return");
                              }}});
        EXPECT_EQ(runGetEvent(nullptr, true), std::optional<int>(2));
        EXPECT_FALSE(script.timedOut());
    }
    {
        DialogScript script({{"Select Event", [](wxDialog&) { pressKeys("Escape"); }}});
        EXPECT_EQ(runGetEvent(nullptr, true), std::nullopt);
        EXPECT_FALSE(script.timedOut());
    }
}

TEST_F(DialogsWithRealKeys, TheFieldChooserTakesTheLineOnEnter) {
    qvtest::SessionRace session;
    ASSERT_TRUE(session.open());
    DialogScript script({{"",
                          [](wxDialog& d) {
                              auto* list = controlOf<wxListBox>(d, ColumnChoice::IDC_LIST);
                              list->SetSelection(list->FindString("Div"));
                              pressKeys("Return");
                          }},
                         {"", [](wxDialog&) { pressKeys("Escape"); }}});
    ImportFieldChoice chosen = chooseImportFieldWithDialog("Division", session.db().form);
    EXPECT_EQ(chosen.kind, ImportFieldChoice::Kind::Field);
    EXPECT_EQ(chosen.field, session.db().findField("Div")->next);
    EXPECT_EQ(chooseImportFieldWithDialog("Team", session.db().form).kind, ImportFieldChoice::Kind::Cancel);
    EXPECT_FALSE(script.timedOut());
}

}  // namespace
