#include "core/ui_host.h"
#include "racedb/field_def.h"
#include "racedb/form_file.h"
#include "support/test_support.h"
#include "racedb/race_windows.h"
#include "support/scoped_install.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qvtest::TempDir;

// Lines joined with CR LF, then the form feed.
std::string formText(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out + "\f";
}

FormPtr readForm(const TempDir& dir, const std::string& bytes) {
    qvtest::writeFile(dir / "T.frm", bytes);
    return FormPtr(readFormFile((dir / "T.frm").string()));
}

std::vector<FieldDef*> entries(FieldDef* form) {
    std::vector<FieldDef*> out;
    for (; form; form = form->next) out.push_back(form);
    return out;
}

TEST(FormFile, FixtureRoundTripsByteForByte) {
    TempDir dir;
    std::string original = qvtest::readFile(qvtest::fixturePath("races/record_engine/RACE.frm"));
    FormPtr form(readFormFile(qvtest::fixturePath("races/record_engine/RACE.frm").string()));
    ASSERT_TRUE(form);
    ASSERT_TRUE(writeFormFile((dir / "copy.frm").string(), form.get()));
    EXPECT_EQ(qvtest::readFile(dir / "copy.frm"), original);

    auto all = entries(form.get());
    ASSERT_EQ(all.size(), 11u);  // the two template entries merge into DOB
    EXPECT_EQ(all[0]->kind, 0x80);
    EXPECT_EQ(all[0]->row, 24);
    EXPECT_EQ(all[0]->col, 80);
    FieldDef* bib = all[2];
    EXPECT_EQ(bib->kind, 0x39);
    EXPECT_STREQ(bib->name, "Bib");
    EXPECT_EQ(bib->name, all[1]->text);  // the label's own text, not a copy
    EXPECT_EQ(bib->position, 80 * 2 + 6 + 1);
    EXPECT_EQ(bib->entryNumber, 3);
    FieldDef* dob = all[6];
    EXPECT_EQ(dob->templateText, "  /  /  ");
    EXPECT_EQ(all[7]->entryNumber, 8);  // template entries take no number
    EXPECT_EQ(recordLength(form.get()), 39);
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
}

TEST(FormFile, ReadingRules) {
    TempDir dir;
    FormPtr form = readForm(dir, formText({
                                     "81", "24 80", "7",  "0", "",            // header
                                     "0",  "2 1",   "7",  "0", "",            // label without text: dropped
                                     "0",  "2 1",   "7",  "3", "Bib",         //
                                     "11", "2 6",   "7",  "5", "",            // Bib
                                     "41", "2 8",   "70", "1", "-",           // template in Bib
                                     "41", "2 8",   "70", "1", "+",           // same cell again: later wins
                                     "41", "2 40",  "70", "1", "x",           // under no field: dropped
                                     "5",  "3 6",   "7",  "0", "",            // data field of length 0: dropped
                                     "0",  "4 1",   "7",  "2", "LongerText",  // length raised to the text
                                     "0",  "5 1",   "7",  "3", "One",         // a label followed by a label
                                     "0",  "5 5",   "7",  "3", "Two",         //
                                     "5",  "5 9",   "7",  "4", "",            // named Two
                                 }));
    ASSERT_TRUE(form);
    auto all = entries(form.get());
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[2]->templateText, "  +  ");
    EXPECT_EQ(all[3]->length, 10);
    EXPECT_STREQ(all[6]->name, "Two");
    // Numbers only grow; dropped entries keep theirs.
    EXPECT_EQ(all[1]->entryNumber, 3);
    EXPECT_EQ(all[2]->entryNumber, 4);
    EXPECT_EQ(all[3]->entryNumber, 6);
}

TEST(FormFile, OldFormatIsWrittenBackInRowColumnFormat) {
    TempDir dir;
    // Old format: linear positions; the first entry takes the 24 x 80 screen.
    FormPtr form =
        readForm(dir, formText({"80", "0", "7", "0", "", "0", "162", "7", "3", "Bib", "1", "166", "7", "4", ""}));
    ASSERT_TRUE(form);
    auto all = entries(form.get());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->row, 24);
    EXPECT_EQ(all[0]->col, 80);
    EXPECT_EQ(all[1]->row, 2);
    EXPECT_EQ(all[1]->col, 1);
    EXPECT_EQ(all[2]->col, 5);
    ASSERT_TRUE(writeFormFile((dir / "out.frm").string(), form.get()));
    EXPECT_EQ(qvtest::readFile(dir / "out.frm"),
              formText({"81", "24 80", "7", "0", "", "0", "2 1", "7", "3", "Bib", "1", "2 5", "7", "4", ""}));
}

