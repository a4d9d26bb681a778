// The field mapping of the registration downloads over the download race's form: direct hits,
// mapped, ignored and stale entries, the question's answers kept in the mapping file, the
// conversion of downloaded texts, and the participant JSON conversion into online names.

#include "core/settings.h"
#include "core/ui_host.h"
#include "online/downloads/field_mapping.h"
#include "online/downloads/participant_json.h"
#include "racedb/field_def.h"
#include "racedb/race_database.h"
#include "download_race_helpers.h"

#include <gtest/gtest.h>

namespace {

class FieldMappingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        ASSERT_TRUE(race_.open());
    }
    FieldDef* form() { return raceDatabase().mainForm(); }
    FieldDef* field(const char* label) { return findFieldInList(form(), label)->next; }
    std::string path() { return (race_ / "map.ini").string(); }

    qvtest::SessionRace race_{qvtest::downloadRaceOptions()};
};

TEST_F(FieldMappingTest, LookUpsAskOnceAndKeepTheAnswers) {
    race_.write("map.ini", "surname=last_name\nshirt=\nold=Gone\n");
    std::vector<std::string> asked;
    std::vector<ImportFieldChoice> answers = {{ImportFieldChoice::Kind::Field, field("first_name")},
                                              {ImportFieldChoice::Kind::Ignore, nullptr},
                                              {ImportFieldChoice::Kind::IgnoreAll, nullptr}};
    FieldMapping mapping(form(), path(), 9, [&](const std::string& name) {
        asked.push_back(name);
        const ImportFieldChoice a = answers.front();
        answers.erase(answers.begin());
        return a;
    });
    EXPECT_EQ(mapping.find(" Event_Name "), field("event_name"));  // the layout's own name wins
    EXPECT_EQ(mapping.find("surname"), field("last_name"));
    EXPECT_EQ(mapping.find("shirt"), nullptr);
    EXPECT_EQ(mapping.status(), MappingStatus::NotImported);
    EXPECT_EQ(mapping.find("old"), nullptr);  // its field is gone: dropped, not asked
    EXPECT_EQ(mapping.find("given"), field("first_name"));
    EXPECT_EQ(mapping.find("city"), nullptr);
    EXPECT_EQ(mapping.find("zip"), nullptr);
    EXPECT_EQ(mapping.status(), MappingStatus::IgnoreAll);
    EXPECT_EQ(mapping.find("phone"), nullptr);  // not asked after Ignore all
    EXPECT_EQ(mapping.find("given"), field("first_name"));
    EXPECT_EQ(mapping.find("old"), nullptr);  // asked no more: kept as not imported
    EXPECT_EQ(asked, (std::vector<std::string>{"given", "city", "zip"}));
    ASSERT_TRUE(mapping.save());
    const std::string file = race_.file("map.ini");
    for (const char* line : {"surname=last_name", "shirt=", "given=first_name", "city=", "zip=", "phone=", "old="})
        EXPECT_NE(file.find(line), std::string::npos) << line << "\n" << file;
    EXPECT_EQ(file.find("old=Gone"), std::string::npos);
}

TEST_F(FieldMappingTest, IgnoringTheRequiredNameIsRefusedAndAskedAgain) {
    int asked = 0;
    FieldMapping mapping(form(), path(), 9, [&](const std::string&) {
        ++asked;
        return ImportFieldChoice{ImportFieldChoice::Kind::Ignore, nullptr};
    });
    EXPECT_EQ(mapping.find("reg_id", "reg_id"), nullptr);
    EXPECT_EQ(mapping.find("reg_id", "reg_id"), nullptr);
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(ui::HeadlessUi::instance().boxes().size(), 2u);
    EXPECT_EQ(
        ui::HeadlessUi::instance().boxes()[0].text,
        "You MUST have a field called \"reg_id\"\nor a field mapped to the reg_id.\nIt MUST be a search field.\n");
}

