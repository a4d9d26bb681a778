/*
 * Copies the service's JSON replies into the plain records of the download. Small helpers look up
 * one member and write its field only when the kind fits, so an absent or odd member leaves what
 * the field held. Records nest by calling each other's fromJson, and a derived record runs its
 * base's reader on the same JSON object first. Only participants, teams, team types and team
 * categories can return a failure code. Team types have to be read before teams, because a team
 * looks its type up in the finished map and keeps a bare pointer to it.
 */
#include "online/frontend/pellmark_team_model.h"

#include "core/json_number.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Hands back a reference in every case: to the member, or to one shared null value that lives
// until the program ends, so callers can test the kind without first testing for absence. The
// object check comes first because find accepts only an object or null.
const Json::Value& member(const Json::Value& object, const char* key) {
    static const Json::Value none;
    if (!object.isObject()) return none;
    const Json::Value* found = object.find(key, key + std::char_traits<char>::length(key));
    return found ? *found : none;
}

// A member sent as null counts as absent, the same as a key that is not there.
bool present(const Json::Value& object, const char* key) { return !member(object, key).isNull(); }

// Nothing is converted: a number or null under the key leaves the field untouched.
void readText(const Json::Value& object, const char* key, std::string& field) {
    if (const Json::Value& v = member(object, key); v.isString()) field = v.asString();
}

// Any JSON number; a floating one is cut toward zero and kept within 32 bits.
void readInteger(const Json::Value& object, const char* key, int32_t& field) {
    const Json::Value& v = member(object, key);
    // JSON true and false are turned away here, so a flag can't end up as 1 or 0 in a number
    // field.
    if (!v.isNumeric() || v.isBool()) return;
    if (const std::optional<int32_t> n = jsonNumber<int32_t>(v)) {
        field = *n;
        return;
    }
    // Second try, for a number that jsonNumber does not give as an int32_t.
    const std::optional<double> number = jsonNumber<double>(v);
    if (!number || std::isnan(*number)) return;
    const double d = *number;
    // The limits are applied before the cast, since casting a double outside the int32_t range is
    // undefined. 3000000000 becomes 2147483647, and -2.7 becomes -2.
    constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    field = static_cast<int32_t>(std::trunc(d < lo ? lo : d > hi ? hi : d));
}

// Only a real JSON boolean counts; 1 or "true" leaves the field as it was.
void readFlag(const Json::Value& object, const char* key, bool& field) {
    if (const Json::Value& v = member(object, key); v.isBool()) field = v.asBool();
}

// The elements of a list member ({"data": [...]}) appended in order.
template <typename T>
void readList(const Json::Value& object, const char* key, std::vector<T>& list) {
    const Json::Value& v = member(object, key);
    // The service may send null or {} for a list with nothing in it; both add no elements.
    if (v.isNull() || (v.isObject() && v.empty())) return;
    const Json::Value& data = member(v, "data");
    if (!data.isArray()) return;
    // Each element adds one record, even one that is not an object and so reads as defaults.
    // Positions in the vector therefore match those in the reply, and the translator numbers items
    // by them.
    for (const Json::Value& element : data) {
        T item;
        (void)item.fromJson(element);
        list.push_back(std::move(item));
    }
}

}  // namespace

int CodedName::fromJson(const Json::Value& value) {
    readText(value, "code", code);
    readText(value, "name", name);
    return 0;
}

int ParticipantProfile::fromJson(const Json::Value& value) {
    readText(value, "email", email);
    readText(value, "address", address);
    readText(value, "phone", phone);
    readText(value, "postal", postal);
    return 0;
}

// Both key pairs fill the same two fields, key by key: questionId 5 together with swagOptionId 9
// gives id 5 and optionId 9. Reading the swag keys last is what lets them win.
int OptionRef::fromJson(const Json::Value& value) {
    readInteger(value, "questionId", id);
    readInteger(value, "questionOptionId", optionId);
    readInteger(value, "swagId", id);
    readInteger(value, "swagOptionId", optionId);
    return 0;
}

int RegistrationQuestion::fromJson(const Json::Value& value) {
    (void)OptionRef::fromJson(value);
    readText(value, "questionTitle", questionTitle);
    readText(value, "questionAnswer", questionAnswer);
    return 0;
}

// Goes through RegistrationQuestion to OptionRef, so a contact carries the ids, title and answer
// of a question plus its own type.
int EmergencyContact::fromJson(const Json::Value& value) {
    (void)RegistrationQuestion::fromJson(value);
    readText(value, "type", type);
    return 0;
}

int Swag::fromJson(const Json::Value& value) {
    (void)OptionRef::fromJson(value);
    readText(value, "swagName", swagName);
    readText(value, "swagOptionName", swagOptionName);
    readInteger(value, "quantityPurchased", quantityPurchased);
    return 0;
}

int RegistrationTotals::fromJson(const Json::Value& value) {
    readText(value, "netRegistrationTotal", netRegistrationTotal);
    readText(value, "netSwagTotal", netSwagTotal);
    return 0;
}

int ParticipantTeam::fromJson(const Json::Value& value) {
    readInteger(value, "teamId", teamId);
    readText(value, "teamName", teamName);
    readInteger(value, "teamTypeId", teamTypeId);
    return 0;
}

