// The replies a workstation reads while it logs on and keeps its link alive: the answer to
// "Hello", the "Role|name" answer to "Logon", the 34-byte role record, the database name, the
// race's identity and the refusal forms, a limit's refusal among them. Each reader takes the
// input as a reply; what it gives back must stay within the protocol's limits.

#include "core/protocol/logon_replies.h"
#include "core/protocol/role_record.h"

#include <cstdlib>
#include <string_view>

using namespace protocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);

    HelloReply hello = parseHelloReply(reply);
    if (hello.text.size() > kDatabaseNameLength && hello.kind != HelloReply::Kind::Refused) std::abort();
    if (databaseNameOf(reply).size() > kDatabaseNameLength) std::abort();

    if (std::optional<std::string> role = parseRoleReply(reply)) {
        if (role->empty() || role->size() > kRoleNameLength) std::abort();
        for (char c : *role)
            if (static_cast<unsigned char>(c) < 0x20) std::abort();
    }

    // A role record: only exactly 34 bytes are one, and its packed form reads back the same.
    std::optional<RoleRecord> record = parseRoleRecord(reply);
    if (record.has_value() != (size == kRoleRecordSize)) std::abort();
    if (record) {
        auto packed = packRoleRecord(*record);
        if (!(unpackRoleRecord(packed.data()) == *record)) std::abort();
        if (record->name.size() > kRoleNameLength) std::abort();
    }
    if (size >= kRoleRecordSize) (void)parseRoleRecord(reply.substr(0, kRoleRecordSize));

    if (isNak(reply) != (reply.substr(0, 3) == "NAK" && (size == 3 || reply[3] == '|' || reply[3] == ':'))) std::abort();
    (void)nakMessage(reply);
    // A limit the server refused a connection for: a refusal, and its reply reads back the same.
    if (std::optional<LimitRefusal> limit = parseLimitRefusal(reply)) {
        if (!isNak(reply) || limit->most < 0 || parseLimitRefusal(limitRefusalReply(*limit)) != limit) std::abort();
        if (std::string(limitSetting(limit->limit)).empty()) std::abort();
    }
    (void)textProgress(reply, {"NAK", "LogonRequired"});
    // An identity is exactly its length of hexadecimal digits, and whole once that came.
    if (std::optional<std::string> id = parseRaceIdReply(reply)) {
        if (id->size() != kRaceIdLength || !isRaceIdentity(*id)) std::abort();
        if (raceIdProgress(reply) != TextProgress::Done) std::abort();
    }
    (void)raceIdProgress(reply);
    return 0;
}
