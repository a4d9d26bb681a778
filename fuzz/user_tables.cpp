// The server's tables of who may log on: the first byte chooses the file the rest is.
//   0: QVClients.xml (the logons), read from the race folder as the server reads it
//   1: QVRoles.xml (the roles and their rights)
//   2: a role's listing list Roles/<role>.ini; 3: the same list where older servers kept it
// Each table read is written back as text and read again, as the server's dialogs save it.

#include "fuzz_support.h"

#include "server/clients_table.h"
#include "server/password_hash.h"
#include "server/role_lists.h"
#include "server/roles_table.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    qvfuzz::Race race;
    const std::string_view text = qvfuzz::textOf(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0: {
        race.write("QVClients.xml", text);
        ClientsTable table;
        table.Read(race.folder(), race.folder() + "no-home/");
        for (const ClientLogon& logon : table.entries) {
            (void)isPasswordHash(logon.password);
            (void)table.findEntryByName(logon.logon);
        }
        (void)parseClientsFile(clientsFileText(table.entries));
        break;
    }
    case 1: {
        race.write("QVRoles.xml", text);
        RolesTable table;
        table.Read(race.folder(), race.folder() + "no-home/");
        (void)parseRolesFile(rolesFileText(table.entries));
        break;
    }
    default: {
        std::error_code ec;
        std::filesystem::create_directories(race.path("Roles"), ec);
        race.write(data[0] % 4 == 2 ? "Roles/Viewer.ini" : "Viewer.ini", text);
        if (const auto list = readRoleList("Viewer")) {
            (void)roleListHas(*list, "RESULTS");
            (void)roleListHas(*list, listingNameOf("Awards.2.lst"));
        }
        break;
    }
    }
    return 0;
}
