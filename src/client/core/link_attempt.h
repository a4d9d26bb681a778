#pragma once
// LinkAttempt: one connect and log-on to the server on a thread of its own, so that a server
// that does not answer never holds the window thread. The log-on's questions (logon dialog,
// certificate, warnings) are handed to the window thread by `post` and the attempt waits for
// their answers. No connection waits for the person: it is closed before a question, and a
// new one goes on with the answers once they are given, so a person who takes their time
// never meets the server's log-on time-out. Once logged on, the link is handed the same
// answers to log its clock's connection on with, asking nothing (TCPClient::openReadsLink).
// cancel() ends the attempt at once: waits on the connection fail, a question not yet asked
// is not asked, and nothing is handed over.

#include "client/core/tcp_client.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class LinkAttempt {
public:
    // Runs a task on the window thread, later.
    using Post = std::function<void(std::function<void()>)>;
    struct Result {
        std::unique_ptr<TCPClient> link;  // logged on when status is Ok
        TCPClient::LogonStatus status = TCPClient::LogonStatus::NotConnected;
        bool reached = false;  // the connection was made (the log-on was tried)
        std::string logonName;  // the name the person typed (or was offered), for the next try
    };
    // Called on the window thread (through `post`) unless the attempt was cancelled first.
    using Done = std::function<void(Result)>;

    struct Request {
        std::string address;
        int port = 0;
        LinkOptions options;
        std::string version;
        std::string savedName;  // tried first with an empty password
        std::string offeredName;  // the name the logon dialog offers
    };

    LinkAttempt(Request request, LogonQuestions questions, Post post, Done done);
    // Cancels and waits for the thread, which ends at once.
    ~LinkAttempt();
    LinkAttempt(const LinkAttempt&) = delete;
    LinkAttempt& operator=(const LinkAttempt&) = delete;

    // From the window thread; returns at once.
    void cancel();

private:
    struct Shared;
    void run(Request request);
    // Asks `question` on the window thread and waits for its answer; false when cancelled.
    bool askOnWindow(std::function<bool()> question);
    // The name and password a log-on is about to use, into `kept` (nothing when none was typed).
    static void keepCredentials(const LogonAnswers& answers, LogonAnswers& kept);

    std::shared_ptr<Shared> shared_;
    Post post_;
    std::thread thread_;
};
