#pragma once
// Pellmark's team download as it reads the service's replies: participants with their nested
// records, team types with their category, and teams. Each reader takes one JSON value and
// returns 0 or a negative code (below). A member of the wrong kind keeps its field's default;
// a value that is not an object where a record is expected reads as an empty record.

#include <json/json.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

inline constexpr int kPellmarkNullValue = -104001;
inline constexpr int kPellmarkTeamIdInvalid = -104002;
inline constexpr int kPellmarkTeamIdZero = -104003;
inline constexpr int kPellmarkTeamNameInvalid = -104004;
inline constexpr int kPellmarkTeamNameEmpty = -104005;
inline constexpr int kPellmarkParticipantIdInvalid = -106001;
inline constexpr int kPellmarkParticipantIdMissing = -106002;
inline constexpr int kPellmarkIsActiveMissing = -106003;

struct CodedName {
    std::string code, name;
    int fromJson(const Json::Value& value);
    bool operator==(const CodedName&) const = default;
};

struct ParticipantProfile {
    std::string email, address, phone, postal;
    int fromJson(const Json::Value& value);
    bool operator==(const ParticipantProfile&) const = default;
};

// The question or swag item an answer refers to ("questionId"/"questionOptionId", or
// "swagId"/"swagOptionId", which win when both come).
struct OptionRef {
    int32_t id = 0, optionId = 0;
    int fromJson(const Json::Value& value);
    bool operator==(const OptionRef&) const = default;
};

struct RegistrationQuestion : OptionRef {
    std::string questionTitle, questionAnswer;
    int fromJson(const Json::Value& value);
    bool operator==(const RegistrationQuestion&) const = default;
};

struct EmergencyContact : RegistrationQuestion {
    std::string type;
    int fromJson(const Json::Value& value);
    bool operator==(const EmergencyContact&) const = default;
};

struct Swag : OptionRef {
    std::string swagName, swagOptionName;
    int32_t quantityPurchased = 0;
    int fromJson(const Json::Value& value);
    bool operator==(const Swag&) const = default;
};

// The money amounts are the service's texts.
struct RegistrationTotals {
    std::string netRegistrationTotal, netSwagTotal;
    int fromJson(const Json::Value& value);
    bool operator==(const RegistrationTotals&) const = default;
};

struct ParticipantTeam {
    int32_t teamId = 0;
    std::string teamName;
    int32_t teamTypeId = 0;
    int fromJson(const Json::Value& value);
    bool operator==(const ParticipantTeam&) const = default;
};

struct Charity {
    std::string type;
    int32_t charityId = 0;
    std::string name;
    int fromJson(const Json::Value& value);
    bool operator==(const Charity&) const = default;
};

struct PromoCode {
    std::string code;
    int fromJson(const Json::Value& value);
    bool operator==(const PromoCode&) const = default;
};

// One registration.
struct Participant {
    int32_t participantId = 0;
    std::string uniqueParticipantId;
    int32_t transactionId = 0;
    int32_t subEventId = 0;
    std::string registrationDate, lastModifiedDate;
    std::string name;  // the full name, compared with the team's leader
    std::string dob;
    int32_t age = 0;
    int32_t gender = 0;  // 1 male, 2 female, else other
    std::string city;
    CodedName region, country;
    std::string firstName, lastName;
    int32_t teamId = 0;  // 0: in no team
    std::string bibNumber;
    bool isActive = false;
    std::string usatNumber;
    ParticipantProfile profile;
    bool bundleRegistration = false;
    std::vector<Swag> swag;
    std::vector<RegistrationQuestion> registrationQuestions;
    std::vector<EmergencyContact> emergencyContact;
    RegistrationTotals registrationTotals;
    ParticipantTeam team;
    Charity charity;
    PromoCode promoCode;

    // 0, or kPellmarkParticipantIdMissing (nothing else read), kPellmarkIsActiveMissing (the
    // fields after it unread), kPellmarkParticipantIdInvalid (all read, the id not above 0).
    int fromJson(const Json::Value& value);
};

struct TeamCategoryType {
    int32_t teamCategoryTypeId = 0;
    std::string teamCategoryTypeName, type;
    int fromJson(const Json::Value& value);
};

struct TeamType {
    int32_t teamTypeId = 0;
    std::string eventId;  // sent as a string
    std::string teamTypeName;
    int32_t minParticipantsRequired = 0;
    int32_t maxParticipantsAllowed = 0;
    std::unique_ptr<TeamCategoryType> category;  // none when the reply has none
    int fromJson(const Json::Value& value);
};

// The event's team types by teamTypeId; they outlive the teams that refer to them.
using TeamTypeMap = std::map<int32_t, std::unique_ptr<TeamType>>;

struct Team {
    uint32_t teamId = 0;
    std::string teamName;
    std::string teamLeader;  // the leader's full name
    uint32_t memberCount = 0;
    const TeamType* type = nullptr;  // from the download's type map; null when it names none

    // Stops at the first failing step: null value, teamId, teamName; then the leader, the
    // member count and the type looked up in `types`.
    int fromJson(const Json::Value& value, const TeamTypeMap& types);
};
