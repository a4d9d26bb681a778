#pragma once
// The server's race as the workstation opens it: the race's files are fetched into the work
// folder, the race database is built over its form, the defaults, events and update rules are
// loaded as the engine loads them, and the back ends that carry records, results and files
// to the server are installed. Closing takes the back ends out, frees the race and deletes
// the work copies. The fetch may run first on a thread of its own (fetchFiles, handed to
// useFetched); the rest runs on the window thread.

#include "client/core/file_requests.h"
#include "client/core/tcp_client.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Master;

class ClientRace {
public:
    enum class OpenStatus {
        Ok,
        AlreadyOpen,   // a race is open already: it was closed, none opened
        NoDatabase,    // the server named no database ("Database not found")
        NoWorkFolder,  // the work folder cannot be made
        NoForm,        // the form did not come or has no field ("Can't find file: %s")
        NoRoom,        // the work folder's disk did not take the race's files (tried again)
        LinkLost,      // the link failed while the files came (its lost handler is told)
    };

    // The race's files as a fetch left them in the work folder.
    struct Fetched {
        std::string database;
        std::filesystem::path folder;
        std::vector<std::string> copies;  // the names fetched
        FileStatus mapping = FileStatus::Missing;
        std::optional<int> records;  // the server's record count, for the events' capacity
        std::string identity;        // the race's identity ("RaceId"); empty when it has none
        bool linkLost = false;
        bool noRoom = false;  // a file came but could not be written in the work folder
    };

    ClientRace();
    ~ClientRace();
    ClientRace(const ClientRace&) = delete;
    ClientRace& operator=(const ClientRace&) = delete;

    // Opens the server's race; its files are fetched here unless useFetched handed them over.
    [[nodiscard]] OpenStatus open(TCPClient& link);
    // The database the link's server names, when its files can be fetched under that name.
    static std::optional<std::string> usableDatabase(const TCPClient& link);
    // Fetches the race's files into the folder; touches nothing of the open race (any thread).
    static Fetched fetchFiles(TCPClient& link, const std::string& database, const std::filesystem::path& folder);
    // Files a fetch brought, used by the next open of that database.
    void useFetched(Fetched fetched) { fetched_ = std::move(fetched); }
    void close();
    bool isOpen() const { return open_; }
    // The form's file name of the last open ("<database>.frm").
    const std::string& formName() const { return formName_; }
    // The open race's identity, which tells it from a race whose files have the same names;
    // empty while none is open, or when the server keeps none.
    const std::string& identity() const { return identity_; }
    // "RaceId": the identity of the server's race; none when refused or the link failed.
    static std::optional<std::string> fetchIdentity(TCPClient& link);

private:
    // The rules wait under another name until the form is read (putRulesInPlace).
    static std::filesystem::path heldRules(const std::filesystem::path& folder, const std::string& database);
    static void putRulesInPlace(const std::filesystem::path& folder, const std::string& database);

    std::optional<Fetched> fetched_;

    std::unique_ptr<Master> master_;
    bool open_ = false;
    std::string formName_;
    std::string identity_;
};
