/*
 * Runs one blocking fetch on a worker thread and hands its result on as a posted task. The worker,
 * that task and cancel() meet in one shared block under its mutex, whose flags decide whether the
 * callback still runs. A shared_ptr holds the block, so a task that runs after the RaceFetch is
 * gone still finds it.
 */
#include "client/core/race_fetch.h"

#include "core/caught_job.h"
#include "core/event_log.h"
#include "core/function_name.h"

struct RaceFetch::Shared {
    std::mutex mutex;
    bool cancelled = false;
    bool running = true;
    TCPClient* link = nullptr;
    Done done;
};

RaceFetch::RaceFetch(TCPClient& link, std::string database, std::filesystem::path folder, Post post, Done done)
    : shared_(std::make_shared<Shared>()) {
    shared_->link = &link;
    shared_->done = std::move(done);
    thread_ = std::thread([shared = shared_, &link, database = std::move(database), folder = std::move(folder),
                           post = std::move(post)] {
        auto fetched = std::make_shared<ClientRace::Fetched>();
        // A fetch that throws ends as a lost link: the race is not opened from what it left.
        if (runCaught("RaceFetch", [&] { *fetched = ClientRace::fetchFiles(link, database, folder); })) {
            *fetched = ClientRace::Fetched{};
            fetched->linkLost = true;
        }
        {
            std::lock_guard lock(shared->mutex);
            shared->running = false;
            if (shared->cancelled) {
                logWrite(LOG_INFO, QV_HERE, __LINE__, "The race files of " + link.serverName() + " were given up");
                return;
            }
        }
        post([shared, fetched] {
            Done done;
            {
                // Looked at again, since cancel() may come between the post and this task. The
                // callback is moved out and called after the lock is released, so it may itself
                // call cancel() or destroy the RaceFetch.
                std::lock_guard lock(shared->mutex);
                if (shared->cancelled) return;
                done = std::move(shared->done);
            }
            if (done) done(std::move(*fetched));
        });
    });
}

RaceFetch::~RaceFetch() {
    cancel();
    if (thread_.joinable()) thread_.join();
}

void RaceFetch::cancel() {
    std::lock_guard lock(shared_->mutex);
    if (shared_->cancelled) return;
    shared_->cancelled = true;
    // A fetch that ended leaves the link as it is.
    if (shared_->running) shared_->link->cancel();
}
