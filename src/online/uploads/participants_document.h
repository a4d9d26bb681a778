#pragma once
// RunSignUp's participants document of entrants, {"participants": [...]}: each entrant's
// registration id, user (name, e-mail, address, date of birth, gender, phone), age, bib,
// chip, giveaway and team through "RunSignUp_fields_mapping.ini" (RunSignUp name = database
// label), and the answers to the race's registration questions ("race"."questions" of
// "RunSignUpRace.txt") whose text the mapping links to a field. The layout is resolved
// against the form once; the document is then built from record images on any thread.

#include "online/uploads/entrant_export.h"

#include <json/json.h>

#include <map>
#include <string>
#include <vector>

class Dictionary;
struct FieldDef;

struct ParticipantsLayout {
    // The members the mapping links to a field of the form.
    std::map<std::string, FieldSlice> members;
    struct Question {
        Json::Value id;
        char type = 0;  // first character of "question_type_code"
        Json::Value responses;
        FieldSlice field;
    };
    std::vector<Question> questions;
};

// The layout of the mapping and the race file's JSON (null: no questions).
ParticipantsLayout participantsLayout(const FieldDef* form, const Dictionary& mapping, const Json::Value& raceFile);
// The layout of the open race's mapping and race file.
ParticipantsLayout raceParticipantsLayout(const FieldDef* form);

// The document of the rows; dates of birth read by the race's DATE FORMAT.
Json::Value participantsDocument(const ParticipantsLayout& layout, const std::vector<EntrantRow>& rows,
                                 int currentYear2);
// The same as compact UTF-8 JSON text.
std::string participantsDocumentText(const ParticipantsLayout& layout, const std::vector<EntrantRow>& rows,
                                     int currentYear2);
