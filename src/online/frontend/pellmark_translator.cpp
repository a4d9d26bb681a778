/*
 * Flattens teams and their members into named values and places them in rows laid out like the
 * race form's data fields. buildFieldMap comes first: it loads the saved name mapping, asks about
 * unknown names and resolves each name to a position and type. translate then spells the same
 * names again for the real data, and storeValue drops those without a placement. The two passes
 * meet only through these names, so a name changed in one pass and not in the other loses its
 * value without any message. mapping_, aborted_, ignoreAll_ and changed_ serve the building pass;
 * translate uses only the finished map.
 */
#include "online/frontend/pellmark_translator.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "racedb/field_def.h"

#include <cstdio>
#include <fstream>
#include <utility>

namespace {

// The member names from participantId to bundleRegistration, in field-map order.
constexpr const char* kMemberNames[] = {
    "participantId",   "uniqueParticipantId", "transactionId", "subEventId",      "registrationDate",
    "lastModifiedDate", "name",               "dob",           "age",             "gender",
    "city",            "region.code",         "region.name",   "country.code",    "country.name",
    "firstName",       "lastName",            "teamId",        "bibNumber",       "isActive",
    "usatNumber",      "profile.email",       "profile.address", "profile.phone", "profile.postal",
    "team.teamId",     "team.teamName",       "team.teamTypeId", "bundleRegistration"};
// The order has to match the array of values in writeMember. The first name also decides in
// buildFieldMap whether an item is followed up at all.
constexpr const char* kSwagNames[] = {"swagId", "swagOptionId", "swagName", "swagOptionName", "quantityPurchased"};
constexpr const char* kQuestionNames[] = {"questionId", "questionOptionId", "questionTitle", "questionAnswer"};
// questionId is left out because contactIdName spells it differently; both passes handle it
// separately.
constexpr const char* kContactNames[] = {"questionOptionId", "questionTitle", "questionAnswer", "type"};
// These come after the numbered lists in both passes, so the user is asked about them last for
// each member.
constexpr const char* kTailNames[] = {"registrationTotals.netRegistrationTotal", "registrationTotals.netSwagTotal",
                                      "charity.type", "charity.charityId", "charity.name", "promoCode.code"};

// numbered("swag", 2, "swagId") gives "swag-2.swagId".
std::string numbered(const char* list, unsigned n, const char* name) {
    return std::string(list) + "-" + std::to_string(n) + "." + name;
}
// The one name without a hyphen before its number.
std::string contactIdName(unsigned n) { return "emergencyContact" + std::to_string(n) + ".questionId"; }
std::string flag(bool on) { return on ? "1" : "0"; }
std::string number(long long n) { return std::to_string(n); }

// Writes one member's values under "participant-k.".
class MemberWriter {
public:
    MemberWriter(const Pellmark2QuoravelTranslator& t, const PellmarkFieldMap& map, unsigned k, PellmarkRow& row)
        : t_(t), map_(map), prefix_("participant-" + std::to_string(k) + "."), row_(row) {}
    void operator()(const std::string& name, const std::string& value) const {
        t_.storeValue(map_, prefix_ + name, value, row_);
    }

private:
    // The map and row are held by reference, so a writer must not outlive them; translate creates
    // one for each member and uses it at once.
    const Pellmark2QuoravelTranslator& t_;
    const PellmarkFieldMap& map_;
    std::string prefix_;
    PellmarkRow& row_;
};

// Pairs each value with its name by index and hands both to storeValue, which decides whether the
// name has a field.
void writeMember(const MemberWriter& put, const Participant& p) {
    const std::string values[] = {number(p.participantId), p.uniqueParticipantId, number(p.transactionId),
                                  number(p.subEventId), p.registrationDate, p.lastModifiedDate, p.name, p.dob,
                                  number(p.age), Pellmark2QuoravelTranslator::genderText(p.gender), p.city,
                                  p.region.code, p.region.name, p.country.code, p.country.name, p.firstName,
                                  p.lastName, number(p.teamId), p.bibNumber, flag(p.isActive), p.usatNumber,
                                  p.profile.email, p.profile.address, p.profile.phone, p.profile.postal,
                                  number(p.team.teamId), p.team.teamName, number(p.team.teamTypeId),
                                  flag(p.bundleRegistration)};
    // Compares only the counts. Two values swapped in the list above would still compile and land
    // in each other's fields, so a new member has to go in at the same place in both lists.
    static_assert(std::size(values) == std::size(kMemberNames));
    for (size_t i = 0; i < std::size(kMemberNames); ++i) put(kMemberNames[i], values[i]);
    // Items are numbered from 1, as in buildFieldMap, and the count starts again for each kind of
    // list.
    unsigned n = 0;
    for (const Swag& s : p.swag) {
        ++n;
        const std::string v[] = {number(s.id), number(s.optionId), s.swagName, s.swagOptionName,
                                 number(s.quantityPurchased)};
        for (size_t i = 0; i < std::size(kSwagNames); ++i) put(numbered("swag", n, kSwagNames[i]), v[i]);
    }
    n = 0;
    for (const RegistrationQuestion& q : p.registrationQuestions) {
        ++n;
        const std::string v[] = {number(q.id), number(q.optionId), q.questionTitle, q.questionAnswer};
        for (size_t i = 0; i < std::size(kQuestionNames); ++i)
            put(numbered("registrationQuestions", n, kQuestionNames[i]), v[i]);
    }
    n = 0;
    for (const EmergencyContact& c : p.emergencyContact) {
        ++n;
        // The contact's id goes out under the name without a hyphen, as in
        // "emergencyContact1.questionId"; the other contact values follow the usual pattern.
        put(contactIdName(n), number(c.id));
        const std::string v[] = {number(c.optionId), c.questionTitle, c.questionAnswer, c.type};
        for (size_t i = 0; i < std::size(kContactNames); ++i)
            put(numbered("emergencyContact", n, kContactNames[i]), v[i]);
    }
    // Has to keep the order and length of kTailNames, whose size bounds the loop below.
    const std::string tail[] = {p.registrationTotals.netRegistrationTotal, p.registrationTotals.netSwagTotal,
                                p.charity.type, number(p.charity.charityId), p.charity.name, p.promoCode.code};
    for (size_t i = 0; i < std::size(kTailNames); ++i) put(kTailNames[i], tail[i]);
}

}  // namespace

