#include "server/clients_table.h"

#include "core/app_globals.h"
#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/race_paths.h"
#include "core/text_files.h"
#include "platform/atomic_file.h"
#include "racedb/xml_text.h"
#include "server/password_hash.h"
#include "server/table_names.h"

#include <sstream>

namespace {

constexpr const char* kFileName = "QVClients.xml";

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

std::string cutName(std::string name) {
    if (name.size() > kLogonNameLength) name.resize(kLogonNameLength);
    return name;
}

}  // namespace

std::vector<ClientLogon> parseClientsFile(std::string_view text) {
    std::vector<ClientLogon> entries;
    for (const std::string& line : splitLines(text)) {
        if (line.find("</clients>") != std::string::npos) break;
        size_t tag = line.find("<client ");
        if (tag == std::string::npos) continue;
        // The text after the tag, cut at double quotes; empty pieces are passed over.
        std::vector<std::string> pieces;
        std::string rest = line.substr(tag + 7);
        size_t start = 0;
        while (start <= rest.size()) {
            size_t quote = rest.find('"', start);
            std::string piece = rest.substr(start, quote == std::string::npos ? std::string::npos : quote - start);
            if (!piece.empty()) pieces.push_back(piece);
            if (quote == std::string::npos) break;
            start = quote + 1;
        }
        ClientLogon logon;
        for (size_t i = 0; i + 1 < pieces.size(); ++i) {
            const std::string& p = pieces[i];
            std::string* target = nullptr;
            if (p.find("logon=") != std::string::npos) target = &logon.logon;
            else if (p.find("password=") != std::string::npos) target = &logon.password;
            else if (p.find("role=") != std::string::npos) target = &logon.role;
            if (!target) continue;
            *target = xmlUnescape(pieces[++i]);
        }
        logon.logon = cutName(logon.logon);
        logon.role = cutName(logon.role);
        entries.push_back(std::move(logon));
    }
    return entries;
}

std::string clientsFileText(const std::vector<ClientLogon>& entries) {
    std::string text = "<clients>\r\n";
    for (const ClientLogon& e : entries) {
        text += "  <client";
        if (!e.logon.empty()) text += " logon=\"" + xmlEscape(e.logon) + "\"";
        if (!e.password.empty()) text += " password=\"" + xmlEscape(e.password) + "\"";
        if (!e.role.empty()) text += " role=\"" + xmlEscape(e.role) + "\"";
        text += " />\r\n";
    }
    text += "</clients>\r\n";
    return text;
}

void ClientsTable::Read() { Read(raceFolder, homePath); }

void ClientsTable::Read(const std::string& race, const std::string& home) {
    raceFolder_ = race;
    homeFolder_ = home;
    entries.clear();
    changed = false;
    inRaceFolder = false;
    DebugLog("In ClientsTable::Read:%s", home.c_str());
    std::optional<std::string> text;
    if (!race.empty()) {
        std::string path = race + kFileName;
        DebugLog("fspec:%s", path.c_str());
        text = readWholeFile(path);
        if (text) {
            DebugLog("%s exists", path.c_str());
            inRaceFolder = true;
        }
    }
    if (!text) {
        std::string path = home + kFileName;
        DebugLog("Did not find it. try:%s", path.c_str());
        text = readWholeFile(path);
    }
    // Without a file anywhere, a new table is kept with the race.
    if (!text) {
        inRaceFolder = !race.empty();
        return;
    }
    DebugLog("qvclients opened");
    entries = parseClientsFile(*text);
}

std::string ClientsTable::filePath() const { return (inRaceFolder ? raceFolder_ : homeFolder_) + kFileName; }

bool ClientsTable::Write() const {
    // Only the file's owner may read the password hashes.
    if (!platform::writeFileAtomically(filePath(), clientsFileText(entries), 0600)) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__, "Problem saving clients table " + filePath());
        return false;
    }
    return true;
}

bool ClientsTable::hashPlainPasswords() {
    bool any = false;
    for (ClientLogon& e : entries) {
        if (e.password.empty() || isPasswordHash(e.password)) continue;
        e.password = hashPassword(e.password);
        any = true;
    }
    return any;
}

void ClientsTable::remove(int index) {
    if (index < 0 || index >= static_cast<int>(entries.size())) return;
    entries.erase(entries.begin() + index);
}

int ClientsTable::indexOfName(std::string_view name) const {
    return ::indexOfName(entries, name, [](const ClientLogon& e) -> const std::string& { return e.logon; });
}

const ClientLogon* ClientsTable::findEntryByName(std::string_view name) const {
    int i = indexOfName(name);
    return i < static_cast<int>(entries.size()) ? &entries[static_cast<size_t>(i)] : nullptr;
}
