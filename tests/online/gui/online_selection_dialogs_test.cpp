// The small online selection dialogs: the rows each shows, the row each starts on, and the
// item OK answers for the chosen row (or Cancel), also through real Return and Escape keys.

#include "support/gui/real_keys_helpers.h"
#include "support/wx_test_env.h"
#include "ui/online/online_selection_dialogs.h"

#include <json/reader.h>
#include <wx/listbox.h>
#include <wx/timer.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class OnlineSelectionDialogs : public qvtest::WxTest {
protected:
    // Shows the dialog modally, chooses the row (-1: none) and presses the button; the
    // dialog's answer code.
    int answerDialog(SelectListDialog& dialog, int row, int button) {
        wxTheApp->CallAfter([&dialog, row, button] {
            dialog.list()->SetSelection(row < 0 ? wxNOT_FOUND : row);
            wxCommandEvent press(wxEVT_BUTTON, button);
            press.SetEventObject(dialog.FindWindow(button));
            dialog.ProcessWindowEvent(press);
        });
        wxTimer deadline;
        deadline.Bind(wxEVT_TIMER, [&dialog](wxTimerEvent&) {
            ADD_FAILURE() << "the dialog stayed open";
            dialog.EndModal(wxID_ABORT);
        });
        deadline.StartOnce(5000);
        const int answer = dialog.ShowModal();
        deadline.Stop();
        return answer;
    }
    static std::vector<std::string> rowsOf(const SelectListDialog& dialog) {
        std::vector<std::string> rows;
        for (unsigned i = 0; i < dialog.list()->GetCount(); ++i) rows.push_back(dialog.list()->GetString(i).utf8_string());
        return rows;
    }
};

TEST_F(OnlineSelectionDialogs, CategoryAnswersTheFirstTextFoundInTheRow) {
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        int row;
        int button;
        const char* answer;
    } cases[] = {
        {"5K comes first and is inside 5K Walk", {"5K", "5K Walk"}, 1, wxID_OK, "5K"},
        {"the other order answers the row", {"5K Walk", "5K"}, 1, wxID_OK, "5K Walk"},
        {"rows sorted, first selected", {"Overall", "age group", "Masters"}, 0, wxID_OK, "age group"},
        {"no row", {"Overall"}, -1, wxID_OK, ""},
        {"Cancel", {"Overall"}, 0, wxID_CANCEL, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectOnlineCategory dialog(nullptr, c.texts, false);
        EXPECT_EQ(dialog.selection(), 0);
        EXPECT_EQ(answerDialog(dialog, c.row, c.button), c.button);
        EXPECT_EQ(dialog.chosen(), c.answer);
    }
    SelectOnlineCategory sorted(nullptr, {"Overall", "age group", "Masters"}, true);
    EXPECT_EQ(rowsOf(sorted), (std::vector<std::string>{"age group", "Masters", "Overall"}));
}

TEST_F(OnlineSelectionDialogs, RunSignUpEventIsFoundByNameIgnoringCase) {
    const std::vector<std::string> names = {"Half", "10K", "half", "5K"};
    SelectOnlineResults shown(nullptr, names);
    EXPECT_EQ(rowsOf(shown), (std::vector<std::string>{"10K", "5K", "Half", "half"}));
    EXPECT_EQ(shown.selection(), -1) << "a row starts selected";
    struct Case {
        const char* name;
        int row;
        int button;
        std::optional<size_t> answer;
    } cases[] = {
        {"the sorted row maps back to its place", 0, wxID_OK, 1},
        {"two names differing in case answer the first given", 3, wxID_OK, 0},
        {"no row", -1, wxID_OK, std::nullopt},
        {"Cancel", 1, wxID_CANCEL, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectOnlineResults dialog(nullptr, names);
        EXPECT_EQ(answerDialog(dialog, c.row, c.button), c.button);
        EXPECT_EQ(dialog.chosen(), c.answer);
    }
}

TEST_F(OnlineSelectionDialogs, EventbriteOrganizationAnswersTheChosenId) {
    const std::vector<std::pair<std::string, std::string>> organizations = {{"Zeta Runs", "9"}, {"Alpha Club", "4411"}};
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> organizations;
        int row;
        int button;
        const char* answer;
    } cases[] = {
        {"the second, in the order given", organizations, 1, wxID_OK, "4411"},
        {"OK on an empty list", {}, -1, wxID_OK, ""},
        {"Cancel", organizations, 0, wxID_CANCEL, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectEventbriteOrganization dialog(nullptr, c.organizations);
        if (!c.organizations.empty()) {
            EXPECT_EQ(rowsOf(dialog), (std::vector<std::string>{"Zeta Runs", "Alpha Club"}));
            EXPECT_EQ(dialog.selection(), 0);
        }
        EXPECT_EQ(answerDialog(dialog, c.row, c.button), c.button);
        EXPECT_EQ(dialog.chosenId(), c.answer);
    }
}

TEST_F(OnlineSelectionDialogs, XactEventIsPreselectedByIdAndAnswersTheChosenEvent) {
    // Two events share a name; a non-object element gets no row; the UTC date of "eventdate".
    Json::Value events;
    ASSERT_TRUE(Json::Reader().parse(R"([
        {"id": 7, "name": "Lake Run", "eventdate": 1717284600},
        {"id": 9, "name": "Hill Climb", "eventdate": 1704067199},
        "stray",
        {"id": 7, "name": "Lake Run", "eventdate": 1714780800}
    ])",
                                     events));
    struct Case {
        const char* name;
        std::optional<long long> preselect;
        int startRow;
        int row;  // -2: leave the start row
        int button;
        Json::Value answer;
    } cases[] = {
        {"the later of two equal ids starts selected", 7, 2, -2, wxID_OK, events[3]},
        {"an event of a shared name is told apart by its row", 9, 1, 0, wxID_OK, events[0]},
        {"no id matches: nothing selected, OK answers null", 8, -1, -2, wxID_OK, Json::Value()},
        {"no id given", std::nullopt, -1, -2, wxID_OK, Json::Value()},
        {"Cancel", 9, 1, -2, wxID_CANCEL, Json::Value()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectOnlineXactEvent dialog(nullptr, events, c.preselect);
        EXPECT_EQ(rowsOf(dialog), (std::vector<std::string>{"2024-06-01: Lake Run", "2023-12-31: Hill Climb",
                                                             "2024-05-04: Lake Run"}));
        EXPECT_EQ(dialog.selection(), c.startRow);
        EXPECT_EQ(answerDialog(dialog, c.row == -2 ? c.startRow : c.row, c.button), c.button);
        EXPECT_EQ(dialog.chosen(), c.answer);
    }
    SelectOnlineXactEvent empty(nullptr, Json::Value(Json::arrayValue), 7);
    EXPECT_EQ(answerDialog(empty, -1, wxID_OK), wxID_OK);
    EXPECT_TRUE(empty.chosen().isNull());
}

