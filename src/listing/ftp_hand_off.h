#pragma once
// The FTP hand-off of a listing run. A listing with FTP steps produces no output: it hands
// its steps and its FTP LOOP seconds to an FTP session, a thread of the messaging layer; a
// listing with FTP CLOSE ends a repeating session after its current pass. The sessions are
// reached through ListingOutputs, which the program's start-up wiring installs; without them
// the FTP statements start nothing.

#include "listing/listing_outputs.h"
