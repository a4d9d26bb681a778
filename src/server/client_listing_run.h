#pragma once
// The listing run of one client connection: the run with its host, which carries every
// question and message of the run over the client's connection, and the room on disk its
// files take (given back, with what it wrote noted, when the run goes).

#include "listing/listing_host.h"
#include "listing/listing_runner.h"
#include "server/listing_run_room.h"
#include "server/tcp_server.h"

struct TCPServer::ListingRun {
    ListingRun(ListingClientLink& link, RecordEngine* database, UploadSpace& space, const std::string& folder,
               int64_t total)
        : room(space, folder, total), host(link, &room), runner(&host, database) {}
    ListingRunRoom room;
    RemoteListingHost host;
    ListingRunner runner;
};
