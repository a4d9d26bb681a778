// The choosers of events, fields and report placeholders, driven through their response
// tables as their windows drive them: every way out leaves the answer its callers rely on.

#include "racedb/form_file.h"
#include "racedb/selection_dialogs.h"
#include "results_test_race.h"
#include "support/form_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qvtest::writeFile;

class SelectionDialogs : public qvtest::OpenRaceTest {};

// One way out of GetEvent. Result and choice are compared separately because they don't follow
// each other: OK and Clear All both end with 1, yet only the integer tells a chosen line from a
// cleared one.
struct EventCase {
    const char* name;
    int line;  // selected before the button
    int button;
    int result;  // what the dialog ends with
    int choice;  // the caller's integer afterwards (it starts at 99)
};

TEST_F(SelectionDialogs, GetEventAnswersTheLinesIndex) {
    // The flag changes how A is listed: its line starts with "Select Event ->" where the other
    // lines show their index.
    addEvent("A")->select = 1;
    addEvent("B");
    addEvent("C");
    const EventCase cases[] = {
        {"OK on C", 2, DialogModel::kOk, 1, 2},
        {"OK on the select event", 0, DialogModel::kOk, 1, 0},
        {"OK with no line selected", -1, DialogModel::kOk, 1, -1},
        {"Clear All", 1, GetEvent::IDC_CLEAR_ALL, 1, -1},
        {"Cancel", 1, DialogModel::kCancel, 2, 99},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        // 99 is neither a line of this list nor the -1 for no choice, so an integer the dialog did
        // not touch can be recognised. Cancel must leave it so.
        int choice = 99;
        GetEvent dialog(choice, true);
        dialog.SetupWindow();
        EXPECT_EQ(dialog.lines,
                  (std::vector<std::string>{"Select Event -> A", "              1 B", "              2 C"}));
        EXPECT_EQ(dialog.selection, 0);
        EXPECT_EQ(dialog.caption, "Select Event");
        dialog.selection = c.line;
        // The table must answer the button at all; otherwise the two checks below would compare
        // values no handler had set.
        ASSERT_TRUE(dialog.respond(c.button));
        EXPECT_EQ(dialog.result(), c.result);
        EXPECT_EQ(choice, c.choice);
    }
    // The optional third argument replaces the default caption. It is in place after construction,
    // without SetupWindow.
    int choice = 0;
    GetEvent mapped(choice, false, "Select event you want mapped to \"Mat 3\"");
    EXPECT_EQ(mapped.caption, "Select event you want mapped to \"Mat 3\"");
}

// Shared by the GetField and GetHeader tests. The latter fills code with 0 and does not compare
// it.
struct ColumnCase {
    const char* name;
    int line;
    int button;
    int result;
    std::string choice;
    int code;  // GetField's code
};

// The result alone cannot separate the ways out, as Cancel and both Ignore buttons end with 2.
// Callers need the code (2, 101 or 133) or the choice, where a one-byte marker, \xFF or \xFE,
// stands in place of a field name.
TEST_F(SelectionDialogs, GetFieldTellsItsFourWaysOutApart) {
    writeFile(dir / "F.frm", qvtest::FormText()
                                 .labelled(2, "Bib", "39", 5, 6)
                                 .labelled(3, "Name", "5", 20, 6)
                                 .entry("5", 3, 30, 4, "")
                                 .text());
    // The dialogs get a bare pointer to the form, so it is held here for longer than any of them.
    FormPtr form(readFormFile((dir / "F.frm").string()));
    const ColumnCase cases[] = {
        {"OK", 1, DialogModel::kOk, 1, "Name", 1},
        {"OK without a line", -1, DialogModel::kOk, 1, "", 1},
        {"Cancel", 1, DialogModel::kCancel, 2, "", 2},
        {"Ignore", 1, ColumnChoice::IDC_IGNORE, 2, "\xFF", 101},
        {"Ignore all remaining fields", 1, ColumnChoice::IDC_IGNORE_ALL, 2, "\xFE", 133},
    };
    for (const ColumnCase& c : cases) {
        SCOPED_TRACE(c.name);
        GetField dialog("Last name", form.get());
        dialog.SetupWindow();
        EXPECT_EQ(dialog.columnText, "Last name");
        EXPECT_EQ(dialog.lines, (std::vector<std::string>{"Bib", "Name"})) << "fields with names only";
        dialog.selection = c.line;
        ASSERT_TRUE(dialog.respond(c.button));
        EXPECT_EQ(dialog.result(), c.result);
        // OK without a line still gives code 1, so only the empty choice shows that no field was
        // picked.
        EXPECT_EQ(dialog.choice, c.choice);
        EXPECT_EQ(dialog.code, c.code);
    }
}

