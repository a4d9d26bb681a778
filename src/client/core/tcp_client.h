#pragma once
// TCPClient: the workstation's link to the server. It connects (TLS unless told
// otherwise), knows the server by its pinned certificate, logs on, keeps the connection alive
// and carries every request of the workstation, one exchange at a time: a request and its
// whole reply run under one lock, so device threads and windows never talk on it at once.
// Beside it the same log-on opens the clock's connection (readsLink): the device reads go on
// it, and so does an exchange started inside another on the same thread (a device read parsed
// while a box of a listing run on the server is up), so no exchange is ever re-entered.
// Every receive has a deadline, and a reply is read until its known shape is complete, never
// taken from one receive. The first exchange that fails marks the link lost, once, and tells
// the lost handler (which hands the loss to the window thread); later requests fail at once.
// Once watched (tcp_client_watch.cpp), a thread of the link's own finds a server gone while the
// link is idle and sends the keep-alive's ping, so the window thread never waits for either.

#include "client/core/link_socket.h"
#include "core/protocol/logon_replies.h"
#include "core/protocol/role_record.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct LinkOptions {
    // Speak TLS; plain text only for servers of other versions that cannot.
    bool tls = true;
    // Each reply must have come within this ("Server link time-out").
    std::chrono::milliseconds replyTimeout{10000};
    // A text reply without a closed form is whole once no more bytes came for this long.
    std::chrono::milliseconds settleTime{100};
    // The host-name lookup; the system's when empty.
    LinkSocket::AddressLookup lookup;
};

// What the log-on asks of the person at the workstation; the window side fills it.
struct LogonQuestions {
    // The logon dialog: false when it was cancelled. The password is wiped after use.
    std::function<bool(std::string& name, std::string& password)> askLogon;
    // A warning box.
    std::function<void(const std::string& text)> warn;
    // A server met for the first time shows its certificate's fingerprint: true to trust it
    // from now on.
    std::function<bool(const std::string& server, const std::string& fingerprint)> trustServer;
};

// Said when the server ended the connection before it answered a log-on: the password was
// never judged.
inline constexpr const char* kLogonTimedOutText =
    "The log-on timed out: the server closed the connection before it answered.\n"
    "The log-on name and password were not refused. Connect again to log on.";

// What the person answered while a connection of one connect attempt waited. The server
// gives a connection only a few seconds to log on, so a connection never waits for a person:
// it is closed before the question is asked, and the next connection of the attempt goes on
// with the answers (a server trusted now, the name and password typed).
struct LogonAnswers {
    LogonAnswers() = default;
    LogonAnswers(const LogonAnswers&) = delete;
    LogonAnswers& operator=(const LogonAnswers&) = delete;
    ~LogonAnswers() { forgetPassword(); }
    void forgetPassword();

    // The certificate the person trusted in this attempt (also when it could not be kept).
    std::string trustedFingerprint;
    // The name the logon dialog offers; then the name the person typed.
    std::string name;
    // The password typed, until the log-on that sends it.
    std::string password;
    bool credentialsGiven = false;
};

class TCPClient;

// Whether a text received so far is a whole reply (see protocol::textProgress).
using TextForm = std::function<protocol::TextProgress(std::string_view received)>;

// One exchange on the link, handed to the code that runs it under the link's lock: it sends
// the request and reads the whole reply. Any failure marks the link lost (once); a reply
// whose shape is wrong is given up with fail(), which marks it lost too, since what follows
// on the connection can no longer be trusted.
class LinkExchange {
public:
    [[nodiscard]] bool send(std::string_view bytes);
    // A text reply of at most `limit` bytes (see TCPClient::receiveText).
    [[nodiscard]] std::optional<std::string> receiveText(size_t limit,
                                                         const std::vector<std::string_view>& closedWords = {});
    // A text reply of at most `limit` bytes whose form says when it is whole.
    [[nodiscard]] std::optional<std::string> receiveTextUntil(size_t limit, const TextForm& form);
    // A text reply that may be long in coming (the next message of a listing run while the
    // server computes): waited for beyond the reply time-out while the connection lives.
    [[nodiscard]] std::optional<std::string> receiveTextWhileAlive(size_t limit);
    [[nodiscard]] std::optional<std::string> receiveExact(size_t n);
    // What arrives (at most `limit` bytes) before the server has been quiet for the settle
    // time; empty when nothing came.
    [[nodiscard]] std::optional<std::string> receiveUntilQuiet(size_t limit);
    // True when no byte beyond the reply is waiting; a reply longer than its form is given up
    // (fail) by the caller.
    [[nodiscard]] bool nothingMore();
    void fail(const std::string& why);
    // The server refused the request outright: the link's refused handler tells the person.
    void refused(std::string_view request);

private:
    friend class TCPClient;
    explicit LinkExchange(TCPClient& link) : link_(link) {}
    TCPClient& link_;
};

