// The screen designer's form model and its save: edits on the fixture form (add, move, cut,
// paste, relabel, length, kind, justification), the checks before a save, the files a save
// writes, and the data file converted to the new layout, checked by a reader of its own.

#include "core/ui_host.h"
#include "racedb/field_properties.h"
#include "racedb/form_file.h"
#include "racedb/form_layout.h"
#include "racedb/form_save.h"
#include "support/form_text.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvtest::readFile;
using qvtest::TempDir;
using qvtest::writeFile;
using ui::BoxAnswer;

constexpr CellSize kCell{8, 20};

ui::HeadlessUi& headless() { return ui::HeadlessUi::instance(); }

// A point inside the cell of the row and column.
LayoutPoint cellPoint(int row, int col) { return {col * kCell.width + 3, row * kCell.height + 5}; }

// The fixture race "RACE": Bib (5, right-justified), Name (20), DOB (8, template), Sex (1)
// and Age (3, right-justified); six records, record 3 deleted.
class FormDesigner : public ::testing::Test {
protected:
    void SetUp() override {
        headless().reset();
        qvtest::copyFixture("races/record_engine", dir.path());
        oldData = readFile(dir / "RACE.DTA");
        oldForm = readFile(dir / "RACE.frm");
    }
    void TearDown() override { headless().reset(); }

    std::unique_ptr<FormLayout> open() {
        FormPtr form(readFormFile((dir / "RACE.frm").string()));
        return std::make_unique<FormLayout>(std::move(form), kCell, 80, 24);
    }
    // Field Properties in designer mode, with the given control changes, then OK.
    static std::function<bool(FieldDef&)> properties(std::function<void(FieldInfoControls&)> change) {
        return [change](FieldDef& field) {
            FieldInfo dialog(field, true);
            dialog.SetupWindow();
            change(dialog.controls);
            dialog.respond(DialogModel::kOk);
            return dialog.result() == DialogModel::kOk;
        };
    }
    // Labels and data fields after the header as "text" / "[name length kind]" at row:col.
    static std::vector<std::string> describe(const FieldDef* form) {
        std::vector<std::string> out;
        for (const FieldDef* e = form ? form->next : nullptr; e; e = e->next) {
            std::string s = std::to_string(e->row) + ":" + std::to_string(e->col) + " ";
            if (isDataField(e))
                s += "[" + std::string(e->name ? e->name : "") + " " + std::to_string(e->length) + " " +
                     std::to_string(e->kind) + "]";
            else s += e->text ? e->text : "";
            out.push_back(s);
        }
        return out;
    }

    TempDir dir;
    std::string oldData, oldForm;
};

// Fixed-width fields of a data file, split by widths that the test states itself.
std::vector<std::vector<std::string>> readRecords(const std::string& bytes, const std::vector<int>& widths) {
    int length = 2;
    for (int w : widths) length += w;
    std::vector<std::vector<std::string>> out;
    for (size_t at = 0; at + static_cast<size_t>(length) <= bytes.size(); at += static_cast<size_t>(length)) {
        std::vector<std::string> fields;
        size_t p = at;
        for (int w : widths) {
            fields.push_back(bytes.substr(p, static_cast<size_t>(w)));
            p += static_cast<size_t>(w);
        }
        EXPECT_EQ(bytes.substr(p, 2), "\r\n") << "record at byte " << at;
        out.push_back(fields);
    }
    EXPECT_EQ(bytes.size() % static_cast<size_t>(length), 0u) << "a partial record";
    return out;
}

