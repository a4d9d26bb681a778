// Pellmark's team download readers: each participant and team reply shape with the code it
// gives and what it leaves read, members of the wrong kind kept at their defaults.

#include "core/json_text.h"
#include "online/frontend/pellmark_team_model.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// JSON text is parsed and handed to the fromJson() readers of Participant, TeamType and Team, and
// both the returned code and the fields are checked. Code 0 means the reply was accepted; after
// another code, the fields still at their defaults show where reading stopped. Team types have to
// be read into a TeamTypeMap first, because a team looks up its type there while it is being read.
Json::Value teamJson(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(parseJsonString(text, value)) << text;
    return value;
}

TEST(PellmarkTeamModel, ParticipantReplies) {
    struct Case {
        const char* json;
        int code;
        std::function<void(const Participant&)> check;
    };
    // The first three cases show how far a bad reply is read. A missing id stops before the name,
    // an id of 0 gives its code although the city is still read, and an isActive that is not a
    // boolean stops before usatNumber and profile.
    const Case cases[] = {
        {R"({"name":"A","isActive":true})", kPellmarkParticipantIdMissing,
         [](const Participant& p) { EXPECT_EQ(p.name, ""); }},
        {R"({"participantId":0,"name":"A","isActive":true,"city":"Oslo"})", kPellmarkParticipantIdInvalid,
         [](const Participant& p) { EXPECT_EQ(p.city, "Oslo"); }},
        {R"({"participantId":5,"isActive":"true","usatNumber":"U1","profile":{"email":"a@b"}})",
         kPellmarkIsActiveMissing,
         [](const Participant& p) {
             EXPECT_EQ(p.usatNumber, "");
             EXPECT_EQ(p.profile.email, "");
         }},
        {R"({"participantId":5.0,"isActive":true,"age":41.9,"bibNumber":12,"gender":"1","region":7,)"
         R"("country":{"code":"NO","name":5},"registrationTotals":[{"netSwagTotal":"1.00"}]})",
         0,
         [](const Participant& p) {
             // 5.0 is accepted as the whole number 5, and an age of 41.9 is cut to 41, not rounded
             // to 42.
             EXPECT_EQ(p.participantId, 5);
             EXPECT_EQ(p.age, 41);
             // Text and numbers are not converted into each other: the number 12 leaves bibNumber
             // empty and the text "1" leaves gender at 0.
             EXPECT_EQ(p.bibNumber, "");
             EXPECT_EQ(p.gender, 0);
             // Members of an object are judged one by one, so the numeric name is dropped while
             // the code beside it is kept.
             EXPECT_EQ(p.country, (CodedName{"NO", ""}));
             // The totals come as an array where an object is expected, so nothing inside it is
             // read.
             EXPECT_EQ(p.registrationTotals, RegistrationTotals{});
         }},
        {R"({"participantId":6,"isActive":false,"swag":{"data":[]},"registrationQuestions":{},)"
         R"("emergencyContact":"none","registrationTotals":{"netRegistrationTotal":30,"netSwagTotal":"2.50"}})",
         0,
         [](const Participant& p) {
             // An empty data array, an object without data and a plain string all end as an empty
             // list, with no error.
             EXPECT_TRUE(p.swag.empty());
             EXPECT_TRUE(p.registrationQuestions.empty());
             EXPECT_TRUE(p.emergencyContact.empty());
             // The total sent as the number 30 stays empty, while the one sent as text is kept as
             // "2.50".
             EXPECT_EQ(p.registrationTotals, (RegistrationTotals{"", "2.50"}));
         }},
        {R"({"participantId":7,"isActive":true,"swag":{"data":[{"swagId":3,"swagOptionId":9,"swagName":"Cap"}]},)"
         R"("registrationQuestions":{"data":[{"questionId":1,"questionOptionId":2,"swagId":8,"questionAnswer":"y"}]},)"
         R"("emergencyContact":{"data":[{"questionId":4,"type":"phone"},5]},"team":{"teamId":9,"teamName":"T"},)"
         R"("charity":{"type":"c","charityId":3,"name":"Aid"},"promoCode":{"code":"P"}})",
         0,
         [](const Participant& p) {
             ASSERT_EQ(p.swag.size(), 1u);
             EXPECT_EQ(p.swag[0].id, 3);
             EXPECT_EQ(p.swag[0].optionId, 9);
             EXPECT_EQ(p.swag[0].swagName, "Cap");
             ASSERT_EQ(p.registrationQuestions.size(), 1u);
             EXPECT_EQ(p.registrationQuestions[0].id, 8);  // the swag keys, read last, win
             // This entry has no swagOptionId, so the questionOptionId read earlier stands.
             EXPECT_EQ(p.registrationQuestions[0].optionId, 2);
             // The stray 5 in the array still makes an entry, with every field at its default, so
             // positions match the reply.
             ASSERT_EQ(p.emergencyContact.size(), 2u);
             EXPECT_EQ(p.emergencyContact[0].type, "phone");
             EXPECT_EQ(p.emergencyContact[1], EmergencyContact{});
             EXPECT_EQ(p.team, (ParticipantTeam{9, "T", 0}));
             EXPECT_EQ(p.charity, (Charity{"c", 3, "Aid"}));
             EXPECT_EQ(p.promoCode, PromoCode{"P"});
         }},
        {"[1,2]", kPellmarkParticipantIdMissing, [](const Participant&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // A new object for each case, so a field filled by one reply cannot pass for a default in
        // the next.
        Participant p;
        EXPECT_EQ(p.fromJson(teamJson(c.json)), c.code);
        c.check(p);
    }
}

TEST(PellmarkTeamModel, TeamsAndTheirTypes) {
    TeamTypeMap types;
    auto withCategory = std::make_unique<TeamType>();
    ASSERT_EQ(withCategory->fromJson(teamJson(R"({"teamTypeId":2,"eventId":"41","teamTypeName":"Corp",)"
                                              R"("teamCategoryType":{"teamCategoryTypeId":4,"type":"mixed"}})")),
              0);
    // Fatal, because the next line dereferences the category.
    ASSERT_TRUE(withCategory->category);
    EXPECT_EQ(withCategory->category->type, "mixed");
    // The map takes ownership and withCategory is null afterwards, so the checks on it come first.
    // The key 2 is the type's own id, which the teams below refer to.
    types[2] = std::move(withCategory);
    TeamType plain;
    EXPECT_EQ(plain.fromJson(teamJson(R"({"teamTypeId":3,"eventId":41})")), 0);
    // The event id sent as the number 41 is not turned into text, yet the type is still accepted.
    EXPECT_EQ(plain.eventId, "");
    EXPECT_FALSE(plain.category);
    EXPECT_EQ(plain.fromJson(Json::Value()), kPellmarkNullValue);

    struct Case {
        const char* json;
        int code;
        uint32_t id;
        bool typed;
    };
    // The id is read before the name, so the two name failures leave teamId at 5 while the id
    // failures leave it at 0. Type 9 is not in the map: the team is accepted without a type. A
    // null reply has its own code, but a bare string counts as a bad id.
    const Case cases[] = {
        {"null", kPellmarkNullValue, 0, false},
        {R"({"teamName":"A"})", kPellmarkTeamIdInvalid, 0, false},
        {R"({"teamId":-5,"teamName":"A"})", kPellmarkTeamIdInvalid, 0, false},
        {R"({"teamId":"5","teamName":"A"})", kPellmarkTeamIdInvalid, 0, false},
        {R"({"teamId":0,"teamName":"A"})", kPellmarkTeamIdZero, 0, false},
        {R"({"teamId":5,"teamName":7})", kPellmarkTeamNameInvalid, 5, false},
        {R"({"teamId":5,"teamName":""})", kPellmarkTeamNameEmpty, 5, false},
        {R"({"teamId":5,"teamName":"A","teamTypeId":9})", 0, 5, false},
        {R"({"teamId":5,"teamName":"A","teamTypeId":2,"memberCount":4})", 0, 5, true},
        {"\"team\"", kPellmarkTeamIdInvalid, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Team team;
        EXPECT_EQ(team.fromJson(teamJson(c.json), types), c.code);
        EXPECT_EQ(team.teamId, c.id);
        EXPECT_EQ(team.type != nullptr, c.typed);
    }
}

}  // namespace
