#pragma once
// The listing engine's printing, wired to the printouts: text output printed and previewed,
// a proportional-font listing's results pages drawn on the printer or the preview, output
// for printer ports sent where their settings say, and PDF output written by the PDF writer.

#include "output/print_layout.h"
#include "output/results_listing.h"

struct PrtCtl;
struct ListingResultsPages;

// What the printouts read of a run's print control.
PrintLayout printLayoutOf(const PrtCtl& record);
// A results printout's own copy of what the run's definition, records and fields say.
ResultsListing resultsListingOf(const ListingResultsPages& run);

// Installs the listing engine's print, preview, results-pages, printer-port and PDF back ends.
void wireListingPrinting();