TEST_F(FormDesigner, EditsOfTheFixtureFormAreSavedAndTheDataFileConverted) {
    auto layout = open();
    // Name: 25 wide and upper case; Bib: 4 wide.
    layout->editField = properties([](FieldInfoControls& c) {
        c.length = "25";
        c.searchLength = "25";
    });
    layout->setCursor(cellPoint(3, 10));
    ASSERT_NE(layout->current, nullptr);
    layout->properties();
    layout->current->kind = (layout->current->kind & ~kKindTypeMask) | kTypeUpper;
    layout->editField = properties([](FieldInfoControls& c) { c.length = "4"; });
    layout->setCursor(cellPoint(2, 6));
    layout->properties();
    // Sex: 3 wide and right-justified, then moved with its label below Age: Age and Sex change
    // places in the record.
    layout->editField = properties([](FieldInfoControls& c) {
        c.length = "3";
        c.rightJustified = true;
    });
    layout->setCursor(cellPoint(5, 6));
    layout->properties();
    const FieldDef* sex = layout->current;
    ASSERT_TRUE(sex && sex->rightJustified());
    for (int col : {1, 6}) {
        layout->setCursor(cellPoint(5, col));
        layout->cut();
        layout->setCursor(cellPoint(7, col));
        layout->paste();
    }
    // The DOB label renamed: its field keeps no values (the label names the field).
    headless().scriptInput(std::string("Birth"));
    layout->setCursor(cellPoint(4, 1));
    layout->properties();
    // A new field "Club" on row 8; its label comes from its name.
    layout->setCursor(cellPoint(8, 12));
    FieldDef* club = layout->newField();
    FieldInfo clubDialog(*club, true);
    clubDialog.SetupWindow();
    EXPECT_EQ(clubDialog.controls.name, "?") << "a new field right after another field has no name";
    clubDialog.controls.name = "Club";
    clubDialog.controls.length = "10";
    clubDialog.respond(DialogModel::kOk);
    layout->newFieldClosed(club, true);
    // A copied label pasted and deleted again leaves the rest as it was.
    layout->setCursor(cellPoint(2, 1));
    layout->copy();
    layout->setCursor(cellPoint(10, 1));
    layout->paste();
    layout->remove();

    EXPECT_EQ(describe(layout->header()),
              (std::vector<std::string>{"2:1 Bib", "2:6 [Bib 4 57]", "3:1 Name", "3:6 [Name 25 19]", "4:1 Birth",
                                        "4:6 [Birth 8 5]", "5:20 Age", "5:25 [Age 3 9]", "7:1 Sex", "7:6 [Sex 3 12]",
                                        "8:7 Club", "8:12 [Club 10 5]"}));
    ASSERT_TRUE(layout->checkForSave());
    headless().scriptAnswer(BoxAnswer::Yes);
    ASSERT_EQ(saveDesignedForm(layout->header(), 30, 90, dir.folder(), "RACE"), FormSaveResult::Saved);
    ASSERT_EQ(headless().boxes().size(), 1u);
    EXPECT_EQ(headless().boxes()[0].text, "Okay to rebuild the database?");

    // The old files are kept; the new form reads back as designed.
    EXPECT_EQ(readFile(dir / "RACE.DDD"), oldData);
    std::string fff = oldForm;
    for (size_t at; (at = fff.find("\r\n")) != std::string::npos;) fff.replace(at, 2, "\n");
    EXPECT_EQ(readFile(dir / "RACE.FFF"), fff + "\n\x1a");  // the form feed is a line of its own
    FormPtr saved(readFormFile((dir / "RACE.frm").string()));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->row, 30);
    EXPECT_EQ(saved->col, 90);
    EXPECT_EQ(describe(saved.get()), describe(layout->header()));
    EXPECT_EQ(findFieldInList(saved.get(), "Birth")->next->templateText, "  /  /  ");
    EXPECT_NE(readFile(dir / "RACE.val.xml").find("<field name=\"Sex\">"), std::string::npos)
        << "Sex's case rule, set as its type asks, is kept in the validation file";

    // Each record in the new layout: Bib 4, Name 25, Birth 8, Age 3, Sex 3, Club 10.
    const std::vector<std::vector<std::string>> before = readRecords(oldData, {5, 20, 8, 1, 3});
    const std::vector<std::vector<std::string>> after = readRecords(readFile(dir / "RACE.DTA"), {4, 25, 8, 3, 3, 10});
    ASSERT_EQ(after.size(), before.size());
    const std::vector<std::vector<std::string>> expected = {
        {"   0", std::string(25, ' '), "        ", "   ", "   ", std::string(10, ' ')},
        {" 101", "SMITH JOHN               ", "        ", " 44", "  M", std::string(10, ' ')},
        {" 102", "JONES MARY               ", "        ", " 33", "  F", std::string(10, ' ')},
        {"\\103", "SMITHERS ANN             ", "        ", " 39", "  F", std::string(10, ' ')},
        {"  17", "SMALL ANN                ", "        ", "  8", "  F", std::string(10, ' ')},
        {" 200", "ADAMS BOB                ", "        ", " 54", "  M", std::string(10, ' ')},
    };
    ASSERT_EQ(before[3][0][0], '\\') << "the fixture's record 3 is deleted";
    EXPECT_EQ(after, expected);
}

