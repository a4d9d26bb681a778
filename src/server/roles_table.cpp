/*
 * Loads the roles file into RoleRecord entries and writes them out again. Read picks the file,
 * remembers both folders and which one applies, and hands the text to parseRolesFile; Write turns
 * the entries back into text with rolesFileText and sends it to filePath, which depends on what
 * Read remembered. The parser is no general XML reader: it goes line by line and expects one tag a
 * line, as the writer lays them out, so the two must change together.
 */
#include "server/roles_table.h"

#include "core/app_globals.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/race_paths.h"
#include "core/text_files.h"
#include "platform/atomic_file.h"
#include "racedb/xml_text.h"
#include "server/table_names.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

constexpr const char* kFileName = "QVRoles.xml";

// The number after the tag, as "<tag>%d" reads it.
std::optional<int> numberAfter(const std::string& line, const std::string& tag) {
    // For "<init_timers>1</init_timers>" the parse starts just behind the tag and stops at the
    // next '<', giving 1. A tag with no number behind it gives nullopt, the same as no tag, so the
    // caller leaves its field alone.
    size_t at = line.find(tag);
    if (at == std::string::npos) return std::nullopt;
    const char* p = line.c_str() + at + tag.size();
    char* end = nullptr;
    long n = std::strtol(p, &end, 10);
    if (end == p) return std::nullopt;
    return static_cast<int>(n);
}

std::string flagLine(const char* tag, int value) {
    return std::string("\t\t<") + tag + ">" + std::to_string(value ? 1 : 0) + "</" + tag + ">\r\n";
}

}  // namespace

// The tag names must match the table in parseRolesFile. The remove right is stored as "delete",
// and rights other than 0 are written as 1.
std::string writeArea(const AreaRights& a, const char* area) {
    std::string text = std::string("\t\t<") + area + ">\r\n";
    text += "\t\t\t<create>" + std::to_string(a.create ? 1 : 0) + "</create>\r\n";
    text += "\t\t\t<access>" + std::to_string(a.access ? 1 : 0) + "</access>\r\n";
    text += "\t\t\t<edit>" + std::to_string(a.edit ? 1 : 0) + "</edit>\r\n";
    text += "\t\t\t<delete>" + std::to_string(a.remove ? 1 : 0) + "</delete>\r\n";
    text += std::string("\t\t</") + area + ">\r\n";
    return text;
}

std::string rolesFileText(const std::vector<RoleRecord>& roles) {
    std::string text = "<roles>\r\n";
    for (const RoleRecord& r : roles) {
        // The name is escaped because the parser ends it at the next double quote and then
        // unescapes it.
        text += "\t<role name=\"" + xmlEscape(r.name) + "\">\r\n";
        text += flagLine("init_timers", r.init_timers);
        text += flagLine("init_results", r.init_results);
        text += flagLine("type_keys", r.typeKeys);
        text += flagLine("send_sms", r.sendTextMessages);
        text += flagLine("administer", r.administer);
        text += writeArea(r.enter, "enter");
        text += writeArea(r.browse, "browse");
        text += writeArea(r.results, "results");
        text += writeArea(r.listings, "listings");
        text += "\t</role>\r\n";
    }
    text += "</roles>\r\n";
    return text;
}

