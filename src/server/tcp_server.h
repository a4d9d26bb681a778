#pragma once
// TCPServer: one connected client workstation on the server, served by a thread of its own.
// The thread runs the log-on handshake and then one request after another until the client
// goes away or the server stops: records, data entry, results stores, listings and files of
// the open race, each checked against the rights of the client's role. A request is served
// by the row of its word in the request table (request_table.h); its handler makes one call
// into the engine (race_facade.h) and replies. Its files:
//   tcp_server.cpp        thread, turns of the connection states, framing, replies
//   request_table.cpp     the request table and the dispatch of a request to its row
//   tcp_server_logon.cpp  "Hello", the log-on handshake, "Ping"
//   record_requests.cpp   counts, records, fields, indexes and the server services
//   enter_requests.cpp    "Enter" requests: the data-entry cursor, searches, look-ups
//   results_requests.cpp  "Results" requests on an event's results store
//   listing_requests.cpp  "DoThisFile" and the messages a client's listing run sends
//   file_requests.cpp     file transfers and the listing-file list
//
// The connection owns its database engine, its data-entry cursor and its listing run; they
// only borrow the connection. The server frees a connection on the UI thread once its alive
// flag is false (the thread's last step), or at shutdown after stopping and joining it.

#include "core/protocol/role_record.h"
#include "core/protocol/tcp_message.h"
#include "listing/listing_host.h"
#include "racedb/remote_enter.h"
#include "server/client_files.h"
#include "server/clients_table.h"
#include "server/connection_socket.h"
#include "server/logon_links.h"
#include "server/logon_throttle.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class RecordEngine;
class ListingRunner;
struct ServerShared;
struct RequestRow;

// Failure of CreateAndStartTread.
inline constexpr int kErrThreadStart = -111010;
// A connection that has this many requests refused before it logs on is closed.
inline constexpr int kMostRefusalsBeforeLogOn = 10;

// A peer's text for a log line: at most 40 characters, control characters and bytes beyond
// ASCII as '?'.
std::string printableText(const std::string& text);

class TCPServer {
public:
    enum class ConnectionState {
        Command = 1,
        ListingAcknowledge = 3,
        FileUpload = 4,
        RecordUpload = 5,
        SearchAcknowledge = 6,
        DistinctAcknowledge = 7,
        LookUpUpload = 8,
    };

    // socket: the accepted socket (owned from here); clientName: the peer's host name, or
    // its dotted address until the name comes (nameFound); peerAddress: its dotted address.
    TCPServer(int socket, std::string clientName, std::string peerAddress, ServerShared& shared);
    ~TCPServer();
    TCPServer(const TCPServer&) = delete;
    TCPServer& operator=(const TCPServer&) = delete;

    // Starts the connection thread; 0, or kErrThreadStart.
    int CreateAndStartTread();
    // True from construction until the thread has finished.
    bool isAlive() const { return alive_.load(); }
    // Ends the connection: a wait of the thread returns and the thread ends; a listing run for
    // the client stops at its next exchange. Any thread.
    void closeConnection();
    // The gentle form for the end of the server: nothing more is read, but a request being
    // carried out (one whose box the end of the session answered, say) still sends its
    // reply; closeConnection then ends what is left. Any thread.
    void endAfterRequest();
    // Waits for the thread to end.
    void join();
    // True once the connection has been told to end.
    bool ending() const { return stopping_.load(); }

    // How far the client has come with its log-on: a connection that has not shown a right
    // password (nor has one being checked) is the first to give up its place to another.
    enum class Standing { Unproven, Checking, Proven };
    Standing standing() const { return standing_.load(); }
    // When the client last sent a request (or connected).
    std::chrono::steady_clock::time_point lastHeard() const;

    std::string clientName() const;
    // The peer's host name, found after the connection was made. Any thread.
    void nameFound(const std::string& name);
    const std::string& peerAddress() const { return peerAddress_; }
    // The client's name as it appears in file names (the name it had when it connected):
    // letters, digits, '.' and '-' only.
    const std::string& outputName() const { return outputName_; }
    // The logon name and role name of a logged-on client (empty before; no password).
    ClientLogon logon() const;
    // True once the client has logged on (and until it says "Hello" again). Any thread.
    bool loggedOn() const;

