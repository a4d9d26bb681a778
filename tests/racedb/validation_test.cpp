#include "core/ui_host.h"
#include "racedb/record_engine.h"
#include "racedb/search_area.h"
#include "racedb/validation_file.h"
#include "record_fixture_helpers.h"
#include "support/form_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

using qvtest::OpenRace;
using qvtest::TempDir;

using qvtest::FormText;

// A race folder with a form of three named fields and a search field.
void writeValidationRace(const TempDir& dir) {
    qvtest::writeFile(dir / "RACE.frm", FormText()
                                            .labelled(1, "Team \"A\" & B", "5", 10, 20)
                                            .labelled(2, "Relay fields", "5", 5, 20)
                                            .labelled(3, "Bib", "11", 6, 20)
                                            .text());
    qvtest::writeFile(dir / "RACE.DTA", "");
}

FieldDef* field(RecordEngine& db, const char* name) { return db.findField(name)->next; }

TEST(Validation, WrittenWithEscapingAndReadBackToTheSameSettings) {
    TempDir dir;
    writeValidationRace(dir);
    {
        OpenRace race(dir, "RACE");
        ASSERT_TRUE(std::filesystem::exists(dir / "RACE.val.xml"));  // written when missing
        RecordEngine& db = race.db();
        FieldDef* team = field(db, "Team \"A\" & B");
        team->flags |= kFlagProtected | kFlagDatabaseSearch | kFlagDatabaseView;
        team->isDate = team->isTime = team->typeAhead = 1;
        team->allowedValues = {"A&B", "<x>"};
        team->caseRule = kCaseUpper;
        field(db, "Relay fields")->flags |= kFlagRequired;
        FieldDef* bib = field(db, "Bib");
        bib->searchLength = 4;
        bib->flags |= kFlagMax | kFlagMin | kFlagNumber | kFlagRequired;
        bib->maxValue = 9999;
        bib->minValue = -1;
        db.writeValidation();
    }
    EXPECT_EQ(qvtest::readFile(dir / "RACE.val.xml"),
              "<fields>\n"
              "\t<field name=\"Team &quot;A&quot; &amp; B\">\n"
              "\t\t<protect/>\n\t\t<database_search/>\n\t\t<database_view/>\n"
              "\t\t<date/>\n\t\t<time/>\n\t\t<type_ahead/>\n"
              "\t\t<allowed>A&amp;B</allowed>\n\t\t<allowed>&lt;x&gt;</allowed>\n"
              "\t\t<case>upper</case>\n"
              "\t</field>\n"
              "\t<field name=\"Relay fields\">\n\t\t<required/>\n\t</field>\n"
              "\t<field name=\"Bib\">\n"
              "\t\t<max_search_length>4</max_search_length>\n"
              "\t\t<max>9999</max>\n\t\t<min>-1</min>\n\t\t<number>-1</number>\n\t\t<required/>\n"
              "\t</field>\n"
              "</fields>\n");

    OpenRace race(dir, "RACE");
    RecordEngine& db = race.db();
    FieldDef* team = field(db, "Team \"A\" & B");
    EXPECT_EQ(team->flags, kFlagProtected | kFlagDatabaseSearch | kFlagDatabaseView);
    EXPECT_EQ(team->isDate + team->isTime + team->typeAhead, 3);
    EXPECT_EQ(team->allowedValues, (std::vector<std::string>{"A&B", "<x>"}));
    EXPECT_EQ(team->caseRule, kCaseUpper);
    EXPECT_EQ(field(db, "Relay fields")->flags, kFlagRequired);
    FieldDef* bib = field(db, "Bib");
    EXPECT_EQ(bib->flags, kFlagMax | kFlagMin | kFlagNumber | kFlagRequired);
    EXPECT_EQ(bib->maxValue, 9999);
    EXPECT_EQ(bib->minValue, -1);
    EXPECT_EQ(bib->searchLength, 4);
    EXPECT_EQ(bib->searchArea->searchLength, 4);
}