int Charity::fromJson(const Json::Value& value) {
    readText(value, "type", type);
    readInteger(value, "charityId", charityId);
    readText(value, "name", name);
    return 0;
}

int PromoCode::fromJson(const Json::Value& value) {
    readText(value, "code", code);
    return 0;
}

int Participant::fromJson(const Json::Value& value) {
    const Json::Value& id = member(value, "participantId");
    // Tested before anything is stored, so a record without a numeric id stays at its defaults. An
    // id of 0 or below passes here and is reported only by the last line, after all fields are
    // read.
    if (!id.isNumeric() || id.isBool()) return kPellmarkParticipantIdMissing;
    readInteger(value, "participantId", participantId);
    readText(value, "uniqueParticipantId", uniqueParticipantId);
    readInteger(value, "transactionId", transactionId);
    readInteger(value, "subEventId", subEventId);
    readText(value, "registrationDate", registrationDate);
    readText(value, "lastModifiedDate", lastModifiedDate);
    readText(value, "name", name);
    readText(value, "dob", dob);
    readInteger(value, "age", age);
    readInteger(value, "gender", gender);
    readText(value, "city", city);
    (void)region.fromJson(member(value, "region"));
    (void)country.fromJson(member(value, "country"));
    readText(value, "firstName", firstName);
    readText(value, "lastName", lastName);
    readInteger(value, "teamId", teamId);
    readText(value, "bibNumber", bibNumber);
    // readFlag can't tell a missing flag from false, so the kind is tested first. On this return
    // the fields above are already filled, while usatNumber and everything below keep their
    // defaults.
    if (!member(value, "isActive").isBool()) return kPellmarkIsActiveMissing;
    readFlag(value, "isActive", isActive);
    readText(value, "usatNumber", usatNumber);
    if (const Json::Value& p = member(value, "profile"); p.isObject() && !p.empty()) (void)profile.fromJson(p);
    readFlag(value, "bundleRegistration", bundleRegistration);
    readList(value, "swag", swag);
    readList(value, "registrationQuestions", registrationQuestions);
    readList(value, "emergencyContact", emergencyContact);
    // The codes of the nested readers here can be dropped, as each of them returns 0 whatever it
    // is given.
    if (const Json::Value& t = member(value, "registrationTotals"); !t.isNull() && !t.isArray())
        (void)registrationTotals.fromJson(t);
    if (present(value, "team")) (void)team.fromJson(member(value, "team"));
    if (present(value, "charity")) (void)charity.fromJson(member(value, "charity"));
    if (present(value, "promoCode")) (void)promoCode.fromJson(member(value, "promoCode"));
    return participantId > 0 ? 0 : kPellmarkParticipantIdInvalid;
}

int TeamCategoryType::fromJson(const Json::Value& value) {
    if (value.isNull()) return kPellmarkNullValue;
    readInteger(value, "teamCategoryTypeId", teamCategoryTypeId);
    readText(value, "teamCategoryTypeName", teamCategoryTypeName);
    readText(value, "type", type);
    return 0;
}

int TeamType::fromJson(const Json::Value& value) {
    if (value.isNull()) return kPellmarkNullValue;
    readInteger(value, "teamTypeId", teamTypeId);
    readText(value, "eventId", eventId);
    readText(value, "teamTypeName", teamTypeName);
    readInteger(value, "minParticipantsRequired", minParticipantsRequired);
    readInteger(value, "maxParticipantsAllowed", maxParticipantsAllowed);
    // category stays null unless the reply holds an object; an empty object still creates one,
    // with id 0 and empty texts.
    if (const Json::Value& c = member(value, "teamCategoryType"); c.isObject()) {
        category = std::make_unique<TeamCategoryType>();
        (void)category->fromJson(c);
    }
    return 0;
}

// The checks run in a fixed order and each stores its field once passed, so a team refused for its
// name already has its teamId set.
int Team::fromJson(const Json::Value& value, const TeamTypeMap& types) {
    if (value.isNull()) return kPellmarkNullValue;
    const Json::Value& id = member(value, "teamId");
    const std::optional<uint32_t> idNumber = jsonNumber<uint32_t>(id);
    if (!idNumber) return kPellmarkTeamIdInvalid;
    if (*idNumber == 0) return kPellmarkTeamIdZero;
    teamId = *idNumber;
    const Json::Value& name = member(value, "teamName");
    if (!name.isString()) return kPellmarkTeamNameInvalid;
    if (name.asString().empty()) return kPellmarkTeamNameEmpty;
    teamName = name.asString();
    readText(value, "teamLeader", teamLeader);
    // The service's own count, not the number of participants received; it stays 0 when none can
    // be read.
    if (const auto count = jsonNumber<uint32_t>(member(value, "memberCount"))) memberCount = *count;
    int32_t typeId = 0;
    readInteger(value, "teamTypeId", typeId);
    const auto found = types.find(typeId);
    // The team does not own its type. The pointer stays good only while the entry remains in
    // `types`, and an unknown or absent teamTypeId (looked up as 0) gives null unless the map has
    // that key.
    type = found == types.end() ? nullptr : found->second.get();
    return 0;
}