class TCPClient {
public:
    enum class LogonStatus {
        Ok,
        NotConnected,     // no connection, or it broke during the log-on
        UntrustedServer,  // a new certificate not trusted, or another than the pinned one
        Refused,          // "NAK" to "Hello", or a refused saved log-on name
        OtherVersion,     // the server runs another version
        Cancelled,        // the logon dialog was cancelled
        WrongLogon,       // name or password refused
        BadRoleRecord,    // no role name, or the role record did not come whole
        Answered,         // the person answered with the connection closed: connect again
        TimedOut,         // the server ended the connection before it answered the log-on
    };

    // Connects to the server (and starts TLS) unless told to wait for connect(); connected()
    // tells whether it worked.
    TCPClient(std::string address, int port, LinkOptions options = {}, bool connectNow = true);
    ~TCPClient();
    TCPClient(const TCPClient&) = delete;
    TCPClient& operator=(const TCPClient&) = delete;

    // Connects to the server (and starts TLS); false when that failed.
    bool connect();
    // From any thread, during the connect or the log-on: every wait on the connection ends at
    // once and fails, so the thread running them gives up.
    void cancel() { socket_.cancel(); }
    bool connected() const { return socket_.isOpen() && !lost_; }
    const std::string& address() const { return address_; }
    int port() const { return port_; }
    // "address:port", as the server is named in pins and messages.
    std::string serverName() const;
    const std::string& lastError() const { return lastError_; }

    // The log-on handshake with the version text; savedName (from "login=") is tried first
    // with an empty password. Without `answers` the person is asked while the connection
    // waits. With them the connection is closed before a question, whose answer is kept
    // there (Answered: the caller connects again), and answers given earlier are used
    // without asking. A server without users asks for no log-on: the link then goes by the
    // name offered (answers' name, else savedName).
    [[nodiscard]] LogonStatus Hello(const std::string& version, const std::string& savedName,
                                    const LogonQuestions& questions, LogonAnswers* answers = nullptr);
    bool loggedOn() const { return loggedOn_; }

    // "Ping": the server answers its database name, which is kept. False when the link failed.
    [[nodiscard]] bool Ping();
    // A ping when nothing was sent since the previous call; false when it failed. A link in
    // the middle of an exchange is not idle (a timer tick inside a box of a listing run must
    // not wait for the lock its own thread holds). A watched link sends the ping from its
    // watching thread and answers at once: false only when the link is lost already.
    [[nodiscard]] bool pingIfIdle();
    // Starts watching the link (once logged on): every 50 ms while no exchange runs, a server
    // that closed the connection, or a connection broken under it, marks the link lost.
    void watch();
    // True on the thread that is in the middle of an exchange: a window painting inside a box
    // of a listing run must not ask for the lock its own thread holds.
    bool exchangingHere() const { return holder_.load() == std::this_thread::get_id(); }

    // The clock's connection (tcp_client_reads.cpp), owned by this link: it goes when this one
    // goes; its watching, keep-alive and refused handler follow this link's. Once logged on,
    // openReadsLink opens it on a thread of its own, as this link logged on and asking nobody:
    // `credentials` (the name and password typed; none for the saved name or a server without
    // users) are wiped once it logged on or failed. This link is in use meanwhile.
    void openReadsLink(std::string version, std::string savedName, std::unique_ptr<LogonAnswers> credentials);
    // A clock connection logged on already; once only.
    void attachReadsLink(std::unique_ptr<TCPClient> reads);
    // Null until it is there, and when it could not be opened: the clock's work then waits
    // for this link.
    TCPClient* readsLink() const { return readsLink_.load(); }
    // True when an exchange may start on this thread now: none of this link runs here, or one
    // does and the clock's connection takes the new one.
    bool mayExchangeHere() const {
        TCPClient* reads = readsLink();
        return !exchangingHere() || (reads && reads->connected() && !reads->exchangingHere());
    }

