#pragma once
// The server's race as the workstation opens it: the race's files are fetched into the work
// folder, the race database is built over its form, the defaults, events and update rules are
// loaded as the engine loads them, and the back ends that carry records, results and files
// to the server are installed. Closing takes the back ends out, frees the race and deletes
// the work copies. Runs on the window thread.

#include "client/core/tcp_client.h"

#include <memory>
#include <string>

class Master;

class ClientRace {
public:
    enum class OpenStatus {
        Ok,
        AlreadyOpen,   // a race is open already: it was closed, none opened
        NoDatabase,    // the server named no database ("Database not found")
        NoWorkFolder,  // the work folder cannot be made
        NoForm,        // the form did not come or has no field ("Can't find file: %s")
        LinkLost,      // the link failed while the files came (its lost handler is told)
    };

    ClientRace();
    ~ClientRace();
    ClientRace(const ClientRace&) = delete;
    ClientRace& operator=(const ClientRace&) = delete;

    [[nodiscard]] OpenStatus open(TCPClient& link);
    void close();
    bool isOpen() const { return open_; }
    // The form's file name of the last open ("<database>.frm").
    const std::string& formName() const { return formName_; }

private:
    void fetchRaceFiles(const std::string& database);
    void fetchRules(const std::string& database);

    std::unique_ptr<Master> master_;
    bool open_ = false;
    std::string formName_;
};
