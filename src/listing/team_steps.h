#pragma once
// The team steps of a listing run: the TEAM PLACE blocks after the records are sorted, and the
// team report that replaces the listed records when the listing names a TEAM FIELD.

class ListingRun;

// Fills every TEAM PLACE block for the listed records, writes its values to the database
// fields the listing names for them, and writes its ADVANCE EXPORT file.
void computeTeamPlaces(ListingRun& run);

// The team report as the run's output, when the listing scores teams; false otherwise.
bool writeTeamReport(ListingRun& run);
