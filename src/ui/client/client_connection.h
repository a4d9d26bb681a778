#pragma once
// The workstation's connection to its server: the connect cycle on its timer (a step 200 ms
// after start, then every 5 s until logged on; only the first step asks for the server), the
// connect and log-on off the window thread (client_link_attempt.cpp), the race's files fetched
// off it and the server's race opened (client_race_open.cpp), and its close, by the person or
// by a lost link, which keeps the entrant typed in data entry and the work windows that were
// open to be shown again once the same race is back and starts the cycle again after 3 s
// (client_connection_close.cpp). The windows are its host's: the workstation
// (ConnectionHost) makes the race window, closes and reopens the work windows.

#include "client/core/client_race.h"
#include "client/core/link_attempt.h"
#include "client/core/race_fetch.h"
#include "client/core/tcp_client.h"
#include "racedb/typed_entry.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <wx/mdi.h>
#include <wx/timer.h>

class ClientDeviceWork;

// Where the first connect step starts from: the command line and the stored settings.
struct ConnectStart {
    std::string address;
    int port = 0;
    std::string savedLogin;  // "/login=": tried first with an empty password, once
    int replyTimeoutSeconds = 10;
};

// The work windows a lost link closed, to open again with the same race.
struct KeptWindows {
    std::string race;                  // the race key when they were open
    std::vector<std::string> editors;  // the events of the results editors, in the order opened
    bool listings = false;
};

// What the connection asks of the windows.
class ConnectionHost {
public:
    virtual ~ConnectionHost() = default;
    // The server's race is open: its window takes the race keys.
    virtual void openRaceWindow() = 0;
    // After the race's devices and kept work are back.
    virtual void raceOpened() = 0;
    // The person's close: the boards and announcers go, then every work window agrees (true)
    // or nothing closes.
    virtual bool workMayClose() = 0;
    // The work windows open when the link was lost (editors and listings).
    virtual void keepOpenWindows(KeptWindows& kept) = 0;
    // The race window and the work windows go; over a lost link the text editors stay.
    virtual void closeRaceWindows(bool linkLost) = 0;
    // The kept windows come back (the same race is open again).
    virtual void reopenWindows(const KeptWindows& kept) = 0;
    // Data entry at the record, for the entrant typed before the link was lost.
    virtual void openEnter(int record) = 0;
};

class ClientConnection : public wxEvtHandler {
public:
    ClientConnection(ConnectStart start, ConnectionHost& host, ClientDeviceWork& devices);
    ~ClientConnection() override;

    // The main window the dialogs and the caption belong to.
    void attach(wxMDIParentFrame& frame) { frame_ = &frame; }
    // The cycle's next step in 200 ms; stopCycle stops it.
    void startCycle();
    void stopCycle();
    // The program stops: a connect or fetch running is given up and the cycle stops; closeRace
    // then closes the race (after its windows went).
    void stop();
    void closeRace() { race_.close(); }

    // One connect step: the connect dialog the first time, then a link and its log-on.
    void connectStep();
    // "Close connection": given up while connecting, no further tries until asked.
    void closeByPerson();
    // How the connection closes (client_connection_close.cpp). Asked (the person's Close
    // connection, Q, Esc, Exit): every work window is asked first and one that refuses keeps
    // everything as it was (false). LinkLost: the work windows go without a question, what was
    // typed in data entry is kept to be shown again, and the text editors stay. Quiet: the
    // program stops; nothing asks.
    enum class CloseReason { Asked, LinkLost, Quiet };
    bool close(CloseReason reason);
    void connectionLost();
    // The end of each beat of the engine clock: the "connected" blink and the keep-alive.
    void beat(long ticks);

    // The link while one exists; null otherwise.
    TCPClient* link() const { return link_.get(); }
    bool raceOpen() const { return race_.isOpen(); }
    // True while a connect and log-on runs on its own thread.
    bool connecting() const { return attempt_ != nullptr; }
    // True while the race's files are fetched on their own thread.
    bool openingRace() const { return fetch_ != nullptr; }
    // True while an entry typed before the link was lost waits to be shown again.
    bool keepsTypedEntry() const { return keptEntry_.has_value(); }
    // What the workstation is doing about its connection, for the status screen while no race
    // is open: connecting, opening the race, connecting again after a lost link; empty when it
    // waits for the person.
    std::string text() const;
    // The server's work folder on this workstation.
    std::filesystem::path workFolder() const;
    // The server and race the link is logged on to ("address:port database"); empty without one.
    std::string raceKey() const;
    // The name the link is logged on as, for the caption and the status screen: "(no name)"
    // where it has none (a server without users, no name given or kept).
    std::string logonShown() const;

private:
    void onTimer(wxTimerEvent& event);
    // The connect and log-on of a step, off the window thread; its result comes back to
    // linkAttemptDone. cancelLinkAttempt gives a running one up at once.
    void startLinkAttempt();
    void linkAttemptDone(LinkAttempt::Result result);
    void cancelLinkAttempt();
    // A request the server refused: the status bar says what and which right the role lacks.
    void showRefusal(const std::string& request);
    LogonQuestions logonQuestions();
    // Fetches the race's files off the window thread; raceFetchDone then opens the race.
    void startRaceFetch();
    void raceFetchDone(ClientRace::Fetched fetched);
    // Opens the server's race over the logged-on link; false when none opened.
    bool openServerRace();
    // The entry typed in data entry when the link was lost; shown again once the same race is
    // open, for the person to save or clear.
    void keepTypedEntry();
    void putBackTypedEntry();

    ConnectionHost& host_;
    ClientDeviceWork& devices_;
    wxMDIParentFrame* frame_ = nullptr;
    ConnectStart start_;
    // The name the logon dialog offers: "/login=", then the last one typed in this run.
    std::string logonName_;
    bool askForServer_ = true;
    std::unique_ptr<TCPClient> link_;
    std::unique_ptr<LinkAttempt> attempt_;
    std::unique_ptr<RaceFetch> fetch_;
    ClientRace race_;
    std::optional<TypedEntry> keptEntry_;
    std::string keptEntryRace_;
    KeptWindows keptWindows_;
    // The link was lost and the cycle connects again by itself.
    bool linkLost_ = false;
    // The timer was told that the race's files do not fit on this disk (said once until it opens).
    bool toldNoRoom_ = false;
    wxTimer connectTimer_;
    bool inStep_ = false;
};
