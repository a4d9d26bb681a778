#pragma once
// The files a client names in its file requests. A name is normalised first ('\' read as
// '/', "." parts and doubled separators dropped) and refused when it is absolute, steps up
// with "..", names a drive or holds a control character. The file is then taken where the
// name really leads, every link followed, and that place must lie inside the folder (the
// race folder, or the program folder for reading); what lies there decides the kind of file
// and so the right that reading or changing it needs. Hidden files and folders, keys,
// certificates and the settings (and whatever lies in the settings folder) are never read or
// written, wherever the race folder is.

#include "core/protocol/role_record.h"

#include <optional>
#include <string>
#include <string_view>

enum class ClientFileKind {
    UserTable,      // QVClients.xml, QVRoles.xml: never served, never replaced
    RaceLock,       // the race's lock file: never served, never replaced
    Private,        // a hidden file or folder, a key or certificate, the settings: never
    RaceData,       // the race's own data file, which the server keeps open, and the copy of
                    // it a form's rebuild keeps (<race>.DDD): never replaced
    RoleList,       // Roles/<role>.ini
    RecordData,     // another data file (*.DTA), or the copy a form's rebuild keeps of it (*.DDD)
    Results,        // an event's result files (*.FN2, *.FN4, *.TM4, *.TM2, *.FNA), its places
                    // file (*.PLC) and what a save stages (*.saving)
    ReadJournal,    // *.journal: the reads the result files lack, with the desks' read ids
    Listing,        // *.LST
    Mapping,        // events_mapping.ini: device locations to events
    SetUp,          // what a workstation reads to open the race: the race's form, rules,
                    // field values and defaults (named after it), KEYS, DIVISION, the events
    Log,            // Debug.txt, the event logs, crash reports and the server's other logs
    ListingOutput,  // what listings write (racedb/listing_output_files.h), MergeProb.txt
    RaceFile,       // every other file: what listings, devices and boards read
};

// The name with '/' separators and nothing but its real parts; nullopt when it is refused.
std::optional<std::string> normaliseClientFileName(std::string_view name);

// The kind of a file by its path inside the race folder ('/' separators, as
// normaliseClientFileName gives it), the dots and spaces that end a part of it left out.
ClientFileKind clientFileKind(const std::string& inside);

struct ClientFile {
    std::string path;    // where the file really is
    std::string inside;  // that place as a path inside the folder
    ClientFileKind kind;
};

// The existing regular file of that name in the folder (found without case); nullopt when
// the name is refused, nothing is there, or it leads outside the folder.
std::optional<ClientFile> existingClientFile(const std::string& folder, std::string_view name);
// True when something of that name is there in the folder (a file, a folder or a link) but
// leads outside it or nowhere.
bool leadsOutsideFolder(const std::string& folder, std::string_view name);
// Where a file of that name in the folder is written: where the name leads, links followed,
// when that lies inside the folder; nullopt when the name is refused or it leads outside.
std::optional<ClientFile> clientFileForWriting(const std::string& folder, std::string_view name);

// Whether the program folder serves the file at that path inside it: only what a workstation
// needs of it (pictures and sounds, and the listings and forms of the Common folder), never
// the program, its libraries or its other files.
bool servedFromProgramFolder(const std::string& inside);

// The rights a role needs to read or to replace a file of the kind. A role list and the
// race's set-up are the administrator's; data and result files need the right to read them;
// listing outputs the results or listing rights; logs the administrator's right; the files
// listings, devices and boards read one of those rights (or the timers' right). The location
// mapping is also written by a role that records device reads, whose device rows map a new
// location.
bool mayReadClientFile(ClientFileKind kind, const protocol::RoleRecord& role);
// The rights a role needs to read a file the program folder serves (servedFromProgramFolder):
// its pictures and sounds are every workstation's; a listing needs the listing rights.
bool mayReadProgramFile(ClientFileKind kind, const protocol::RoleRecord& role);
// exists: the file is there already (a new listing needs the create right, a changed one the
// edit right).
bool mayWriteClientFile(ClientFileKind kind, const protocol::RoleRecord& role, bool exists);
// Whether the server's secret lines (listing passwords and keys) are kept out of a file of
// the kind when it is served, and put back when it is saved.
bool keepsSecretLinesOnServer(ClientFileKind kind);
