// TCPClient's clock connection: a second connection to the server, logged on as the link was,
// on which the device reads go (and any exchange started inside another of the link on one
// thread), so that a box of a listing run waiting on the link holds none of the clock's work
// back. It is opened on a thread of its own, so that a server slow to take a second
// connection never holds the link's log-on; the link's end gives the opening up at once.

#include "client/core/tcp_client.h"

#include "core/caught_job.h"
#include "core/event_log.h"
#include "core/function_name.h"

void TCPClient::openReadsLink(std::string version, std::string savedName, std::unique_ptr<LogonAnswers> credentials) {
    std::lock_guard lock(openerMutex_);
    if (opener_.joinable() || closing_ || !credentials) return;
    opener_ = std::thread([this, version = std::move(version), savedName = std::move(savedName),
                           credentials = std::move(credentials)] {
        auto reads = std::make_unique<TCPClient>(address_, port_, options_, false);
        {
            std::lock_guard lock(openerMutex_);
            if (closing_) return;
            opening_ = reads.get();
        }
        // Nobody is asked: the certificate is the one pinned or just trusted, the log-on the
        // one just made; a question answers as Cancel, and what the person would be told (a
        // limit of the server's, say) is logged.
        LogonQuestions asked;
        asked.warn = [](const std::string& text) { logWrite(LOG_WARNING, QV_HERE, __LINE__, text); };
        TCPClient::LogonStatus status = LogonStatus::NotConnected;
        (void)runCaught(QV_HERE, [&] {
            if (reads->connect())
                status = reads->Hello(version, credentials->credentialsGiven ? std::string() : savedName, asked,
                                      credentials.get());
        });
        credentials->forgetPassword();
        {
            std::lock_guard lock(openerMutex_);
            opening_ = nullptr;
            if (closing_) return;
        }
        if (status != LogonStatus::Ok) {
            logWrite(LOG_WARNING, QV_HERE, __LINE__,
                     "The clock's connection to " + serverName() + " did not log on (" +
                         std::to_string(static_cast<int>(status)) + "): the device reads go on the main link");
            return;
        }
        attachReadsLink(std::move(reads));
    });
}

void TCPClient::attachReadsLink(std::unique_ptr<TCPClient> reads) {
    if (!reads) return;
    {
        std::lock_guard lock(lostMutex_);
        if (reads_) return;
        reads->setRefusedHandler(onRefused_);
        reads_ = std::move(reads);
        readsLink_ = reads_.get();
    }
    bool watched = false;
    {
        std::lock_guard lock(watchMutex_);
        watched = watcher_.joinable();
    }
    if (watched) reads_->watch();
}

void TCPClient::stopOpeningReadsLink() {
    {
        std::lock_guard lock(openerMutex_);
        closing_ = true;
        if (opening_) opening_->cancel();
    }
    if (opener_.joinable()) opener_.join();
}
