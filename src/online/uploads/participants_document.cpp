/*
 * Builds the participants JSON of an upload in two stages. First the field mapping and the race's
 * questions are resolved against the form into field slices; then each entrant row becomes JSON by
 * cutting those slices out of its record image. The second stage never looks at the form again, so
 * the layout must come from the form the images were written by. The tree and the text version
 * share one routine per entrant.
 */
#include "online/uploads/participants_document.h"

#include "core/dictionary.h"
#include "core/json_files.h"
#include "platform/settings_store.h"
#include "platform/text_encoding.h"
#include "racedb/delimited_export.h"
#include "racedb/field_def.h"
#include "racedb/race_files.h"

#include <cctype>
#include <memory>
#include <sstream>

namespace {

constexpr const char* kUserMembers[] = {"first_name", "last_name", "email", "gender", "phone"};
constexpr const char* kAddressMembers[] = {"street", "city", "state", "zipcode", "country_code"};
constexpr const char* kEntrantMembers[] = {"age", "bib_num", "chip_num", "giveaway", "team_id"};

Json::Value utf8(const std::string& text) { return Json::Value(platform::win1252ToUtf8(text)); }

// Sets the member when the layout maps it; true when it did.
bool putMapped(const ParticipantsLayout& layout, const std::string& image, const char* member, Json::Value& into) {
    auto it = layout.members.find(member);
    if (it == layout.members.end()) return false;
    // A mapped field is written even when its text is blank, so the result tells whether the
    // mapping has the member, not whether the entrant has a value.
    into[member] = utf8(it->second.textOf(image));
    return true;
}

Json::Value answer(const ParticipantsLayout::Question& q, const std::string& text) {
    Json::Value out(Json::objectValue);
    out["question_id"] = q.id;
    // A question with listed choices is settled inside this block; the first choice equal to the
    // text, ignoring case, decides. For type S, the text "small" against a choice "Small" with
    // response_id 12 sends response_id 12; for type F it sends the listed spelling "Small".
    // Without a match only question_id goes out.
    if (q.responses.isArray() && !q.responses.empty()) {
        for (const Json::Value& choice : q.responses) {
            if (!choice.isObject() || !choice["response"].isString()) continue;
            if (!platform::equalsNoCase(choice["response"].asString(), text)) continue;
            if (q.type == 'B' || q.type == 'F') out["response"] = utf8(choice["response"].asString());
            else if (q.type == 'R' || q.type == 'S') out["response_id"] = choice["response_id"];
            break;
        }
        return out;
    }
    if (q.type == 'B') {
        const char c = text.empty() ? 0 : text[0];
        // With no listed choices a B answer goes by its first character: "Yes" gives T, "no" gives
        // F, and an empty or other text gives a single space.
        out["response"] = c == 'Y' || c == 'y' ? "T" : c == 'N' || c == 'n' ? "F" : " ";
    } else if (q.type == 'F') {
        out["response"] = utf8(text);
    }
    return out;
}

}  // namespace

ParticipantsLayout participantsLayout(const FieldDef* form, const Dictionary& mapping, const Json::Value& raceFile) {
    ParticipantsLayout layout;
    FieldDef* first = const_cast<FieldDef*>(form);
    // Two lookups in a row: the mapping turns the key into a database label, then the form must
    // have a data field of that label. Null from either step leaves the member or question out.
    auto fieldOf = [&](const std::string& key) -> const FieldDef* {
        std::optional<std::string> label = mapping.get(key);
        if (!label || label->empty()) return nullptr;
        return dataFieldNamed(first, *label);
    };
    std::vector<std::string> names = {"registration_id", "dob"};
    for (const char* m : kUserMembers) names.push_back(m);
    for (const char* m : kAddressMembers) names.push_back(m);
    for (const char* m : kEntrantMembers) names.push_back(m);
    for (const std::string& name : names)
        if (const FieldDef* f = fieldOf(name)) layout.members[name] = FieldSlice::of(*f);

    const Json::Value* questions = nullptr;
    if (raceFile.isObject() && raceFile["race"].isObject() && raceFile["race"]["questions"].isArray())
        questions = &raceFile["race"]["questions"];
    if (!questions) return layout;
    for (const Json::Value& q : *questions) {
        if (!q.isObject() || !q["question_text"].isString()) continue;
        std::string text = q["question_text"].asString();
        // The text serves as the mapping key, so trailing spaces go first. For a text of spaces
        // only, npos + 1 wraps to 0 and the whole text is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        const FieldDef* f = fieldOf(text);
        if (!f) continue;
        ParticipantsLayout::Question question;
        question.id = q["question_id"];
        const Json::Value& code = q["question_type_code"];
        if (code.isString() && !code.asString().empty()) question.type = code.asString()[0];
        question.responses = q["responses"];
        question.field = FieldSlice::of(*f);
        layout.questions.push_back(std::move(question));
    }
    return layout;
}

