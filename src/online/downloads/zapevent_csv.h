#pragma once
// ZapEvent's registrations come as CSV pages: a header line naming the columns, then one row
// per participant (fields in double quotes may hold commas, line ends and doubled quotes).
// Each column goes through the race's ZapEvent mapping; the "participant_id" column finds the
// participant's record; the row's second field, the activity id, gives the event name.

#include "online/downloads/participant_download.h"

#include <string>
#include <string_view>
#include <vector>

// The records of a CSV text: lines, except that a line end inside double quotes belongs to
// the field. Each record split into its fields.
std::vector<std::vector<std::string>> csvRecords(std::string_view text);

// The path and query of the page after participant id `afterId`; "" when an id cannot be sent.
std::string zapEventPagePath(const ParticipantDownload& run, const ServiceClient::Session& session, long long afterId);

// Downloads the pages into the race's records (called by downloadParticipants).
DownloadOutcome downloadZapEventParticipants(ServiceClient& client, const ParticipantDownload& run, FieldDef* form,
                                             FieldQuestion ask, const std::atomic<bool>& cancelled);