TEST_F(FormDesigner, ARenamedLabelKeepsTheDataFile) {
    auto layout = open();
    headless().scriptInput(std::string("MF"));
    layout->setCursor(cellPoint(5, 1));
    layout->properties();  // Sex's label
    ASSERT_TRUE(layout->checkForSave());
    ASSERT_EQ(saveDesignedForm(layout->header(), 24, 80, dir.folder(), "RACE"), FormSaveResult::Saved);
    EXPECT_TRUE(headless().boxes().empty()) << "no rebuild question";
    EXPECT_EQ(readFile(dir / "RACE.DTA"), oldData);
    EXPECT_FALSE(fs::exists(dir / "RACE.DDD"));
    FormPtr saved(readFormFile((dir / "RACE.frm").string()));
    EXPECT_NE(findFieldInList(saved.get(), "MF"), nullptr);
}

TEST_F(FormDesigner, FieldsOfOneLengthThatChangePlacesTakeTheirValuesAlong) {
    // Zip and Age, both 3 wide, change places: the lengths stay, the values move with them.
    writeFile(dir / "RACE.frm", qvtest::FormText()
                                    .labelled(2, "Bib", "39", 5, 6)
                                    .labelled(3, "Zip", "5", 3, 6)
                                    .labelled(4, "Age", "9", 3, 6)
                                    .text());
    writeFile(dir / "RACE.DTA", "    0      \r\n  101123 44\r\n\\ 102456 33\r\n");
    auto layout = open();
    for (int col : {1, 6}) {
        layout->setCursor(cellPoint(3, col));
        layout->cut();
        layout->setCursor(cellPoint(5, col));
        layout->paste();
    }
    ASSERT_TRUE(layout->checkForSave());
    headless().scriptAnswer(BoxAnswer::Yes);
    ASSERT_EQ(saveDesignedForm(layout->header(), 24, 80, dir.folder(), "RACE"), FormSaveResult::Saved);
    ASSERT_EQ(headless().boxes().size(), 1u) << "the rebuild question";
    EXPECT_EQ(readRecords(readFile(dir / "RACE.DTA"), {5, 3, 3}),
              (std::vector<std::vector<std::string>>{
                  {"    0", "   ", "   "}, {"  101", " 44", "123"}, {"\\ 102", " 33", "456"}}));
}

TEST_F(FormDesigner, ADeclinedRebuildWritesNothing) {
    auto layout = open();
    layout->editField = properties([](FieldInfoControls& c) { c.length = "30"; });
    layout->setCursor(cellPoint(3, 6));
    layout->properties();
    ASSERT_TRUE(layout->checkForSave());
    headless().scriptAnswer(BoxAnswer::No);
    EXPECT_EQ(saveDesignedForm(layout->header(), 24, 80, dir.folder(), "RACE"), FormSaveResult::Declined);
    EXPECT_EQ(readFile(dir / "RACE.DTA"), oldData);
    EXPECT_EQ(readFile(dir / "RACE.frm"), oldForm);
    EXPECT_FALSE(fs::exists(dir / "RACE.FFF"));
    EXPECT_FALSE(fs::exists(dir / "RACE.DDD"));
}

TEST_F(FormDesigner, AFailedRebuildKeepsTheOldFiles) {
    // The copy of the data file cannot be made (a folder holds its name): the form and the data
    // file stay, and the user is told.
    auto layout = open();
    layout->editField = properties([](FieldInfoControls& c) { c.length = "30"; });
    layout->setCursor(cellPoint(3, 6));
    layout->properties();
    ASSERT_TRUE(layout->checkForSave());
    fs::create_directories(dir / "RACE.DDD" / "in the way");
    headless().reset();
    headless().scriptAnswer(BoxAnswer::Yes);
    EXPECT_EQ(saveDesignedForm(layout->header(), 24, 80, dir.folder(), "RACE"), FormSaveResult::Failed);
    EXPECT_EQ(readFile(dir / "RACE.DTA"), oldData);
    EXPECT_EQ(readFile(dir / "RACE.frm"), oldForm);
    EXPECT_FALSE(fs::exists(dir / "RACE.FFF"));
    ASSERT_EQ(headless().boxes().size(), 2u);
    EXPECT_EQ(headless().boxes()[1].text, "Can't open database file " + dir.folder() + "RACE.DDD");
}

