// Pellmark's team translation over the team race's form: the questions asked for a team
// shape (ignore all to the end of a member, a first item name mapped to nothing skipping the
// item's other names, cancel keeping the file), and the values as rows hold them.

#include "online/frontend/pellmark_translator.h"
#include "racedb/field_def.h"
#include "racedb/race_database.h"
#include "pellmark_team_helpers.h"

#include <gtest/gtest.h>

#include <map>

namespace {

class PellmarkTranslation : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(race_.open()); }
    FieldDef* form() { return raceDatabase().mainForm(); }
    FieldDef* dataField(const std::string& label) { return findFieldInList(form(), label)->next; }
    // A translator whose questions answer from the table (a name not in it: Ignore).
    Pellmark2QuoravelTranslator translator(std::map<std::string, ImportFieldChoice> answers, int dateFormat = 4) {
        return Pellmark2QuoravelTranslator(
            form(), (race_ / kPellmarkTeamMappingFile).string(),
            [this, answers](const std::string& name) {
                asked_.push_back(name);
                const auto it = answers.find(name);
                return it == answers.end() ? ImportFieldChoice{ImportFieldChoice::Kind::Ignore, nullptr} : it->second;
            },
            dateFormat);
    }
    bool wasAsked(const std::string& name) const {
        return std::find(asked_.begin(), asked_.end(), name) != asked_.end();
    }

    qvtest::SessionRace race_{qvtest::teamRaceOptions()};
    std::vector<std::string> asked_;
};

TEST_F(PellmarkTranslation, QuestionsFollowTheShapeAndIgnoreAllEndsWithTheMember) {
    race_.write(kPellmarkTeamMappingFile, "participant-1.name=Member1\r\nparticipant-1.swag-1.swagId=\r\n");
    const ImportFieldChoice ignoreAll{ImportFieldChoice::Kind::IgnoreAll, nullptr};
    auto t = translator({{"teamName", {ImportFieldChoice::Kind::Field, dataField("TeamName")}},
                         {"teamLeader", ignoreAll},
                         {"participant-2.name", {ImportFieldChoice::Kind::Field, dataField("Member2")}}});
    const PellmarkFieldMap map = t.buildFieldMap(2, 2, 0, 0);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("teamName").position, 0);
    EXPECT_EQ(map.at("participant-2.name").position, 5);
    // After ignore-all nothing more of the team or member 1 is asked; member 1's kept name is
    // dropped too; member 2 is asked again, its second swag item only after its first.
    EXPECT_EQ(asked_.front(), "teamId");
    EXPECT_FALSE(wasAsked("memberCount"));
    EXPECT_FALSE(wasAsked("participant-1.age"));
    EXPECT_TRUE(wasAsked("participant-2.age"));
    EXPECT_TRUE(wasAsked("participant-2.swag-1.swagId"));
    EXPECT_FALSE(wasAsked("participant-2.swag-1.swagName"));
    EXPECT_FALSE(wasAsked("participant-2.swag-2.swagId"));
    const std::string file = race_.file(kPellmarkTeamMappingFile);
    EXPECT_NE(file.find("participant-1.name=\r\n"), std::string::npos);
    EXPECT_NE(file.find("participant-2.name=Member2\r\n"), std::string::npos);
    EXPECT_NE(file.find("teamLeader=\r\n"), std::string::npos);

    // The same shape again asks nothing; a cancel keeps the file as it was.
    asked_.clear();
    EXPECT_EQ(translator({}).buildFieldMap(2, 2, 0, 0).size(), 2u);
    EXPECT_TRUE(asked_.empty());
    auto cancelling = translator({{"participant-3.city", {ImportFieldChoice::Kind::Cancel, nullptr}}});
    EXPECT_TRUE(cancelling.buildFieldMap(3, 0, 0, 0).empty());
    EXPECT_EQ(asked_.back(), "participant-3.city");
    EXPECT_EQ(race_.file(kPellmarkTeamMappingFile), file);
}

TEST_F(PellmarkTranslation, ValuesAsTheRowHoldsThem) {
    dataField("DOB")->isDate = 1;
    const std::map<std::string, std::string> fields = {{"teamName", "TeamName"},
                                                       {"participant-1.dob", "DOB"},
                                                       {"participant-1.gender", "Member1"},
                                                       {"participant-2.isActive", "Member2"},
                                                       {"participant-2.registrationDate", "Category"}};
    std::string mapping;
    for (const auto& [name, field] : fields) mapping += name + "=" + field + "\r\n";
    race_.write(kPellmarkTeamMappingFile, mapping);
    struct Case {
        int dateFormat;
        const char* dob;
        std::string expectedDob;
    };
    const Case cases[] = {{4, "1984-11-05", "1984-11-05"}, {1, "1984-11-05", "11/05/84"}, {4, "1984-11-5", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dob);
        auto t = translator({}, c.dateFormat);
        const PellmarkFieldMap map = t.buildFieldMap(2, 0, 0, 0);
        Participant a, b;
        a.dob = c.dob;
        a.gender = 0;
        b.isActive = true;
        b.registrationDate = "2026-01-02T10:00";
        PellmarkTeams teams;
        teams[7].teamId = 7;
        teams[7].teamName = "Seven";
        teams[8].teamId = 8;
        PellmarkMembers members;
        members[7] = {&a, &b};
        members[8] = {};
        const std::vector<PellmarkRow> rows = t.translate(map, members, teams);
        ASSERT_EQ(rows.size(), 1u);  // a team without members has no row
        const PellmarkRow& row = rows[0];
        EXPECT_EQ(row[0], "Seven");
        EXPECT_EQ(row[4], "X");
        EXPECT_EQ(row[5], "1");
        EXPECT_EQ(row[3], "2026-01-02T10:00");  // a text field takes the time as sent
        EXPECT_EQ(row[8], c.expectedDob);
    }
}

}  // namespace