// Two variables hold the state: current is the role being read, and area points at the rights
// block inside it while one is open. A role joins the result only at its closing tag, so one cut
// off by the end of the text is dropped.
std::vector<RoleRecord> parseRolesFile(std::string_view text) {
    std::vector<RoleRecord> roles;
    std::optional<RoleRecord> current;
    AreaRights* area = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        start = end == std::string_view::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find("</roles>") != std::string::npos) break;
        if (line.find("<roles>") != std::string::npos) continue;

        // A role tag starts a role in any state; an unfinished role before it is dropped.
        size_t tag = line.find("<role ");
        if (tag != std::string::npos) {
            // The pointer leads into the current role, so it has to be cleared before that role is
            // reset.
            area = nullptr;
            current.reset();
            std::string rest = line.substr(tag);
            size_t q1 = rest.find('"');
            size_t q2 = q1 == std::string::npos ? std::string::npos : rest.find('"', q1 + 1);
            // A role with a missing or empty name is not started, and its lines are then skipped
            // up to the next role tag. For <role name="Timer"> the quotes stand at 11 and 17, so
            // five characters are taken from 12.
            if (q2 == std::string::npos || q2 == q1 + 1) continue;
            std::string name = xmlUnescape(rest.substr(q1 + 1, q2 - q1 - 1));
            // Cut after unescaping, so that the limit applies to the name itself and not to its
            // longer escaped form.
            if (name.size() > protocol::kRoleNameLength) name.resize(protocol::kRoleNameLength);
            current = RoleRecord(name);
            continue;
        }
        if (!current) continue;

        if (area) {
            size_t lt = line.find('<');
            if (lt == std::string::npos) continue;
            // Whichever closing tag comes first on a line ends the area; its name is not compared.
            if (lt + 1 < line.size() && line[lt + 1] == '/') {
                area = nullptr;
                continue;
            }
            std::string from = line.substr(lt);
            struct Tag {
                const char* text;
                uint8_t AreaRights::*right;
            };
            // "<read>" is accepted as another spelling of the access right, though writeArea
            // writes "<access>". A right whose tag is absent keeps the value the new record had.
            static const Tag kTags[] = {{"<create>", &AreaRights::create},
                                        {"<read>", &AreaRights::access},
                                        {"<access>", &AreaRights::access},
                                        {"<edit>", &AreaRights::edit},
                                        {"<delete>", &AreaRights::remove}};
            for (const Tag& t : kTags) {
                if (from.compare(0, std::string(t.text).size(), t.text) != 0) continue;
                if (std::optional<int> n = numberAfter(from, t.text)) (area->*t.right) = *n != 0 ? 1 : 0;
                break;
            }
            continue;
        }

        // These tags are looked for only outside an area. An area's opening tag just sets the
        // pointer, and the lines after it fill the rights.
        if (std::optional<int> n = numberAfter(line, "<init_timers>")) current->init_timers = *n != 0;
        else if (std::optional<int> n = numberAfter(line, "<init_results>")) current->init_results = *n != 0;
        else if (std::optional<int> n = numberAfter(line, "<type_keys>")) current->typeKeys = *n != 0;
        else if (std::optional<int> n = numberAfter(line, "<send_sms>")) current->sendTextMessages = *n != 0;
        else if (std::optional<int> n = numberAfter(line, "<administer>")) current->administer = *n != 0;
        else if (line.find("<enter>") != std::string::npos) area = &current->enter;
        else if (line.find("<browse>") != std::string::npos) area = &current->browse;
        else if (line.find("<results>") != std::string::npos) area = &current->results;
        else if (line.find("<listings>") != std::string::npos) area = &current->listings;
        else if (line.find("</role>") != std::string::npos) {
            roles.push_back(*current);
            current.reset();
        }
    }
    return roles;
}

void RolesTable::Read() { Read(raceFolder, homePath); }

void RolesTable::Read(const std::string& race, const std::string& home) {
    // Copies are kept so that a later Write goes to the folders of this Read, even if the global
    // folders have changed since.
    raceFolder_ = race;
    homeFolder_ = home;
    entries.clear();
    changed = false;
    inRaceFolder = false;
    std::optional<std::string> text;
    if (!race.empty()) {
        text = readWholeFile(race + kFileName);
        inRaceFolder = text.has_value();
    }
    // Reached with no text when the race folder is empty or its file could not be read;
    // inRaceFolder is then false, and Write goes to the home folder.
    if (!text) text = readWholeFile(home + kFileName);
    if (!text) {
        // The default role; a new file is kept with the race.
        inRaceFolder = !race.empty();
        entries.emplace_back();
        return;
    }
    // A file that was read but holds no complete role leaves the table empty; the default role is
    // added only when neither file could be read.
    entries = parseRolesFile(*text);
}

std::string RolesTable::filePath() const { return (inRaceFolder ? raceFolder_ : homeFolder_) + kFileName; }

// The method is const and leaves the changed flag as it stands, so resetting it is up to the
// caller.
bool RolesTable::Write() const {
    if (entries.empty()) return true;
    if (!platform::writeFileAtomically(filePath(), rolesFileText(entries))) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__, "Problem saving roles table " + filePath());
        return false;
    }
    return true;
}

// Later roles move down by one, so indexes and pointers taken from the table before the call no
// longer hold. An index out of range is ignored, and the changed flag is not touched.
void RolesTable::remove(int index) {
    if (index < 0 || index >= static_cast<int>(entries.size())) return;
    entries.erase(entries.begin() + index);
}

int RolesTable::indexOfName(std::string_view name) const {
    // The leading :: is needed because the member's own name hides the free function. The lambda
    // names its return type so that it hands out a reference and does not copy each name.
    return ::indexOfName(entries, name, [](const RoleRecord& r) -> const std::string& { return r.name; });
}

// An index at or past the end means not found and gives nullptr. The pointer leads into entries
// and lasts only until the table is changed or read again.
const RoleRecord* RolesTable::findEntryByName(std::string_view name) const {
    int i = indexOfName(name);
    return i < static_cast<int>(entries.size()) ? &entries[static_cast<size_t>(i)] : nullptr;
}
