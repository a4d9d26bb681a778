#pragma once
// The listing run of one client connection: the run with its host, which carries every
// question and message of the run over the client's connection.

#include "listing/listing_host.h"
#include "listing/listing_runner.h"
#include "server/tcp_server.h"

struct TCPServer::ListingRun {
    ListingRun(ListingClientLink& link, RecordEngine* database) : host(link), runner(&host, database) {}
    RemoteListingHost host;
    ListingRunner runner;
};