TEST(Validation, SearchLengthIsOnlyLoweredAndBadLinesStopReading) {
    TempDir dir;
    writeValidationRace(dir);
    qvtest::writeFile(
        dir / "RACE.val.xml",
        "<fields>\n<field name=\"Bib\">\n<max_search_length>9</max_search_length>\n<max>12</max>\n</field>\n"
        "<field>\n<field name=\"Bib\">\n<required/>\n</fields>\n");
    ui::HeadlessUi::instance().reset();
    OpenRace race(dir, "RACE");
    FieldDef* bib = field(race.db(), "Bib");
    EXPECT_EQ(bib->searchLength, 6);
    EXPECT_EQ(bib->maxValue, 12);
    EXPECT_FALSE(bib->flags & kFlagRequired);
    auto boxes = ui::HeadlessUi::instance().boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Can't find field .");
}

TEST(Validation, OlderKeywordFileIsReadAndConverted) {
    TempDir dir;
    writeValidationRace(dir);
    auto line = [](std::string keyword, const std::string& value) {
        keyword.resize(20, ' ');
        return keyword + value + "\r\n";
    };
    qvtest::writeFile(dir / "RACE.VAL", line("FIELD", "Bib") + line("MAX", "500") + line("MAX SEARCH LENGTH", "3") +
                                            line("case", "proper") + line("ALLOWED", "1") + line("ALLOWED", "2") +
                                            line("DATE", "") + line("UNKNOWN", "x"));
    OpenRace race(dir, "RACE");
    FieldDef* bib = field(race.db(), "Bib");
    EXPECT_EQ(bib->maxValue, 500);
    EXPECT_TRUE(bib->flags & kFlagMax);
    EXPECT_EQ(bib->searchLength, 3);
    EXPECT_EQ(bib->caseRule, kCaseProper);
    EXPECT_EQ(bib->allowedValues, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(bib->searchArea->isDate, 1);
    std::string converted = qvtest::readFile(dir / "RACE.val.xml");
    EXPECT_NE(converted.find("<max>500</max>"), std::string::npos);
    EXPECT_NE(converted.find("<max_search_length>3</max_search_length>"), std::string::npos);
}

TEST(Defaults, WrittenWithoutTemplateCharactersAndReadBack) {
    OpenRace race;
    RecordEngine& db = race.db();
    db.clearEntry();
    std::memcpy(field(db, "DOB")->entryText, "  /  /  ", 8);  // the template alone is no default
    std::memcpy(field(db, "Name")->entryText, "O\"NEIL & <CO>", 13);
    std::memcpy(field(db, "Age")->entryText, " 44", 3);
    ASSERT_FALSE(db.writeDefaults());
    EXPECT_EQ(qvtest::readFile(race.path("def.xml")),
              "<defaults>\n"
              "  <field name=\"Name\" value=\"O&quot;NEIL &amp; &lt;CO&gt;\"/>\n"
              "  <field name=\"Age\" value=\" 44\"/>\n"
              "</defaults>\n");
    race.reopen();
    EXPECT_EQ(std::string(race.db().defaultsBuffer.text(1)), "O\"NEIL & <CO>");
    EXPECT_EQ(std::string(race.db().defaultsBuffer.text(4)), " 44");

    // A value longer than its field is cut.
    qvtest::writeFile(race.path("def.xml"), "<defaults>\n  <field name=\"sex\" value=\"MALE\"/>\n</defaults>\n");
    race.reopen();
    EXPECT_EQ(std::string(race.db().defaultsBuffer.text(3)), "M");
    race.db().copyDefaultsToEntry();
    EXPECT_EQ(std::string(field(race.db(), "Sex")->entryText), "M");
    EXPECT_EQ(std::string(field(race.db(), "Name")->entryText), std::string(20, ' '));
}

TEST(Defaults, UnnamedFieldsAreReported) {
    TempDir dir;
    qvtest::writeFile(dir / "RACE.frm", FormText().labelled(1, "Bib", "5", 4, 5).entry("5", 1, 10, 4, "").text());
    qvtest::writeFile(dir / "RACE.DTA", "");
    qvtest::writeFile(dir / "RACE.def.xml", "<defaults>\n  <field name=\"Other\" value=\"1\"/>\n</defaults>\n");
    ui::HeadlessUi::instance().reset();
    OpenRace race(dir, "RACE");
    auto boxes = ui::HeadlessUi::instance().boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Field with no label after field Bib");
}

}  // namespace
