#pragma once
// RolesTable: the roles of the multi-user server, kept in QVRoles.xml of the race folder or,
// when the race folder has none, of the program folder, and written back where they were
// read. Without a file the table holds the one role "Default" with every right, and a new file
// goes to the race folder.
//
// The file, every line ending in CR LF, indentation by tabs:
//   <roles>
//   	<role name="...">
//   		<init_timers>1</init_timers>
//   		<init_results>1</init_results>
//   		<type_keys>0</type_keys>
//   		<send_sms>0</send_sms>
//   		<administer>0</administer>
//   		<enter> <create>1</create> <access>1</access> <edit>1</edit> <delete>1</delete> </enter>
//   		... browse, results, listings alike, one tag a line
//   	</role>
//   </roles>

#include "core/protocol/role_record.h"

#include <string>
#include <string_view>
#include <vector>

using protocol::AreaRights;
using protocol::RoleRecord;

class RolesTable {
public:
    std::vector<RoleRecord> entries;
    bool changed = false;
    bool inRaceFolder = false;

    void Read();
    void Read(const std::string& raceFolder, const std::string& homeFolder);
    // Writes the table where it was read from; an empty table writes nothing. False when
    // the file could not be written.
    bool Write() const;
    std::string filePath() const;

    void remove(int index);
    const RoleRecord* findEntryByName(std::string_view name) const;
    int indexOfName(std::string_view name) const;

private:
    std::string raceFolder_;
    std::string homeFolder_;
};

std::string rolesFileText(const std::vector<RoleRecord>& roles);
std::vector<RoleRecord> parseRolesFile(std::string_view text);
// One area's six lines.
std::string writeArea(const AreaRights& rights, const char* area);