    // Runs one exchange under the link's lock; the requests of each kind
    // (client/core/*_requests.cpp) are written on it. Returns what `run` returns. An exchange
    // started inside another of this link on the same thread goes on the clock's connection.
    template <class Run>
    auto exchange(Run&& run) -> std::invoke_result_t<Run&, LinkExchange&> {
        if (TCPClient* reads = readsLink(); reads && exchangingHere()) return reads->exchange(std::forward<Run>(run));
        std::lock_guard lock(exchange_);
        struct Busy {
            std::atomic<bool>& flag;
            std::atomic<std::thread::id>& holder;
            Busy(std::atomic<bool>& f, std::atomic<std::thread::id>& h) : flag(f), holder(h) {
                flag = true;
                holder = std::this_thread::get_id();
            }
            ~Busy() {
                holder = std::thread::id();
                flag = false;
            }
        } busy(exchanging_, holder_);
        LinkExchange link(*this);
        return run(link);
    }

    // Called once, from the thread whose exchange failed, when the link is lost; it must
    // hand the loss on (to the window thread) and return at once.
    void setLostHandler(std::function<void(const std::string& why)> handler);
    // Called, from the thread of the exchange, with each request the server refused
    // outright; it must hand it on and return at once.
    void setRefusedHandler(std::function<void(const std::string& request)> handler);
    bool lost() const { return lost_; }

    // Filled by the log-on.
    protocol::RoleRecord role() const;
    std::string roleName() const;
    std::string databaseName() const;
    std::string logonName() const;

private:
    friend class LinkExchange;
    using Status = LinkSocket::Status;
    LinkSocket::Deadline replyDeadline() const;
    [[nodiscard]] bool send(std::string_view bytes);
    // A text reply of at most `limit` bytes: whole when it equals a closed word, or when no
    // more came for the settle time.
    [[nodiscard]] std::optional<std::string> receiveText(size_t limit, const std::vector<std::string_view>& closedWords);
    // patient: the first byte is waited for beyond the deadline while the connection lives.
    [[nodiscard]] std::optional<std::string> receiveTextUntil(size_t limit, const TextForm& form, bool patient = false);
    [[nodiscard]] std::optional<std::string> receiveExact(size_t n);
    [[nodiscard]] std::optional<std::string> receiveUntilQuiet(size_t limit);
    void watchLoop();
    void stopWatching();
    // The connection broke or a reply did not come: marked lost, once.
    void markLost(const std::string& why);
    enum class PinCheck { Known, Refused, TrustedNow };
    [[nodiscard]] PinCheck checkPin(const LogonQuestions& questions, LogonAnswers* answers);
    LogonStatus finishLogon(std::string_view roleReply, const LogonQuestions& questions);

    const std::string address_;
    const int port_;
    const LinkOptions options_;
    LinkSocket socket_;
    std::string lastError_;

    std::mutex exchange_;
    std::atomic<bool> idle_{false};
    std::atomic<bool> exchanging_{false};
    std::atomic<std::thread::id> holder_{};
    std::atomic<bool> lost_{false};
    std::atomic<bool> loggedOn_{false};
    std::mutex lostMutex_;
    std::function<void(const std::string&)> onLost_;
    std::function<void(const std::string&)> onRefused_;

    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool stopWatch_ = false;
    bool pingDue_ = false;
    std::thread watcher_;

    // The clock's connection and the thread that opens it.
    void stopOpeningReadsLink();
    std::unique_ptr<TCPClient> reads_;
    std::atomic<TCPClient*> readsLink_{nullptr};
    std::mutex openerMutex_;
    TCPClient* opening_ = nullptr;
    bool closing_ = false;
    std::thread opener_;

    mutable std::mutex stateMutex_;
    protocol::RoleRecord role_;
    std::string roleName_;
    std::string databaseName_;
    std::string logonName_;
};
