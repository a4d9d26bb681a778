// The logons and roles of the multi-user server as their files hold them: where they are
// read and written, the file forms, hashed passwords, and the listing lists of roles.

#include "core/race_paths.h"
#include "server/clients_table.h"
#include "server/password_hash.h"
#include "server/role_lists.h"
#include "server/roles_table.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using qvtest::readFile;
using qvtest::TempDir;
using qvtest::writeFile;

struct Folders {
    TempDir race, home;
};

TEST(ClientsTable, RaceFolderWinsAndIsWrittenBack) {
    Folders f;
    writeFile(f.race / "QVClients.xml", "<clients>\r\n  <client logon=\"desk1\" role=\"Entry\" />\r\n</clients>\r\n");
    writeFile(f.home / "QVClients.xml", "<clients>\r\n  <client logon=\"other\" />\r\n</clients>\r\n");
    ClientsTable table;
    table.Read(f.race.folder(), f.home.folder());
    ASSERT_EQ(table.entries.size(), 1u);
    EXPECT_EQ(table.entries[0], (ClientLogon{"desk1", "", "Entry"}));
    EXPECT_TRUE(table.inRaceFolder);
    table.entries.push_back({"a&b \"q\"", hashPassword("pw", 1000), "Results"});
    table.entries.push_back({"two\r\nlines", hashPassword("pw", 1000), "Role\nwith break"});
    ASSERT_TRUE(table.Write());
    EXPECT_NE(readFile(f.home / "QVClients.xml").find("other"), std::string::npos) << "the program folder's file stays";
    ClientsTable again;
    again.Read(f.race.folder(), f.home.folder());
    EXPECT_EQ(again.entries, table.entries) << "escaped values read back whole";
    EXPECT_EQ((std::filesystem::status(f.race / "QVClients.xml").permissions() & std::filesystem::perms::others_read),
              std::filesystem::perms::none);
}

TEST(ClientsTable, FileFormAndLookups) {
    struct Case {
        const char* name;
        const char* line;
        ClientLogon expected;
    };
    static const Case cases[] = {
        {"written order", "  <client logon=\"bob\" password=\"x\" role=\"Entry\" />", {"bob", "x", "Entry"}},
        {"any order", "  <client role=\"Entry\" logon=\"bob\" />", {"bob", "", "Entry"}},
        {"long name cut", "  <client logon=\"ABCDEFGHIJKLMNOPQ\" />", {"ABCDEFGHIJKLMNO", "", ""}},
        {"no attributes", "  <client />", {"", "", ""}},
    };
    for (const Case& c : cases) {
        std::vector<ClientLogon> read = parseClientsFile(std::string("junk\r\n<clients>\r\n") + c.line +
                                                         "\r\n</clients>\r\n<client logon=\"after\" />");
        ASSERT_EQ(read.size(), 1u) << c.name;
        EXPECT_EQ(read[0], c.expected) << c.name;
    }
    EXPECT_EQ(clientsFileText({{"bob", "", "Entry"}, {"", "", ""}}),
              "<clients>\r\n  <client logon=\"bob\" role=\"Entry\" />\r\n  <client />\r\n</clients>\r\n");
    ClientsTable table;
    table.entries = {{"desk", "", ""}, {"Desk", "", "second"}};
    EXPECT_EQ(table.findEntryByName("DESK"), &table.entries[0]);
    EXPECT_EQ(table.findEntryByName("DES"), nullptr) << "whole names only";
    EXPECT_EQ(table.indexOfName("nobody"), 2);
}