    // ---- Exchanges with the client, for the cursor and the listing run ----
    // Sends the text and reads one byte; 'N' when no answer could be read.
    char askClient(const std::string& text);
    bool sendText(const std::string& text);
    // Exactly 4 bytes as an integer; nullopt on failure.
    std::optional<int> receiveInt();
    // One receive of at most maxLength bytes; nullopt on failure or a closed connection.
    std::optional<std::string> receiveReply(size_t maxLength);
    // "IndexBrowse|n", the client's answer (24 bytes at most), then the n record numbers.
    bool sendIndexBrowse(const std::vector<int>& records);
    // The displays a listing hands to the client. Each waits for the client's answers at
    // most the reply time-out; on a wrong answer the run is cancelled on the client, on a
    // missing one the connection ends too. True when the client took the display.
    // "RemoveDupsBrowse|n", "ACK", then the n record numbers.
    bool sendRemoveDupsBrowse(const std::vector<int>& records);
    // The announcer's message, "ACK", then the run's print settings.
    bool sendAnnounce(const AnnouncerHandOff& handOff);
    // The board's message, "ACK", the record count and the selection bytes, "ACK".
    bool sendLiveResults(const LiveResultsHandOff& handOff);
    // "Cancel|text": the client gives up its run.
    bool sendCancel(const std::string& text);
    // Whether the client's role may read the file at the path (one its listing run loads or
    // names) by the rights of "GetFile": an existing file of the race folder, or one the
    // program folder serves.
    bool mayRead(const std::string& path);

    // The requests the connection serves, one row per word (request_table.h).
    static const std::vector<RequestRow>& requestTable();
    // The operations of "Enter" requests, in the order of their rows.
    static std::vector<std::string> enterOperationWords();
    // The operations of "Results" requests, in the order of their rows.
    static std::vector<std::string> resultsOperationWords();

private:
    class EnterLink;
    class ListingLink;
    struct ListingRun;
    using Message = protocol::TcpMessage;

    void Run();
    // TLS or plain text, as the client's first byte tells; false when the connection ends.
    bool openSession();
    void turn();
    void endConnection() { end_ = true; }
    // The deadline of receives: the log-on time-out before the client has logged on.
    ConnectionSocket::Deadline deadline() const;
    // One answer to a display hand-off, within the reply time-out; nullopt (and the
    // connection ends) when none came. `request` names the exchange in the log.
    std::optional<std::string> receiveAnswer(size_t maxLength, const char* request);
    // A display hand-off the client answered wrongly: logged, and the run cancelled.
    bool refuseDisplay(const char* request, const std::string& answer);

    // ---- Connection states ----
    void commandTurn();
    void listingAcknowledgeTurn();
    void fileUploadTurn();
    void recordUploadTurn();
    void searchAcknowledgeTurn();
    void lookUpUploadTurn();

    // ---- Requests ----
    struct EnterOperation;
    static const std::vector<EnterOperation>& enterOperations();
    void carryOut(const Message& m);
    void Hello(const Message& m);
    void sendDatabaseName();

    // ---- Handlers of the request table's rows ----
    // tcp_server_logon.cpp
    void ping(const Message& m);
    void raceId(const Message& m);
    // record_requests.cpp
    void getNRecords(const Message& m);
    void getNCompetitors(const Message& m);
    void getNoOfFields(const Message& m);
    void getBibFieldNo(const Message& m);
    void getCurrRecord(const Message& m);
    void getFieldLength(const Message& m);
    void getFieldName(const Message& m);
    void getFieldInfo(const Message& m);
    // GetFieldName and GetFieldInfo: the field's name, or its length and name.
    void replyFieldText(const Message& m, bool info);
    void readRec(const Message& m);
    void readRecs(const Message& m);
    void readField(const Message& m);
    void readFieldBuffer(const Message& m);
    // ReadField and ReadFieldBuffer: a field of a record at its length.
    void replyFieldValue(const Message& m, bool throughBuffer);
    void getRecord(const Message& m);
    void setRecord(const Message& m);
    void writeRec(const Message& m);
    void setNRecords(const Message& m);
    void setNCompetitors(const Message& m);
    void setCurrRecord(const Message& m);
    void createIndex(const Message& m);
    void reCreateIndex(const Message& m);
    void putDb(const Message& m);
    void swapRegId(const Message& m);
    void stuffInKeyboard(const Message& m);
    void sendSms(const Message& m);
    void instantPrint(const Message& m);
    // file_requests.cpp
    void getFile(const Message& m);
    void getFileSize(const Message& m);
    void getQuoravelFile(const Message& m);
    void checkColorPriority(const Message& m);
    void getComment(const Message& m);
    void getLstFiles(const Message& m);
    void sendFile(const Message& m);
    // listing_requests.cpp
    void doThisFile(const Message& m);
    // enter_requests.cpp: the operation's row, then its handler
    void enterRequest(const Message& m);
    void enterLookUp(const Message& m, const std::string& request);
    void enterSearchIndex(const Message& m, const std::string& request);
    void enterGetSearchData(const Message& m, const std::string& request);
    void enterCursor(const Message& m, const std::string& request);
    // results_requests.cpp: the event, the operation's row, then its handler
    void resultsRequest(const Message& m);

