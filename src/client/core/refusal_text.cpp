#include "client/core/refusal_text.h"

#include "core/protocol/protocol_words.h"
#include "core/protocol/results_replies.h"
#include "core/protocol/role_rights.h"
#include "core/protocol/tcp_message.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

using namespace protocol;
namespace op = protocol::results_op;

namespace {

struct Need {
    std::string what;   // what was refused, for the person
    std::string right;  // the right it needs, as the roles table names it
    bool held = true;   // whether the role holds it
};

bool oneOf(std::string_view word, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return word == w; });
}

Need resultsNeed(const TcpMessage& m, const RoleRecord& role) {
    const std::string event = m.text(1);
    const std::string operation = m.text(2);
    const std::string of = " of the results of " + event;
    if (oneOf(operation, {op::kSetNBibs, op::kSetNTimes})) {
        if (m.text(3) == "0") return {"emptying the results of " + event, "Initialize results", canInitialiseResults(role)};
        return {"a change" + of, "Results: Edit", canChangeResults(role)};
    }
    if (oneOf(operation, {op::kStoreRead, op::kDidFinish}))
        return {"a timing read for " + event, "Results: Edit or Initialize timers", canRecordReads(role)};
    if (oneOf(operation,
              {op::kSetFin, op::kSetFinEnd, op::kInsertFin, op::kDeleteFin, op::kSetTime, op::kSetTimeEnd,
               op::kInsertTime, op::kDeleteTime, op::kStoreEntry, op::kEditPlaces, op::kChangeBlock, op::kInsertPlace,
               op::kSetPlace, op::kDeletePlace, op::kSwapPlaces, op::kLoad, op::kLoadBibs, op::kLoadTimes}))
        return {"a change" + of, "Results: Edit", canChangeResults(role)};
    if (oneOf(operation, {op::kSave, op::kSaveBibs, op::kSaveTimes}))
        return {"saving the results of " + event, "Results: Edit",
                canChangeResults(role) || canRecordReads(role) || canInitialiseResults(role)};
    return {"reading the results of " + event, "Results: Access", canReadResults(role)};
}

Need enterNeed(const TcpMessage& m, const RoleRecord& role) {
    const std::string operation = m.text(1);
    if (operation == "CmAdd") return {"a new entrant", "Data entry: Create", role.enter.create != 0};
    if (operation == "CmUpdate") return {"a change to an entrant", "Data entry: Edit", role.enter.edit != 0};
    if (operation == "DeleteRecord") return {"deleting an entrant", "Data entry or Browse: Delete", canDeleteRecords(role)};
    return {"data entry", "Data entry: Access", canUseDataEntry(role)};
}

// A file saved on the server: a listing needs the listings' rights, the location mapping a
// role that stores reads, any other of the race's files the race's set-up right.
Need sendFileNeed(const std::string& name, const RoleRecord& role) {
    const std::string what = "saving " + name;
    const auto endsWith = [&](std::string_view end) {
        return name.size() >= end.size() &&
               std::equal(end.rbegin(), end.rend(), name.rbegin(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                      std::tolower(static_cast<unsigned char>(b)); });
    };
    if (endsWith(".lst"))
        return {what, "Listings: Edit or Create (or Race set-up)",
                canEditListings(role) || canCreateListings(role) || canAdminister(role)};
    if (endsWith("events_mapping.ini"))
        return {what, "Results: Edit or Initialize timers (or Race set-up)",
                canRecordReads(role) || canAdminister(role)};
    return {what, "Race set-up", canAdminister(role)};
}

Need needOf(std::string_view request, const RoleRecord& role) {
    const TcpMessage m(request);
    const std::string word = m.command();
    if (word == kResults) return resultsNeed(m, role);
    if (word == kEnter) return enterNeed(m, role);
    if (word == kWriteRec)
        return {"a change to an entrant", "Data entry or Browse: Create, Edit or Delete",
                canCreateRecords(role) || canEditRecords(role) || canDeleteRecords(role)};
    if (word == kReadRec || word == kReadRecs)
        return {"reading the race's records", "Access in Data entry, Browse, Listings or Results",
                canReadRecords(role)};
    if (word == kPutDb) return {"a new runner", "Data entry: Create, Results: Edit or Initialize timers", canAddRunners(role)};
    // The server's own rights never come to the workstation: the role is taken to lack them.
    if (word == kSendSms) return {"the text message", "Send text messages (a right set on the server)", false};
    if (word == kStuffInKeyboard) return {"typing into the server", "Type keys (a right set on the server)", false};
    if (word == kDoThisFile) return {"the listing run", "Listings: Access", canRunListings(role)};
    if (word == kSendFile) return sendFileNeed(m.text(1), role);
    return {"the request " + word, "", true};
}

}  // namespace

std::string missingRight(std::string_view request, const RoleRecord& role) {
    const Need need = needOf(request, role);
    return need.held ? std::string() : need.right;
}

std::string refusalText(std::string_view request, const RoleRecord& role) {
    const Need need = needOf(request, role);
    // The right the role lacks comes first: a status bar that cuts the line still names it.
    if (!need.held && !need.right.empty())
        return "Refused: the role \"" + role.name + "\" lacks the right " + need.right + " (" + need.what + ").";
    return "The server refused " + need.what + ".";
}

std::string limitRefusalText(const LimitRefusal& refusal) {
    const std::string most = std::to_string(refusal.most);
    std::string text = "The server refused this workstation's connection: ";
    switch (refusal.limit) {
    case ConnectionLimit::Total:
        text += "it serves at most " + most + " connections at once, and they are all in use.";
        break;
    case ConnectionLimit::OtherMachines:
        text += "other machines may take " + most +
                " of its connections, and they are all in use (the rest are kept for the server's own machine).";
        break;
    case ConnectionLimit::PerAddress:
        text += "it takes at most " + most +
                " connections at once that have not logged on from one address, and this workstation's address has "
                "that many (another machine behind the same router may be connecting, or trying passwords).";
        break;
    case ConnectionLimit::PerLogon:
        text += "it takes at most " + most +
                " connections at once of one logon, and this workstation's logon has that many (other desks "
                "share its name, or a machine holds connections under it).";
        break;
    }
    return text + "\nThe server's setting \"" + limitSetting(refusal.limit) +
           "\" raises the limit. Connect again once it is raised or connections have closed.";
}
