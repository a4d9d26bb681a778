#pragma once
// ClientsTable: the logons of client workstations, kept in QVClients.xml of the race folder
// or, when the race folder has none, of the program folder; written back where it was read
// (a new file goes to the race folder). Passwords are stored as salted hashes
// (password_hash.h); a plain password met in an older file is rewritten hashed.
//
// The file: "<clients>", one line per logon "  <client logon="..." password="..." role="..." />"
// (an attribute only when its value is not empty, values XML-escaped), "</clients>", every
// line ending in CR LF. Attributes may stand in any order.

#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kLogonNameLength = 15;

struct ClientLogon {
    std::string logon;     // compared without case
    std::string password;  // the stored hash; empty: this logon cannot log on
    std::string role;      // the role's name, compared without case

    bool operator==(const ClientLogon&) const = default;
};

class ClientsTable {
public:
    std::vector<ClientLogon> entries;
    // Set by the editing dialog after every change; cleared by Read and a successful Write.
    bool changed = false;
    // True when the table was read from the race folder, or no file was found for the race.
    bool inRaceFolder = false;

    // Reads the open race's table (race folder first, then the program folder).
    void Read();
    void Read(const std::string& raceFolder, const std::string& homeFolder);
    // Writes the whole table where it was read from; false when it could not be written.
    bool Write() const;
    // The file Write writes.
    std::string filePath() const;

    // Replaces plain passwords by their hashes; true when there was one.
    bool hashPlainPasswords();

    void remove(int index);
    // The first logon of that name, or null.
    const ClientLogon* findEntryByName(std::string_view name) const;
    int indexOfName(std::string_view name) const;

private:
    std::string raceFolder_;
    std::string homeFolder_;
};

// The text of the file for these logons.
std::string clientsFileText(const std::vector<ClientLogon>& entries);
// The logons of a file's text.
std::vector<ClientLogon> parseClientsFile(std::string_view text);