// Real keys: Return answers as OK does, on the row the keys left selected (or none), and
// Escape as Cancel does, in each of the dialogs.
class OnlineSelectionDialogsWithRealKeys : public qvtest::WxTest {};

TEST_F(OnlineSelectionDialogsWithRealKeys, ReturnIsOkAndEscapeIsCancel) {
    Json::Value events;
    ASSERT_TRUE(Json::Reader().parse(R"([{"id": 76, "name": "Lake Sprint", "eventdate": 1793347200},
                                         {"id": 77, "name": "Lake Run", "eventdate": 1793433600}])",
                                     events));
    using Shown = std::unique_ptr<SelectListDialog>;
    // Each dialog with its answer as text.
    struct Kind {
        const char* name;
        std::function<Shown()> make;
        std::function<std::string(const SelectListDialog&)> answer;
    };
    const Kind meta{"meta event",
                    [] { return Shown(new SelectOnlineCategory(nullptr, {"Lake Series", "Autumn Series"}, true)); },
                    [](const SelectListDialog& d) { return static_cast<const SelectOnlineCategory&>(d).chosen(); }};
    const Kind results{"RunSignUp event", [] { return Shown(new SelectOnlineResults(nullptr, {"Half", "10K"})); },
                       [](const SelectListDialog& d) {
                           const auto chosen = static_cast<const SelectOnlineResults&>(d).chosen();
                           return chosen ? std::to_string(*chosen) : std::string();
                       }};
    const Kind organization{
        "organization",
        [] { return Shown(new SelectEventbriteOrganization(nullptr, {{"Zeta Runs", "9"}, {"Alpha Club", "4411"}})); },
        [](const SelectListDialog& d) { return static_cast<const SelectEventbriteOrganization&>(d).chosenId(); }};
    const auto xactId = [](const SelectListDialog& d) {
        const Json::Value& chosen = static_cast<const SelectOnlineXactEvent&>(d).chosen();
        return chosen.isNull() ? std::string() : chosen["id"].asString();
    };
    const Kind xact{"Xact event", [&events] { return Shown(new SelectOnlineXactEvent(nullptr, events, 77)); }, xactId};
    const Kind unmatched{"Xact event, no id matching",
                         [&events] { return Shown(new SelectOnlineXactEvent(nullptr, events, 8)); }, xactId};
    struct Case {
        const Kind& kind;
        const char* keys;
        int code;
        const char* answer;
    } cases[] = {
        {meta, "Return", wxID_OK, "Autumn Series"},
        {meta, "Down Return", wxID_OK, "Lake Series"},
        {meta, "Escape", wxID_CANCEL, ""},
        // With no row chosen, the list does not choose its first one on taking the focus.
        {results, "Return", wxID_OK, ""},
        {results, "Escape", wxID_CANCEL, ""},
        {organization, "Return", wxID_OK, "9"},
        {organization, "Escape", wxID_CANCEL, ""},
        {xact, "Return", wxID_OK, "77"},
        {xact, "Up Return", wxID_OK, "76"},
        {xact, "Escape", wxID_CANCEL, ""},
        {unmatched, "Return", wxID_OK, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind.name) + ": " + c.keys);
        const Shown dialog = c.kind.make();
        qvtest::ModalAnswers keys({qvtest::ModalAnswers::keys(c.keys)});
        EXPECT_EQ(dialog->ShowModal(), c.code);
        EXPECT_FALSE(keys.timedOut());
        EXPECT_EQ(c.kind.answer(*dialog), c.answer);
    }
}

}  // namespace