TEST_F(FormDesigner, ARebuildKilledHalfwayLosesNothing) {
    // A large data file, converted by a child that is killed in the middle of the conversion.
    std::string big;
    for (int i = 0; i < 200000; ++i)
        big += qvtest::fitted(std::to_string(i), 5, true) + qvtest::fitted("RUNNER " + std::to_string(i), 20, false) +
               "01/01/90M 30\r\n";
    writeFile(dir / "RACE.DTA", big);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        auto layout = open();
        FieldDef* name = findFieldInList(layout->header(), "Name")->next;
        name->length = 30;
        headless().scriptAnswer(BoxAnswer::Yes);
        FormSaveOptions options;
        options.progress = [&](int record) {
            if (record != 50000) return;
            char c = 'r';
            if (::write(pipeFds[1], &c, 1) != 1) ::_exit(2);
            for (;;) ::pause();
        };
        (void)saveDesignedForm(layout->header(), 24, 80, dir.folder(), "RACE", options);
        ::_exit(3);
    }
    ::close(pipeFds[1]);
    char c = 0;
    ASSERT_EQ(::read(pipeFds[0], &c, 1), 1) << "the rebuild ended before its middle";
    ::close(pipeFds[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(readFile(dir / "RACE.DTA") == big) << "the data file changed";
    EXPECT_EQ(readFile(dir / "RACE.frm"), oldForm);
    EXPECT_TRUE(readFile(dir / "RACE.DDD") == big) << "the copy of the data file is whole";
}

TEST_F(FormDesigner, ARebuildWhoseWriteFailsMidwayKeepsTheOldDataFile) {
    // The converted file grows beyond what the process may write to one file: the copy of the
    // old data file fits, the new layout's does not, so its writing fails in the middle.
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += qvtest::fitted(std::to_string(i), 5, true) + qvtest::fitted("RUNNER " + std::to_string(i), 20, false) +
               "01/01/90M 30\r\n";
    writeFile(dir / "RACE.DTA", big);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = big.size() + 4096;
        rlimit fileSize{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) ::_exit(2);
        auto layout = open();
        findFieldInList(layout->header(), "Name")->next->length = 30;
        headless().scriptAnswer(BoxAnswer::Yes);
        const FormSaveResult result = saveDesignedForm(layout->header(), 24, 80, dir.folder(), "RACE");
        ::_exit(result == FormSaveResult::Failed ? 0 : 1);
    }
    int status = 0;
    ASSERT_TRUE(qvtest::waitForChild(child, status, std::chrono::seconds(60)));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reports its failure";
    EXPECT_TRUE(readFile(dir / "RACE.DTA") == big) << "the data file changed";
    EXPECT_EQ(readFile(dir / "RACE.frm"), oldForm);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"RACE.DDD", "RACE.DTA", "RACE.frm", "RACE.val.xml"}))
        << "no temporary file stays";
}

struct OverlapCase {
    const char* name;
    std::string form;
    const char* message;  // the box that refuses the save; empty when it passes
};

TEST_F(FormDesigner, ChecksBeforeASave) {
    using qvtest::FormText;
    const OverlapCase cases[] = {
        {"a label running into its field", FormText().entry("0", 2, 1, 6, "Number").entry("5", 2, 6, 5, "").text(),
         "Field Number overlaps another field\nor is off screen.\nGo back and fix."},
        {"two fields without labels", FormText().entry("5", 2, 1, 6, "").entry("5", 2, 6, 3, "").text(),
         "Fields overlap.\nGo back and fix."},
        {"a named field running into the next element",
         FormText().labelled(2, "Bib", "5", 5, 6).entry("0", 2, 10, 3, "Age").entry("5", 2, 14, 3, "").text(),
         "Field Bib overlaps another field\nor is off screen.\nGo back and fix."},
        {"a field past the last column reaching the next row",
         FormText().labelled(2, "Bib", "5", 10, 75).labelled(3, "Age", "5", 3, 6).text(),
         "Field Bib overlaps another field\nor is off screen.\nGo back and fix."},
        {"names differing in case", FormText().labelled(2, "Bib", "5", 5, 6).labelled(3, "BIB", "5", 5, 6).text(),
         "Error: Two fields have same name:\n Bib"},
        {"a field without a label", FormText().labelled(2, "Bib", "5", 5, 6).entry("5", 2, 20, 3, "").text(),
         "Error: The field after Bib has no label."},
        {"a field touching the next label",
         FormText().labelled(2, "Bib", "5", 5, 6).entry("0", 2, 11, 3, "Age").entry("5", 2, 15, 3, "").text(), ""},
    };
    for (const OverlapCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / "T.frm", c.form);
        FormLayout layout(FormPtr(readFormFile((dir / "T.frm").string())), kCell, 80, 24);
        headless().reset();
        EXPECT_EQ(layout.checkForSave(), std::string(c.message).empty());
        std::vector<ui::HeadlessUi::ShownBox> boxes = headless().boxes();
        if (std::string(c.message).empty()) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.message);
        }
    }
}

