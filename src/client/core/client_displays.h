#pragma once
// The announcer and the live-results board of a listing run on the server, rebuilt on the
// workstation from the messages that hand them over (core/protocol/display_replies.h): the
// output fields find their database fields in the race's form and their events among the
// server's events, so that the same windows as QVServer's run on the server's data. A field
// or event the workstation does not know is left out of its column.

#include "core/protocol/display_replies.h"
#include "listing/display_hand_offs.h"
#include "listing/listing_def.h"
#include "listing/prt_ctl.h"

#include <cstdint>
#include <memory>
#include <vector>

class RecordEngine;

struct ClientAnnouncer {
    ListingDef def;
    PrtCtl prt;
    int flags = 0;
    AnnouncerSettings settings;
    std::string event, message;

    AnnouncerHandOff handOff() const { return {def, prt, flags, settings, event, message}; }
};

struct ClientBoard {
    ListingDef def;
    protocol::BoardMessage settings;
    std::vector<uint8_t> selected;

    LiveResultsHandOff handOff() const;
};

// Built over the main database's form (null: no data fields) and raceEvents().
std::unique_ptr<ClientAnnouncer> makeClientAnnouncer(const protocol::AnnouncerMessage& message, const PrtCtl& prt,
                                                     RecordEngine* database);
std::unique_ptr<ClientBoard> makeClientBoard(const protocol::BoardMessage& message, std::vector<uint8_t> selected,
                                             RecordEngine* database);