// Without a file in either folder the tables are new, and they are kept with the race; a
// table read from the program folder goes back there.
TEST(UserTables, ANewTableIsKeptWithTheRace) {
    {
        Folders f;
        ClientsTable table;
        table.Read(f.race.folder(), f.home.folder());
        EXPECT_TRUE(table.entries.empty());
        table.entries.push_back({"desk", "", ""});
        ASSERT_TRUE(table.Write());
        EXPECT_TRUE(std::filesystem::exists(f.race / "QVClients.xml"));
        EXPECT_FALSE(std::filesystem::exists(f.home / "QVClients.xml"));
    }
    {
        Folders f;
        RolesTable table;
        table.Read(f.race.folder(), f.home.folder());
        ASSERT_EQ(table.entries.size(), 1u);
        EXPECT_EQ(table.entries[0].name, "Default");
        ASSERT_TRUE(table.Write());
        EXPECT_TRUE(std::filesystem::exists(f.race / "QVRoles.xml"));
        EXPECT_FALSE(std::filesystem::exists(f.home / "QVRoles.xml"));
    }
    {
        Folders f;
        writeFile(f.home / "QVClients.xml", "<clients>\r\n  <client logon=\"shared\" />\r\n</clients>\r\n");
        ClientsTable table;
        table.Read(f.race.folder(), f.home.folder());
        ASSERT_EQ(table.entries.size(), 1u);
        table.entries.push_back({"desk", "", ""});
        ASSERT_TRUE(table.Write());
        EXPECT_NE(readFile(f.home / "QVClients.xml").find("desk"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(f.race / "QVClients.xml"));
    }
}

TEST(Passwords, HashedSaltedAndPlainOnesRewritten) {
    const std::string stored = hashPassword("Secret1");
    EXPECT_TRUE(isPasswordHash(stored));
    EXPECT_EQ(stored.rfind("pbkdf2-sha256$100000$", 0), 0u) << stored;
    EXPECT_NE(stored, hashPassword("Secret1")) << "a fresh salt each time";
    EXPECT_EQ(stored.find("Secret1"), std::string::npos);
    struct Case {
        const char* given;
        bool accepted;
    };
    for (const Case& c : {Case{"Secret1", true}, Case{"secret1", false}, Case{"", false}, Case{"Secret12", false}})
        EXPECT_EQ(verifyPassword(stored, c.given), c.accepted) << c.given;
    EXPECT_FALSE(verifyPassword("", "")) << "an empty stored password accepts nothing";
    EXPECT_FALSE(verifyPassword("Secret1", "Secret1")) << "a plain text is no hash";

    ClientsTable table;
    table.entries = {{"old", "plain", "Entry"}, {"new", stored, "Entry"}, {"none", "", ""}};
    EXPECT_TRUE(table.hashPlainPasswords());
    EXPECT_TRUE(verifyPassword(table.entries[0].password, "plain"));
    EXPECT_EQ(table.entries[1].password, stored);
    EXPECT_EQ(table.entries[2].password, "");
    EXPECT_FALSE(table.hashPlainPasswords()) << "nothing left to rewrite";
}

TEST(RolesTable, WithoutAFileOneDefaultRoleWithEveryRight) {
    Folders f;
    RolesTable table;
    table.Read(f.race.folder(), f.home.folder());
    ASSERT_EQ(table.entries.size(), 1u);
    EXPECT_EQ(table.entries[0], RoleRecord());
    EXPECT_EQ(table.entries[0].name, "Default");
    EXPECT_FALSE(table.changed);
    EXPECT_EQ(table.entries[0].typeKeys, 0) << "typing into the server is never a default right";
}

TEST(RolesTable, WrittenAndReadBackWhereItWasFound) {
    Folders f;
    writeFile(f.race / "QVRoles.xml", rolesFileText({RoleRecord("Race")}));
    writeFile(f.home / "QVRoles.xml", rolesFileText({RoleRecord("Home")}));
    RolesTable table;
    table.Read(f.race.folder(), f.home.folder());
    ASSERT_EQ(table.entries.size(), 1u);
    EXPECT_EQ(table.entries[0].name, "Race");
    RoleRecord results("Results & co");
    results.init_timers = 1;
    results.init_results = 0;
    results.enter = {0, 1, 0, 0};
    results.listings = {0, 1, 1, 0};
    results.sendTextMessages = 1;
    results.administer = 1;
    table.entries.push_back(results);
    // Line breaks and tabs in a name are kept as references, so the line-based reader keeps
    // the role.
    table.entries.push_back(RoleRecord("line\nbreak\r\tx"));
    ASSERT_TRUE(table.Write());
    RolesTable again;
    again.Read(f.race.folder(), f.home.folder());
    EXPECT_EQ(again.entries, table.entries);
    EXPECT_NE(readFile(f.home / "QVRoles.xml").find("Home"), std::string::npos);
}

TEST(RolesTable, HandEditedFiles) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> roles;
    };
    static const Case cases[] = {
        {"unfinished role dropped", "<roles>\n\t<role name=\"A\">\n\t<role name=\"B\">\n\t</role>\n</roles>\n", {"B"}},
        {"role without name",
         "<roles>\n\t<role name=\"\">\n\t</role>\n\t<role name=\"C\">\n\t</role>\n</roles>\n",
         {"C"}},
        {"end of roles stops", "<roles>\n\t<role name=\"D\">\n</roles>\n\t</role>\n", {}},
        {"close outside role", "<roles>\n\t</role>\n\t<role name=\"E\">\n\t</role>\n</roles>\n", {"E"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (const RoleRecord& r : parseRolesFile(c.text)) names.push_back(r.name);
        EXPECT_EQ(names, c.roles) << c.name;
    }
    std::vector<RoleRecord> read = parseRolesFile(
        "<roles>\n\t<role "
        "name=\"R\">\n\t\t<init_timers>2</init_timers>\n\t\t<enter>\n\t\t\t<read>0</read>\n\t\t\t<edit>0</edit>\n"
        "\t\t</enter>\n\t\t<create>0</create>\n\t</role>\n</roles>\n");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].init_timers, 1) << "any number but 0 grants";
    EXPECT_EQ(read[0].enter, (AreaRights{1, 0, 0, 1})) << "<read> is the access right";
    EXPECT_EQ(read[0].browse, AreaRights{}) << "a right outside an area changes nothing";
}

TEST(RoleLists, OwnFolderSafeNamesAndOneEntryPerListing) {
    TempDir race;
    raceFolder = race.folder();
    EXPECT_EQ(roleListPath("Entry"), race.folder() + "Roles/Entry.ini");
    for (const char* bad : {"", "..", "a/b", "a\\b", "c:x", "x..y"}) EXPECT_EQ(roleListPath(bad), "") << bad;
    EXPECT_FALSE(readRoleList("Entry").has_value());
    EXPECT_TRUE(addToRoleList("Entry", "RESULTS")) << "no list: nothing to add to";
    EXPECT_FALSE(readRoleList("Entry").has_value());
    ASSERT_TRUE(writeRoleList("Entry", {"RESULTS", ""}));
    EXPECT_TRUE(addToRoleList("Entry", "Awards"));
    EXPECT_TRUE(addToRoleList("Entry", "results"));
    EXPECT_EQ(readRoleList("Entry"), (std::vector<std::string>{"RESULTS", "Awards"}));
    EXPECT_EQ(readFile(race / "Roles/Entry.ini"), "RESULTS\r\nAwards\r\n");
    EXPECT_EQ(listingNameOf("sub/Results.2.R.lst"), "Results");
    raceFolder.clear();
}

}  // namespace