TEST_F(FormDesigner, ACopyOwnsItsNameAndValues) {
    auto layout = open();
    FieldDef* dobLabel = findFieldInList(layout->header(), "DOB");
    FieldDef* dob = dobLabel->next;
    dob->allowedValues = {"01/01/90"};
    layout->setCursor(cellPoint(4, 6));
    ASSERT_EQ(layout->current, dob);
    layout->copy();
    layout->setCursor(cellPoint(12, 30));
    layout->paste();
    FieldDef* copy = layout->current;
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, dob);
    // The original goes: its label renamed, then both cut and deleted.
    headless().scriptInput(std::string("Born"));
    layout->setCursor(cellPoint(4, 1));
    layout->properties();
    layout->setCursor(cellPoint(4, 6));
    layout->cut();
    layout->setCursor(cellPoint(4, 1));
    layout->remove();
    layout->setCursor(cellPoint(12, 30));
    layout->copy();  // the clipboard's old element (the cut DOB) is freed
    ASSERT_NE(copy->name, nullptr);
    EXPECT_STREQ(copy->name, "DOB");
    EXPECT_EQ(copy->allowedValues, std::vector<std::string>{"01/01/90"});
    EXPECT_EQ(copy->templateText, "  /  /  ");
}

TEST_F(FormDesigner, MovesByKeyAndByMouse) {
    auto layout = open();
    const LayoutRect client{0, 0, 80 * kCell.width, 24 * kCell.height};
    // The Age label (5:20) moves left by key up to one blank cell after Sex's field (5:6).
    layout->setCursor(cellPoint(5, 20));
    ASSERT_STREQ(layout->current->text, "Age");
    EXPECT_TRUE(layout->moveCurrent(-1, 0, client));
    EXPECT_EQ(layout->current->col, 19);
    EXPECT_EQ(layout->marked, layout->current);
    for (int i = 0; i < 11; ++i) layout->moveCurrent(-1, 0, client);
    EXPECT_EQ(layout->current->col, 8) << "stops one blank cell after Sex's field";
    layout->setCursor(cellPoint(2, 1));
    EXPECT_FALSE(layout->moveCurrent(0, -3, client)) << "out of the client area";
    // A drag released over DOB's field lands one cell right and down until it is free (past
    // the Age label on row 5).
    layout->setCursor(cellPoint(2, 1));
    FieldDef* bibLabel = layout->current;
    LayoutRect drop = layout->rectOf(*bibLabel);
    const int dx = 6 * kCell.width + 3, dy = 2 * kCell.height - 4;
    drop.left += dx, drop.right += dx, drop.top += dy, drop.bottom += dy;
    layout->dropCurrent(drop);
    ASSERT_NE(layout->current, nullptr);
    EXPECT_STREQ(layout->current->text, "Bib");
    EXPECT_EQ(layout->current->row, 6);
    EXPECT_EQ(layout->current->col, 10);
    EXPECT_TRUE(layout->modified);
}

TEST_F(FormDesigner, NewElementsAndTheirRules) {
    auto layout = open();
    // New Field in column 3 lands in column 7; cancelled it stays as made.
    layout->setCursor(cellPoint(15, 3));
    FieldDef* f = layout->newField();
    layout->newFieldClosed(f, false);
    EXPECT_EQ(f->col, 7);
    EXPECT_EQ(f->length, 5);
    EXPECT_EQ(f->kind, kTypeAny);
    EXPECT_EQ(f->name, nullptr);
    // New Label with an empty text is a zero-length label; Properties refuses to empty one.
    headless().scriptInput(std::string("   "));
    layout->setCursor(cellPoint(16, 2));
    layout->newLabel();
    ASSERT_NE(layout->current, nullptr);
    EXPECT_EQ(layout->current->length, 0);
    headless().scriptInput(std::string(""));
    layout->setCursor(cellPoint(2, 1));
    layout->properties();
    EXPECT_STREQ(layout->current->text, "Bib");
    // Paste onto an element is refused; Properties on nothing says where.
    layout->copy();
    layout->paste();
    layout->setCursor({790, 470});
    layout->properties();
    std::vector<ui::HeadlessUi::ShownBox> boxes = headless().boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Cannot have a zero-length label");
    EXPECT_EQ(boxes[1].text, "Can't paste over an existing field");
    EXPECT_EQ(boxes[2].text, "Not a field.  x: 790, y: 470");
    // Resizing gives the grid; a paste right of the last column wraps.
    layout->resize(40 * kCell.width + 5, 10 * kCell.height + 3);
    EXPECT_EQ(layout->columns, 40);
    EXPECT_EQ(layout->rows, 12);
    layout->pasteAt({45 * kCell.width, 20 * kCell.height});
    EXPECT_EQ(layout->current->col, 5);
}

}  // namespace
