#pragma once
// The server's messages of a listing run on the workstation: its questions and notes come up
// in the program's boxes and input line.

#include "client/core/listing_requests.h"

// The server's messages of a listing run in the program's boxes and input line.
ListingRunQuestions listingRunQuestions();
