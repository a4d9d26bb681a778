#pragma once
// The run's results document in its file: {"metadata": ..., "segments": [...]}, the bytes
// writeJson gives it (writeStyledJson's for the editor), written from the results parts,
// the members the segments keep as text (ListingResults::segmentTexts) going in as they are.

#include "listing/listing_results.h"

#include <string>

// False when the file cannot be written.
[[nodiscard]] bool writeResultsDocumentFile(const std::string& path, const Json::Value& metadata,
                                            const ListingResults& results, bool styled);