TEST_F(FieldMappingTest, StoredValuesFitTheFieldAndEmptyOnesKeepWhatIsThere) {
    FieldMapping mapping(form(), path(), 9, nullptr);
    std::string image = qvtest::downloadRecord("900", "123", "Old", "Timer");
    mapping.store("Bib", "123456", image);  // right-justified: the right-most digits
    mapping.store("last_name", "", image);  // empty: kept
    mapping.store("first_name", "Annabelle-Marie", image);
    EXPECT_EQ(image, qvtest::downloadRecord("23456", "123", "Annabelle-Ma", "Timer"));
    mapping.store("Bib", "12", image);
    EXPECT_EQ(image.substr(0, 5), "   12");
}

TEST_F(FieldMappingTest, DatesAndCaseRulesFollowTheFieldAndTheService) {
    FieldDef date;
    date.kind = 5;
    date.isDate = 1;
    date.length = 8;
    FieldDef upper;
    upper.kind = kTypeUpper;
    upper.length = 6;
    FieldDef proper;
    proper.kind = 5;
    proper.caseRule = kCaseProper;
    proper.length = 10;
    Settings.dateFormat = 1;
    struct Case {
        const FieldDef* field;
        const char* text;
        int regSystem;
        const char* expected;
    };
    const Case cases[] = {
        {&date, "1985-07-04", 9, "07/04/85"},
        {&date, "1985-07-04T10:00:00", 9, "07/04/85"},
        {&date, "7/4/1985", 14, "07/04/85"},
        {&date, "1985-07-04", 5, "1985-07-"},  // Eventbrite's dates are copied
        {&date, "", 9, ""},
        {&upper, "smith", 9, "SMITH "},
        {&proper, "mary ann", 9, "Mary Ann  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatFieldValue(*c.field, c.text, c.regSystem), c.expected);
    }
}

TEST(ParticipantJson, NamesTheValuesOfAParticipant) {
    Json::Value p;
    const char* text = R"({"first_name":"Ann","address":{"city":"Utica","zip":null},"n":12,"real":12.5,
        "ok":true,"tags":["a","b",3],"gone":"null","dateOfBirth":[1985,7,4],"links":{"x":"y"},
        "question_responses":[{"question_text":"Shirt","response":"L"},{"response":"nope"}],
        "questionList":[{"question":"Club","answer":"Lake"}],
        "participant_addons":[{"addon_name":"Hat","quantity":2,"amount":"5.00",
                               "participant_addon_options":[{"participant_addon_option_text":"Red"}]}],
        "participant_memberships":[{"membership_setting_id":77,"is_member":"T","additional_field_value":"A1"}],
        "_ver":5,"country":{"code":"US","name":"United States"}})";
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    ASSERT_TRUE(reader->parse(text, text + strlen(text), &p, &errors)) << errors;
    std::vector<std::pair<std::string, std::string>> got;
    MembershipNames names;
    names.ids = {"77"};
    names.texts = {"USATF number"};
    names.usatfId = "1";
    names.usatId = "2";
    EXPECT_TRUE(processJsonTree(
        "", p, 9,
        [&](const std::string& k, const std::string& v) {
            got.emplace_back(k, v);
            return true;
        },
        &names));
    const std::vector<std::pair<std::string, std::string>> expected = {{"city", "Utica"},
                                                                       {"zip", ""},
                                                                       {"country.code", "US"},
                                                                       {"country.name", "United States"},
                                                                       {"dateOfBirth", "1985-07-04"},
                                                                       {"first_name", "Ann"},
                                                                       {"n", "12"},
                                                                       {"ok", "1"},
                                                                       {"Hat_quantity", "2"},
                                                                       {"Hat_amount", "5.00"},
                                                                       {"Hat_text", "Red"},
                                                                       {"USATF number", "A1"},
                                                                       {"Shirt", "L"},
                                                                       {"Club", "Lake"},
                                                                       {"real", ""}};
    std::vector<std::pair<std::string, std::string>> sortedGot = got, sortedExpected = expected;
    std::sort(sortedGot.begin(), sortedGot.end());
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(sortedGot, sortedExpected);

    // An array given as one value (an answer of several responses) joins its strings.
    got.clear();
    processJsonValue("tags", p["tags"], 9, [&](const std::string& k, const std::string& v) {
        got.emplace_back(k, v);
        return true;
    });
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"tags", "a,b"}}));

    // A cancelled question stops the participant.
    int calls = 0;
    EXPECT_FALSE(processJsonTree("", p, 9, [&](const std::string&, const std::string&) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}

}  // namespace