// Unlike in GetField, Ignore has a result of its own here, 5, while Ignore all shares 2 with
// Cancel and differs from it only by the \xFE in choice.
TEST_F(SelectionDialogs, GetHeaderOffersThePlaceholdersOfTheOnlineSystem) {
    const ColumnCase cases[] = {
        {"OK", 4, DialogModel::kOk, 1, "[TIME]", 0},
        {"Cancel", 4, DialogModel::kCancel, 2, "", 0},
        {"Ignore ends with 5", 4, ColumnChoice::IDC_IGNORE, 5, "\xFF", 0},
        {"Ignore all ends like Cancel", 4, ColumnChoice::IDC_IGNORE_ALL, 2, "\xFE", 0},
    };
    for (const ColumnCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument selects the list of placeholders: 0 gives eight lines, kMyLapsSystem
        // gives 27.
        GetHeader dialog("Finish", 0);
        dialog.SetupWindow();
        ASSERT_EQ(dialog.lines.size(), 8u);
        dialog.selection = c.line;
        ASSERT_TRUE(dialog.respond(c.button));
        EXPECT_EQ(dialog.result(), c.result);
        EXPECT_EQ(dialog.choice, c.choice);
    }
    GetHeader myLaps("Finish", GetHeader::kMyLapsSystem);
    myLaps.SetupWindow();
    ASSERT_EQ(myLaps.lines.size(), 27u);
    EXPECT_EQ(myLaps.lines.front(), "[PLACE]");
    EXPECT_EQ(myLaps.lines.back(), "[SPLIT_40K_TIME]");
    EXPECT_EQ(myLaps.prompt.substr(0, 37), "Select a placeholder for each column.");
}

TEST_F(SelectionDialogs, GetPXHeaderAnswersTheFieldIdOfTheChosenLine) {
    // The middle entry has no fieldId and must be dropped, since choosing it could give no answer.
    // The last id is a JSON number, not a string.
    writeFile(dir / "PellmarkMapping.txt",
              R"({"data": [{"fieldLabel": "Final Time", "fieldId": "ft-1"}, {"fieldLabel": "No id"},)"
              R"( {"fieldLabel": "Gun Time", "fieldId": 77}]})");
    GetPXHeader dialog("Finish", dir.folder() + "PellmarkMapping.txt");
    dialog.SetupWindow();
    EXPECT_EQ(dialog.lines, (std::vector<std::string>{"Final Time", "Gun Time"}));
    EXPECT_EQ(dialog.columnText, "Finish");
    dialog.selection = 1;
    ASSERT_TRUE(dialog.respond(DialogModel::kOk)) << "GetHeader's table answers";
    EXPECT_EQ(dialog.choice, "77");
    EXPECT_EQ(dialog.result(), 1);

    // Without a mapping file the dialog still works: it has no lines and keeps the default prompt,
    // and Ignore ends it as it does in GetHeader.
    GetPXHeader missing("Finish", dir.folder() + "none.txt");
    missing.SetupWindow();
    EXPECT_TRUE(missing.lines.empty());
    EXPECT_TRUE(missing.columnText.empty());
    EXPECT_EQ(missing.prompt, ColumnChoice::kDefaultPrompt);
    ASSERT_TRUE(missing.respond(ColumnChoice::IDC_IGNORE));
    EXPECT_EQ(missing.result(), GetHeader::kIgnoredResult);
    EXPECT_EQ(missing.choice, "\xFF");
}

}  // namespace
