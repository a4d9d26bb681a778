/*
 * Drives a connect and log-on from a worker thread, while each question travels through post_ to
 * the window thread and its answer comes back through a condition variable. run() opens up to
 * three TCPClient connections in turn, carries the answers of one into the next, and posts a
 * Result for Done at the end. The worker, the posted tasks and cancel() meet in Shared, whose
 * mutex covers the cancelled flag, the published client pointer and the answers in transit. Tasks
 * hold Shared by shared_ptr, so one that runs after the LinkAttempt is gone still finds it and
 * sees the cancellation.
 */
#include "client/core/link_attempt.h"

#include "core/caught_job.h"
#include "core/event_log.h"
#include "core/function_name.h"

#include <openssl/crypto.h>

struct LinkAttempt::Shared {
    std::mutex mutex;
    std::condition_variable answered;
    bool cancelled = false;
    // Not owned. run() sets and clears it under the mutex, and clears it before the client is
    // replaced or moved into the Result.
    TCPClient* link = nullptr;  // while it connects and logs on
    Done done;
    LogonQuestions questions;
    // The logon dialog's answer, handed from the window thread.
    std::string name;
    std::string password;
};

namespace {

void wipeText(std::string& secret) {
    // Overwritten before clear(), which sets the size to 0. A plain memset here could be optimised
    // away; OPENSSL_cleanse is not.
    if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

}  // namespace

LinkAttempt::LinkAttempt(Request request, LogonQuestions questions, Post post, Done done)
    : shared_(std::make_shared<Shared>()), post_(std::move(post)) {
    shared_->done = std::move(done);
    shared_->questions = std::move(questions);
    // Started last: run() uses shared_ and post_, so done and questions must be in place before
    // the thread exists.
    thread_ = std::thread([this, request = std::move(request)]() mutable { run(std::move(request)); });
}

LinkAttempt::~LinkAttempt() {
    // Must come before the join: the worker may be waiting for an answer from the window thread,
    // which cannot give one while it is blocked here.
    cancel();
    if (thread_.joinable()) thread_.join();
}

void LinkAttempt::cancel() {
    std::lock_guard lock(shared_->mutex);
    if (shared_->cancelled) return;
    shared_->cancelled = true;
    // Called with the mutex held, so run() cannot clear the pointer and destroy the client in the
    // meantime.
    if (shared_->link) shared_->link->cancel();
    shared_->answered.notify_all();
}

bool LinkAttempt::askOnWindow(std::function<bool()> question) {
    struct Answer {
        bool given = false;
        bool value = false;
    };
    // Shared with the posted task, because a cancelled wait returns while the task may still be in
    // its question and write here later.
    auto answer = std::make_shared<Answer>();
    std::shared_ptr<Shared> shared = shared_;
    post_([shared, answer, question = std::move(question)] {
        {
            std::lock_guard lock(shared->mutex);
            if (shared->cancelled) return;
        }
        // Runs without the mutex: the logon question locks it itself, and cancel() must get in
        // while a dialog is open.
        const bool value = question();
        std::lock_guard lock(shared->mutex);
        answer->value = value;
        answer->given = true;
        shared->answered.notify_all();
    });
    std::unique_lock lock(shared_->mutex);
    shared_->answered.wait(lock, [&] { return answer->given || shared_->cancelled; });
    return answer->given && answer->value && !shared_->cancelled;
}

void LinkAttempt::keepCredentials(const LogonAnswers& answers, LogonAnswers& kept) {
    kept.forgetPassword();
    if (!answers.credentialsGiven) return;
    kept.name = answers.name;
    kept.password = answers.password;
    kept.credentialsGiven = true;
}

void LinkAttempt::run(Request request) {
    // The questions are asked on the window thread; the log-on waits for their answers.
    LogonQuestions asked;
    std::shared_ptr<Shared> shared = shared_;
    if (shared->questions.askLogon)
        asked.askLogon = [this, shared](std::string& name, std::string& password) {
            {
                std::lock_guard lock(shared->mutex);
                shared->name = name;
            }
            // The task captures no reference to the caller's strings, since it can outlast this
            // call after a cancel. The name and password pass through Shared instead.
            const bool ok = askOnWindow([shared] {
                std::string name;
                std::string password;
                {
                    std::lock_guard lock(shared->mutex);
                    name = shared->name;
                }
                const bool given = shared->questions.askLogon(name, password);
                std::lock_guard lock(shared->mutex);
                shared->name = name;
                shared->password = password;
                wipeText(password);
                return given;
            });
            std::lock_guard lock(shared->mutex);
            if (ok) {
                name = shared->name;
                password = shared->password;
            }
            wipeText(shared->password);
            return ok;
        };
    if (shared->questions.warn)
        asked.warn = [this, shared](const std::string& text) {
            (void)askOnWindow([shared, text] {
                shared->questions.warn(text);
                return true;
            });
        };
    if (shared->questions.trustServer)
        asked.trustServer = [this, shared](const std::string& server, const std::string& fingerprint) {
            return askOnWindow([shared, server, fingerprint] { return shared->questions.trustServer(server, fingerprint); });
        };

    Result result;
    std::unique_ptr<TCPClient> link;
    LogonAnswers answers;
    answers.name = request.offeredName;
    // The name and password the link logs on with, handed to its clock's connection (which
    // wipes them once logged on); wiped here when the attempt ends.
    LogonAnswers kept;
    // A question (the server's certificate, the log-on) closes the connection it came on; the
    // next one goes on with its answer. Three connections cover both questions.
    constexpr int kConnections = 3;
    // An attempt that throws ends as one that did not log on (logged).
    bool cancelledEarly = false;
    (void)runCaught(QV_HERE, [&] {
        for (int connection = 0; connection < kConnections; ++connection) {
            link = std::make_unique<TCPClient>(request.address, request.port, request.options, false);
            {
                std::lock_guard lock(shared_->mutex);
                if (shared_->cancelled) {
                    cancelledEarly = true;
                    return;
                }
                // Tested and published under one lock: an earlier cancel() is seen just above, a
                // later one finds the client here. connect() then runs unlocked, because cancel()
                // needs the mutex to interrupt it.
                shared_->link = link.get();
            }
            result.reached = link->connect();
            if (!result.reached) break;
            keepCredentials(answers, kept);
            result.status =
                link->Hello(request.version, connection == 0 ? request.savedName : std::string(), asked, &answers);
            if (result.status != TCPClient::LogonStatus::Answered) break;
            // Stands if the next connect fails or the connections run out: a third Answered in a
            // row ends as NotConnected.
            result.status = TCPClient::LogonStatus::NotConnected;
            {
                std::lock_guard lock(shared_->mutex);
                shared_->link = nullptr;
                if (shared_->cancelled) break;
            }
            logWrite(LOG_INFO, QV_HERE, __LINE__, "Connecting to " + link->serverName() + " again with the answers given");
        }
    });
    if (cancelledEarly || !link) return;
    if (result.status == TCPClient::LogonStatus::Ok) {
        // The clock's connection logs on as this one did, on a thread of the link's own.
        auto credentials = std::make_unique<LogonAnswers>();
        // Copied separately, since keepCredentials() carries only the name and password.
        credentials->trustedFingerprint = answers.trustedFingerprint;
        keepCredentials(kept, *credentials);
        link->openReadsLink(request.version, request.savedName, std::move(credentials));
    }
    kept.forgetPassword();
    result.logonName = answers.name;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->link = nullptr;
        if (shared_->cancelled) {
            logWrite(LOG_INFO, QV_HERE, __LINE__, "The connection to " + link->serverName() + " was given up");
            return;
        }
    }
    result.link = std::move(link);
    // std::function needs a copyable callable and Result holds a unique_ptr, so the task captures
    // a shared_ptr to it.
    auto handed = std::make_shared<Result>(std::move(result));
    post_([shared, handed] {
        Done done;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->cancelled) return;
            done = shared->done;
        }
        // Called after the lock is released: a callback that cancels or destroys the attempt takes
        // the same mutex.
        done(std::move(*handed));
    });
}
