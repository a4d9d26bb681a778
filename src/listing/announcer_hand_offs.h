#pragma once
// Where the announcer sends a runner it looked up, besides its own window: a label on the
// printer (DESTINATION label printer), a text message to each number of the listing's SMS
// DESTINATION fields, and an e-mail to the address of its EMAIL TO field, all through
// ListingOutputs (printLabel, sendTexts, sendMail), which the start-up wiring installs;
// without it nothing is sent.

#include "listing/listing_outputs.h"
