#pragma once
// RaceFetch: the race's files fetched on a thread of their own after the log-on, so that a
// server that logs the workstation on and then stalls never holds the window thread. The
// result is handed to the window thread by `post`; cancel() ends the fetch at once (the
// link's waits fail, so the link is given up with it) and nothing is handed over.

#include "client/core/client_race.h"

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class RaceFetch {
public:
    // Runs a task on the window thread, later.
    using Post = std::function<void(std::function<void()>)>;
    // Called on the window thread (through `post`) unless the fetch was cancelled first.
    using Done = std::function<void(ClientRace::Fetched)>;

    RaceFetch(TCPClient& link, std::string database, std::filesystem::path folder, Post post, Done done);
    // Cancels a fetch still running and waits for its thread, which ends at once.
    ~RaceFetch();
    RaceFetch(const RaceFetch&) = delete;
    RaceFetch& operator=(const RaceFetch&) = delete;

    // From the window thread; returns at once.
    void cancel();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};
