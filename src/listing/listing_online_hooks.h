#pragma once
// The online platforms a listing run acts on. What a run hands to the online services
// (uploads, downloads, registration ids, reports) goes through ListingOutputs.

#include "listing/listing_outputs.h"

// The online platform codes the listing engine acts on.
inline constexpr int kPlatformCtLive = 4;
inline constexpr int kPlatformPellmark = 8;
inline constexpr int kPlatformRunSignUp = 10;
inline constexpr int kPlatformTfrrs = 18;
inline constexpr int kPlatformResults = 17;
inline constexpr int kPlatformMyLaps = 19;

// The current online platform of the race (the main window's online system).
int currentOnlinePlatform();