ParticipantsLayout raceParticipantsLayout(const FieldDef* form) {
    Dictionary mapping(raceFiles().openForReading("RunSignUp_fields_mapping.ini"));
    return participantsLayout(form, mapping, readRaceJson("RunSignUpRace.txt"));
}

namespace {

Json::Value participantOf(const ParticipantsLayout& layout, const EntrantRow& row, int currentYear2) {
    {
        const std::string& image = row.image;
        Json::Value p(Json::objectValue);
        // The row's own id steps in only when the mapping has no registration_id; a mapped but
        // blank field does not fall back to it.
        if (!putMapped(layout, image, "registration_id", p)) p["registration_id"] = utf8(row.registrationId);
        Json::Value user(Json::objectValue);
        putMapped(layout, image, "first_name", user);
        putMapped(layout, image, "last_name", user);
        putMapped(layout, image, "email", user);
        Json::Value address(Json::objectValue);
        bool anyAddress = false;
        for (const char* m : kAddressMembers) anyAddress |= putMapped(layout, image, m, address);
        // Null or object depends on the mapping alone: mapped address fields that are all blank
        // still give an object.
        user["address"] = anyAddress ? std::move(address) : Json::Value();
        if (auto it = layout.members.find("dob"); it != layout.members.end()) {
            const std::string dob = exportedDate(it->second.textOf(image), currentYear2, true);
            if (!dob.empty()) user["dob"] = dob;
        }
        putMapped(layout, image, "gender", user);
        putMapped(layout, image, "phone", user);
        p["user"] = std::move(user);
        for (const char* m : kEntrantMembers) putMapped(layout, image, m, p);
        Json::Value answers(Json::arrayValue);
        for (const auto& q : layout.questions) answers.append(answer(q, q.field.textOf(image)));
        if (!answers.empty()) p["question_responses"] = std::move(answers);
        return p;
    }
}

}  // namespace

Json::Value participantsDocument(const ParticipantsLayout& layout, const std::vector<EntrantRow>& rows,
                                 int currentYear2) {
    // Starts as null because append turns a null value into an array. With no rows it stays null,
    // matching the early return in participantsDocumentText.
    Json::Value participants(Json::nullValue);
    for (const EntrantRow& row : rows) participants.append(participantOf(layout, row, currentYear2));
    Json::Value document(Json::objectValue);
    document["participants"] = std::move(participants);
    return document;
}

std::string participantsDocumentText(const ParticipantsLayout& layout, const std::vector<EntrantRow>& rows,
                                     int currentYear2) {
    if (rows.empty()) return "{\"participants\":null}";
    // One participant at a time: the same text as the whole tree written at once.
    Json::StreamWriterBuilder builder;
    // An empty indentation makes the writer add no line breaks, so the pieces join into one
    // compact text.
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    const std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
    std::ostringstream out;
    out << "{\"participants\":[";
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i) out << ',';
        writer->write(participantOf(layout, rows[i], currentYear2), &out);
    }
    out << "]}";
    return out.str();
}
