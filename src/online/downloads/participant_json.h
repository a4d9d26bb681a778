#pragma once
// A downloaded participant (a JSON object whose shape differs by service) turned into
// (online name, text) pairs. Nested objects give their members under their own names;
// countries, regions, dates of birth, question answers, memberships, add-ons and Pellmark's
// swag are read by their known structure.

#include "online/downloads/page_json.h"

#include <json/json.h>

#include <functional>
#include <string>
#include <vector>

#include <optional>

// A JSON integer (not a real, whatever its value) that fits 64 bits.
std::optional<long long> jsonInteger(const Json::Value& value);
std::optional<long long> jsonInteger(const PageValue& value);

// Receives one value; false stops the participant (the user cancelled the mapping question).
using ParticipantValueSink = std::function<bool(const std::string& name, const std::string& text)>;

// The race's membership settings: ids and the additional-field texts that name them.
struct MembershipNames {
    std::vector<std::string> ids;
    std::vector<std::string> texts;
    std::string usatfId;
    std::string usatId;
};

// The text of one value: integers in decimal, booleans "1"/"0", strings as they are, arrays
// as their strings joined by ","; nullopt for what stores nothing (reals, objects, "null").
// Stores it under the key (question_text under the text itself, Pellmark swag under its name).
bool processJsonValue(const std::string& key, const Json::Value& value, int regSystem, const ParticipantValueSink& sink);
bool processJsonValue(const std::string& key, const PageValue& value, int regSystem, const ParticipantValueSink& sink);
// Walks the value; false when the sink stopped it. Both forms of a text walk alike.
bool processJsonTree(const std::string& key, const Json::Value& value, int regSystem, const ParticipantValueSink& sink,
                     const MembershipNames* memberships = nullptr);
bool processJsonTree(const std::string& key, const PageValue& value, int regSystem, const ParticipantValueSink& sink,
                     const MembershipNames* memberships = nullptr);