    // File names of file requests (file_requests.cpp). The name normalised; a refused name
    // (outside the folder, a control character) or one of the user tables is answered "NAK".
    std::optional<std::string> normalName(const std::string& word, const std::string& name);
    // The existing file of the name in the folder (the program folder: programFolder set)
    // when the role may read it; nullopt with the request refused (refused set), or nullopt
    // with nothing sent when it is missing.
    std::optional<ClientFile> readableFile(const std::string& word, const std::string& folder, const std::string& name,
                                           bool& refused, bool programFolder = false);
    // The file of the name in the program folder when it serves it and the role may read it;
    // nullopt with the request refused (refused set), or with nothing sent when it is missing.
    std::optional<ClientFile> programFolderFile(const std::string& word, const std::string& name, bool& refused);
    // Why the role may not read the file (of the program folder: programFolder set); nullopt
    // when it may. The one rights check of every file a client reads.
    std::optional<std::string> readRefusal(const ClientFile& file, bool programFolder) const;
    // The file's size and bytes, read from disk a piece at a time (without the server's secret
    // lines when withoutSecrets); 0 for a missing or empty file, "NAK" for one over the size
    // limit. False when the file was not sent whole.
    bool sendFileInPieces(const std::string& word, const std::string& path, bool withoutSecrets);
    // A refused "sendFile": the announced bytes that follow are dropped.
    void refuseUpload(const std::string& why);

    // ---- Replies ----
    bool sendAck();
    bool sendNak();
    bool sendInt(int value);
    bool sendBytes(std::string_view bytes);
    // Logs the refusal of a request and answers "NAK".
    void refuse(const std::string& request, const std::string& why);
    // A refusal's log line; before log-on at most one a second, with the count of the others.
    void logRefusal(const std::string& text);
    // Ends a connection that has had kMostRefusalsBeforeLogOn refusals before log-on.
    void endAfterRefusals();
    // A right of the logged-on role; logs and answers "NAK" when it is missing.
    bool allowed(bool right, const std::string& request);
    // A refused message whose bytes might not all have been read: drops what follows it
    // and answers "NAK".
    void refuseFraming(const char* why);
    // The field as a number: 0 when missing, nullopt when present but not a whole number.
    static std::optional<int> numberField(const Message& m, size_t i);
    // Receives exactly n bytes, within the log-on time-out before log-on and the reply time-out
    // after it; ends the connection when they cannot be read.
    bool receiveExact(char* buffer, size_t n);

    // ---- Log-on ----
    std::optional<std::string> receiveHandshake();
    // A wrong log-on: counted against the address, then answered "NAK" in its turn at the
    // name, and the connection ends.
    void refuseWrongTry(const std::string& name, std::optional<LogonThrottle::Check>& check);
    // A place among the logon's connections for this one; false (refused with the limit named,
    // and the connection ends) when the logon holds its share.
    bool takeLogonPlace(const std::string& logon);
    void logOn(const ClientLogon& logon, const protocol::RoleRecord& role);

    ServerShared& shared_;
    ConnectionSocket socket_;
    mutable std::mutex nameMutex_;
    std::string clientName_;
    const std::string peerAddress_;
    const std::string outputName_;
    const std::chrono::steady_clock::time_point started_;
    // When the current log-on began (the connection, or a later "Hello"), and the time it
    // waited for its turn at its name, which the log-on time-out leaves out.
    std::chrono::steady_clock::time_point logonStarted_;
    std::chrono::milliseconds logonGrace_{0};

    std::thread thread_;
    std::atomic<bool> alive_{true};
    std::atomic<bool> stopping_{false};
    std::mutex stopMutex_;
    std::condition_variable stopped_;
    bool end_ = false;
    ConnectionState state_ = ConnectionState::Command;

    mutable std::mutex logonMutex_;
    ClientLogon logon_;
    protocol::RoleRecord role_ = protocol::RoleRecord::withoutRights("");
    bool loggedOn_ = false;
    // Its place among its logon's connections, from a right password until it ends or says
    // "Hello" again.
    LogonLinks::Place logonPlace_;

    std::atomic<Standing> standing_{Standing::Unproven};
    std::atomic<std::chrono::steady_clock::rep> lastHeard_;

    int refusalsBeforeLogOn_ = 0;
    int refusalsNotLogged_ = 0;
    std::chrono::steady_clock::time_point lastRefusalLogged_{};

    std::unique_ptr<RecordEngine> database_;
    int recordLength_ = 0;
    // The record count as this client last knew it: told by "GetN_records", else as it stood
    // after the client's previous request. A plain write at or beyond it adds a record.
    int knownRecords_ = 0;
    bool countTold_ = false;
    std::unique_ptr<EnterLink> enterLink_;
    std::unique_ptr<ListingLink> listingLink_;
    std::unique_ptr<RemoteEnter> cursor_;
    std::unique_ptr<ListingRun> listing_;
    std::vector<int> searchHits_;
    // The output file of the client's last listing run, which it may fetch wherever it lies.
    std::string listingOutput_;
    bool listingOutputIsTemporary_ = false;
    // The file a "sendFile" announced, taken on the next turn.
    ClientFile upload_{};
    int64_t uploadSize_ = 0;
};
