/*
 * Copies a role to and from its fixed 34 bytes. Packing and unpacking rely on the same offsets,
 * the name at 0, the four areas at 16, 20, 24 and 28, the two flags at 32 and 33, so a change to
 * one function needs the same change in the other. Rights are reduced to 0 or 1 in both
 * directions: a byte of 5 is read as 1.
 */
#include "core/protocol/role_record.h"

#include <algorithm>
#include <cstring>

namespace protocol {

namespace {

void putArea(uint8_t* out, const AreaRights& a) {
    out[0] = a.create ? 1 : 0;
    out[1] = a.access ? 1 : 0;
    out[2] = a.edit ? 1 : 0;
    out[3] = a.remove ? 1 : 0;
}

AreaRights getArea(const uint8_t* in) {
    AreaRights a;
    a.create = in[0] ? 1 : 0;
    a.access = in[1] ? 1 : 0;
    a.edit = in[2] ? 1 : 0;
    a.remove = in[3] ? 1 : 0;
    return a;
}

}  // namespace

RoleRecord::RoleRecord() : name("Default") {}

RoleRecord::RoleRecord(std::string roleName) : name(std::move(roleName)) {}

RoleRecord RoleRecord::withoutRights(std::string roleName) {
    RoleRecord role(std::move(roleName));
    // The constructor grants these rights, so each must be cleared here; the server-side ones
    // already start at 0.
    for (AreaRights* a : {&role.enter, &role.browse, &role.results, &role.listings}) *a = AreaRights{0, 0, 0, 0};
    role.init_timers = 0;
    role.init_results = 0;
    return role;
}

std::array<uint8_t, kRoleRecordSize> packRoleRecord(const RoleRecord& role) {
    std::array<uint8_t, kRoleRecordSize> out{};
    // At most 15 bytes are copied into the zeroed array, so byte 15 stays a NUL.
    std::memcpy(out.data(), role.name.data(), std::min(role.name.size(), kRoleNameLength));
    putArea(out.data() + 16, role.enter);
    putArea(out.data() + 20, role.browse);
    putArea(out.data() + 24, role.results);
    putArea(out.data() + 28, role.listings);
    out[32] = role.init_timers ? 1 : 0;
    out[33] = role.init_results ? 1 : 0;
    return out;
}

RoleRecord unpackRoleRecord(const uint8_t* bytes) {
    // The bound of 16 keeps a name without a NUL from running on into the rights.
    RoleRecord role(
        std::string(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), 16)));
    role.enter = getArea(bytes + 16);
    role.browse = getArea(bytes + 20);
    role.results = getArea(bytes + 24);
    role.listings = getArea(bytes + 28);
    role.init_timers = bytes[32] ? 1 : 0;
    role.init_results = bytes[33] ? 1 : 0;
    return role;
}

}  // namespace protocol
