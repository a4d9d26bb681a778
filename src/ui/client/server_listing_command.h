#pragma once
// The workstation's "&Reports" command until its listings window comes: the person picks one
// of the listing files the server lets the user run, the server runs it, its questions and
// notes come up in the program's boxes, and the output it hands back opens in a text view.

#include "client/core/listing_requests.h"

#include <filesystem>
#include <wx/mdi.h>

class TCPClient;

// The server's messages of a listing run in the program's boxes and input line.
ListingRunQuestions listingRunQuestions();

// Runs the chosen listing on the server with its output for the editor; the output is kept in
// the work folder and shown. False when nothing was run or the run failed.
[[nodiscard]] bool runServerListing(wxMDIParentFrame& frame, TCPClient& link, const std::filesystem::path& workFolder,
                                    const ListingRunQuestions& questions);
