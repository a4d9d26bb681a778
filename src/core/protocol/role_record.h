#pragma once
// RoleRecord: a role of the multi-user server, a named set of rights that a client
// workstation gets at log-on. Its wire form is 34 bytes: the name (15 characters and a NUL in
// 16 bytes), then create, access, edit and delete of data entry, browsing, results and
// listings (one byte each), then the initialise-timers and initialise-results bytes.
// Three rights are the server's own and never cross the wire: typing into the server's
// keyboard, sending text messages and administering the race (replacing its set-up files
// and role lists); all are off unless granted.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace protocol {

inline constexpr size_t kRoleRecordSize = 34;
inline constexpr size_t kRoleNameLength = 15;

// The rights over one area; 1 granted, 0 not.
struct AreaRights {
    uint8_t create = 1;
    uint8_t access = 1;
    uint8_t edit = 1;
    uint8_t remove = 1;  // "delete"

    bool operator==(const AreaRights&) const = default;
};

struct RoleRecord {
    // "Default" with every area right and both initialisation rights.
    RoleRecord();
    explicit RoleRecord(std::string roleName);
    // A role without any right.
    static RoleRecord withoutRights(std::string roleName);

    std::string name;
    AreaRights enter;
    AreaRights browse;
    AreaRights results;
    AreaRights listings;
    uint8_t init_timers = 1;
    uint8_t init_results = 1;
    // Server-side rights, off by default.
    uint8_t typeKeys = 0;
    uint8_t sendTextMessages = 0;
    uint8_t administer = 0;

    bool operator==(const RoleRecord&) const = default;
};

// The 34-byte wire form; a longer name is cut to 15 characters, unused name bytes are 0.
std::array<uint8_t, kRoleRecordSize> packRoleRecord(const RoleRecord& role);
// A role from its wire form; bytes other than 0 grant. The server-side rights stay off.
RoleRecord unpackRoleRecord(const uint8_t* bytes);

}  // namespace protocol