TEST(FormFile, BareLineFeedsAndBlankLineAfterText) {
    TempDir dir;
    FormPtr form = readForm(dir, "81\n24 80\n7\n0\n\n0\n2 1\n7\n3\nBib\n\n11\n2 6\n7\n5\n\n\f");
    ASSERT_TRUE(form);
    auto all = entries(form.get());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_TRUE(isDataField(all[2]));
    EXPECT_STREQ(all[2]->name, "Bib");
}

TEST(FormFile, DuplicateNamesAreWarnedOnceAndTheFirstIsFound) {
    TempDir dir;
    auto& host = ui::HeadlessUi::instance();
    host.reset();
    FormPtr form =
        readForm(dir, formText({"81", "24 80", "7", "0",   "",  "0", "2 1",  "7", "4",   "Name", "5", "2 6", "7",
                                "9",  "",      "0", "3 1", "7", "4", "NAME", "5", "3 6", "7",    "9", ""}));
    ASSERT_TRUE(form);
    auto boxes = host.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Warning: Two fields have same name:\n Name");
    int number = 0;
    FieldDef* label = findFieldInList(form.get(), "name  ", &number);
    ASSERT_TRUE(label);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(label->next->row, 2);
    EXPECT_EQ(findFieldInList(form.get(), "   ", &number), nullptr);
    EXPECT_EQ(number, -1);
    EXPECT_EQ(findFieldByLabel(form.get(), "nothing", &number), nullptr);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(findFieldByNumber(form.get(), 3), label->next);
    EXPECT_EQ(findFieldByNumber(form.get(), 2), nullptr);  // a label
}

TEST(FormFile, MissingFileGivesNoForm) {
    EXPECT_EQ(readFormFile("/nonexistent/folder/X.frm"), nullptr);
    EXPECT_FALSE(writeFormFile("/nonexistent/folder/X.frm", nullptr));
}

TEST(FormFile, CopyKeepsTextsShared) {
    TempDir dir;
    FormPtr form(readFormFile(qvtest::fixturePath("races/record_engine/RACE.frm").string()));
    ASSERT_TRUE(form);
    FormPtr copy(copyFieldList(form.get()));
    auto a = entries(form.get()), b = entries(copy.get());
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i]->text, b[i]->text);
        EXPECT_EQ(b[i]->entryText, nullptr);
        EXPECT_EQ(b[i]->prev, i ? b[i - 1] : nullptr);
    }
}

TEST(FormCursor, NextAndPreviousFieldWrapAndSkipProtected) {
    TempDir dir;
    FormPtr form(readFormFile(qvtest::fixturePath("races/record_engine/RACE.frm").string()));
    auto all = entries(form.get());
    FieldDef *bib = all[2], *name = all[4], *age = all[10];
    struct NotedFocus : RaceWindows {
        std::vector<FieldDef*> fields;
        void focusField(FieldDef& f) override { fields.push_back(&f); }
    } focus;
    qvtest::ScopedInstall<RaceWindows> installed(raceWindowsSlot(), focus);
    const std::vector<FieldDef*>& focused = focus.fields;
    bib->editControl = reinterpret_cast<REdit*>(bib);  // any non-null control

    EXPECT_EQ(nextField(age, false), bib);  // wraps
    EXPECT_EQ(focused, std::vector<FieldDef*>{bib});
    EXPECT_EQ(prevField(bib), age);
    name->flags |= kFlagProtected;
    EXPECT_EQ(nextField(bib, false), all[6]);
    EXPECT_EQ(nextField(bib, true), name);
    for (FieldDef* f : all)
        if (isDataField(f)) f->flags |= kFlagProtected;
    EXPECT_EQ(nextField(bib, false), nullptr);
    EXPECT_EQ(prevField(bib), nullptr);
    EXPECT_EQ(nextField(age, true), bib);
    bib->editControl = nullptr;
}

}  // namespace