// Reads digits at fixed places, so "2024-05-17" gives 2024, 5 and 17. Each part stops at its first
// character that is not a digit, and the separators are not checked. A text of another length
// changes nothing, the format included.
void PellmarkDateStorage::parse(const std::string& text, int dateFormat) {
    if (text.size() != 10) return;
    const auto part = [&](size_t at, size_t length) {
        int value = 0;
        for (size_t i = at; i < at + length && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    year = part(0, 4);
    month = part(5, 2);
    day = part(8, 2);
    format = dateFormat;
}

Pellmark2QuoravelTranslator::Pellmark2QuoravelTranslator(FieldDef* form, std::string mappingPath, FieldQuestion ask,
                                                         int dateFormat)
    : form_(form), mappingPath_(std::move(mappingPath)), ask_(std::move(ask)), dateFormat_(dateFormat) {}

// 0, which a participant keeps when the reply has no gender, gives "X".
std::string Pellmark2QuoravelTranslator::genderText(int code) { return code == 1 ? "M" : code == 2 ? "F" : "X"; }

// The leading :: reaches the free function; without it the name would find this member instead.
int Pellmark2QuoravelTranslator::countDataFields() const { return ::countDataFields(form_); }

// Positions count data fields only: with a data field, a non-data entry and then the wanted data
// field, the result is 1. The match is exact, case included, and the first of two equal names
// wins. When nothing matches, placement is left alone.
int Pellmark2QuoravelTranslator::findField(const std::string& fieldName, FieldPlacement& placement) const {
    if (fieldName.empty()) return kPellmarkNoField;
    int position = 0;
    for (const FieldDef* f = form_; f; f = f->next) {
        if (!isDataField(f)) continue;
        if (f->name && fieldName == f->name) {
            placement.position = position;
            // Time is tested before date, so a field marked as both gets type 1 and storeValue
            // writes its text unchanged.
            placement.type = f->isTime ? 1 : f->isDate ? 0 : 2;
            return 0;
        }
        ++position;
    }
    return kPellmarkNoField;
}

// Settles one name in three steps: find it in mapping_, ask if it is not there, then look the
// chosen field up in the form. An answer is kept in mapping_ even when no field results, so the
// same name is not asked about twice in one build.
int Pellmark2QuoravelTranslator::convertPellmarkFieldToQuoravelField(PellmarkFieldMap& fieldMap,
                                                                     unsigned memberNumber, const std::string& name) {
    if (aborted_) return kPellmarkCancelledBefore;
    const std::string fullName =
        memberNumber == 0 ? name : "participant-" + std::to_string(memberNumber) + "." + name;
    // Creates an empty entry or empties one the file supplied. Either way the lookup below finds
    // it and no question is asked.
    if (ignoreAll_) mapping_[fullName].clear();
    if (mapping_.find(fullName) == mapping_.end()) {
        changed_ = true;
        const ImportFieldChoice choice = ask_ ? ask_(fullName) : ImportFieldChoice{};
        switch (choice.kind) {
        case ImportFieldChoice::Kind::Field:
            mapping_[fullName] = choice.field && choice.field->name ? choice.field->name : "";
            break;
        case ImportFieldChoice::Kind::Ignore: mapping_[fullName].clear(); break;
        case ImportFieldChoice::Kind::IgnoreAll:
            mapping_[fullName].clear();
            ignoreAll_ = true;
            break;
        // Returns before an entry is made. aborted_ is not cleared again, so every later call on
        // this object ends at the first line with kPellmarkCancelledBefore.
        case ImportFieldChoice::Kind::Cancel: aborted_ = true; return kPellmarkCancelledNow;
        }
    }
    FieldPlacement placement;
    // An empty entry (a name to ignore) and a field the form no longer has both end here, and
    // neither brings up a question.
    if (findField(mapping_[fullName], placement) != 0) return kPellmarkNoField;
    logWrite(LOG_DEBUG, QV_HERE, __LINE__,
             "Adding field_name '" + fullName + "' at position " + std::to_string(placement.position) + " type " +
                 std::to_string(placement.type));
    fieldMap.emplace(fullName, placement);
    return 0;
}

// Walks the names in the order the user is asked: team values first, then for each member the
// plain values, swag, questions, contacts and the tail. Return codes can mostly be ignored because
// a cancel is remembered in aborted_.
PellmarkFieldMap Pellmark2QuoravelTranslator::buildFieldMap(unsigned maxMembers, unsigned maxSwag,
                                                            unsigned maxQuestions, unsigned maxContacts) {
    loadMapping();
    PellmarkFieldMap fieldMap;
    for (const char* name : {"teamId", "teamName", "teamLeader", "memberCount", "teamTypeId", "eventId", "teamTypeName",
                             "minParticipantsRequired", "maxParticipantsRequired", "teamCategoryTypeId",
                             "teamCategoryTypeName", "type"})
        (void)convertPellmarkFieldToQuoravelField(fieldMap, 0, name);
    // A numbered item whose first name maps to no field ends that member's items of the kind.
    const auto items = [&](unsigned member, unsigned count, auto firstName, auto restNames) {
        // With count 3 and no field for swag-1.swagId, the rest of swag-1 and all of swag-2 and
        // swag-3 are skipped without a question. A cancel code does not end the loop, but each
        // further call then returns at once.
        for (unsigned n = 1; n <= count; ++n) {
            if (convertPellmarkFieldToQuoravelField(fieldMap, member, firstName(n)) == kPellmarkNoField) return;
            for (const std::string& name : restNames(n)) (void)convertPellmarkFieldToQuoravelField(fieldMap, member, name);
        }
    };
    // Makes a function that lists an item's names from index `from` on. Swag and questions start
    // at 1, since their first name has just been resolved; contacts start at 0, as their id is not
    // in the array.
    const auto rest = [](const char* list, auto& names, size_t from) {
        return [list, &names, from](unsigned n) {
            std::vector<std::string> out;
            for (size_t i = from; i < std::size(names); ++i) out.push_back(numbered(list, n, names[i]));
            return out;
        };
    };
    for (unsigned member = 1; member <= maxMembers && !aborted_; ++member) {
        for (const char* name : kMemberNames) (void)convertPellmarkFieldToQuoravelField(fieldMap, member, name);
        items(member, maxSwag, [](unsigned n) { return numbered("swag", n, "swagId"); }, rest("swag", kSwagNames, 1));
        items(member, maxQuestions, [](unsigned n) { return numbered("registrationQuestions", n, "questionId"); },
              rest("registrationQuestions", kQuestionNames, 1));
        items(member, maxContacts, contactIdName, rest("emergencyContact", kContactNames, 0));
        for (const char* name : kTailNames) (void)convertPellmarkFieldToQuoravelField(fieldMap, member, name);
        // "Ignore all" covers only the rest of the current member. Given at a team-level name, it
        // lasts through the first member, because this is the first place that resets it.
        ignoreAll_ = false;
    }
    // An empty map tells the caller of the cancel. The file stays as it was, so answers given
    // before the cancel are dropped.
    if (aborted_) fieldMap.clear();
    else if (changed_) saveMapping();
    mapping_.clear();
    return fieldMap;
}

// If two names map to the same field, the value stored last stays in the row.
void Pellmark2QuoravelTranslator::storeValue(const PellmarkFieldMap& fieldMap, const std::string& fullName,
                                             const std::string& value, PellmarkRow& row) const {
    const auto found = fieldMap.find(fullName);
    if (found == fieldMap.end()) return;
    const FieldPlacement& at = found->second;
    // Guards against a map built for a form with more data fields than the row has.
    if (at.position < 0 || static_cast<size_t>(at.position) >= row.size()) return;
    // Only date fields are rewritten, into the race's date format; times and plain texts go in as
    // the service sent them.
    if (at.type == 0) {
        PellmarkDateStorage date;
        date.parse(value, dateFormat_);
        row[static_cast<size_t>(at.position)] = date.toString();
    } else {
        row[static_cast<size_t>(at.position)] = value;
    }
}

// Teams without members, or whose id is not in `teams`, give no row. The participants are borrowed
// through pointers and must stay alive during the call.
std::vector<PellmarkRow> Pellmark2QuoravelTranslator::translate(const PellmarkFieldMap& fieldMap,
                                                                const PellmarkMembers& membersByTeam,
                                                                const PellmarkTeams& teams) const {
    std::vector<PellmarkRow> rows;
    const size_t fields = static_cast<size_t>(countDataFields());
    for (const auto& [teamId, members] : membersByTeam) {
        const auto team = teams.find(teamId);
        if (members.empty() || team == teams.end()) continue;
        const Team& t = team->second;
        // Every cell starts as an empty text, so a field that no name maps to stays empty.
        PellmarkRow row(fields);
        const auto put = [&](const char* name, const std::string& value) { storeValue(fieldMap, name, value, row); };
        put("teamId", number(t.teamId));
        put("teamName", t.teamName);
        put("teamLeader", t.teamLeader);
        put("memberCount", number(t.memberCount));
        // Without a type, or without a category inside it, the matching cells remain empty.
        if (const TeamType* type = t.type) {
            put("teamTypeId", number(type->teamTypeId));
            put("eventId", type->eventId);
            put("teamTypeName", type->teamTypeName);
            put("minParticipantsRequired", number(type->minParticipantsRequired));
            // The flattened name says Required while the record's field says Allowed; the name has
            // to stay as buildFieldMap spells it.
            put("maxParticipantsRequired", number(type->maxParticipantsAllowed));
            if (const TeamCategoryType* c = type->category.get()) {
                put("teamCategoryTypeId", number(c->teamCategoryTypeId));
                put("teamCategoryTypeName", c->teamCategoryTypeName);
                put("type", c->type);
            }
        }
        unsigned k = 0;
        // Numbers members from 1 in their order in the deque. A member beyond the maxMembers given
        // to buildFieldMap has no names in the map, so storeValue drops its values.
        for (const Participant* p : members) writeMember(MemberWriter(*this, fieldMap, ++k, row), *p);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Splits at the first '=', so a field name may itself contain one. Lines without '=' are skipped,
// and of two lines for one name the later wins. A file that can't be opened leaves the mapping
// empty, and then every name is asked about.
void Pellmark2QuoravelTranslator::loadMapping() {
    mapping_.clear();
    std::ifstream in(mappingPath_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Binary mode keeps the '\r' that saveMapping writes; left in place, it would become part
        // of the field name and no field would match.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        mapping_[line.substr(0, eq)] = line.substr(eq + 1);
    }
}

// Replaces the whole file with mapping_ in name order, including names it held that this download
// did not use. If the file can't be opened, the answers still serve the current map but are asked
// for again next time.
void Pellmark2QuoravelTranslator::saveMapping() const {
    std::ofstream out(mappingPath_, std::ios::binary | std::ios::trunc);
    if (!out) return;
    for (const auto& [key, value] : mapping_) out << key << '=' << value << "\r\n";
}
