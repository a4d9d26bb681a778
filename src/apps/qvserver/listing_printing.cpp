/*
 * Turns the output of listings run on the server into PDF files, print jobs, previews and labels.
 * A listing's result pages are first flattened by resultsListingOf, which converts the columns in
 * order with resultsFieldOf, and then go to the printer or the preview. Text files go through
 * onWindowThread instead, which moves the work to the window thread when a worker asks for it.
 * Files meant for a printer port are sent from the calling thread, and a failure there is shown in
 * a box.
 */
#include "apps/qvserver/server_listing_outputs.h"

#include "core/debug_log.h"
#include "core/message_boxes.h"
#include "core/settings.h"
#include "listing/announcer_hand_offs.h"
#include "listing/listing_def.h"
#include "listing/listing_run.h"
#include "listing/listing_runner.h"
#include "listing/prt_ctl.h"
#include "listing/run_listing_file.h"
#include "ui/output/print_jobs.h"
#include "output/pdf_listing.h"
#include "output/printer_ports.h"
#include "racedb/field_def.h"
#include "racedb/record_store.h"
#include "racedb/race_database.h"

#include <atomic>
#include <cctype>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include <wx/app.h>
#include <wx/thread.h>

namespace {

// Copies one column into the form the results pages use. divisionCursor is shared by all columns
// of a listing, which must be converted in field order: each takes the next divisionCount entries
// of def.divisions. With counts 0, 2 and 1 the columns get no entry, entries 0 and 1, and entry 2.
ResultsField resultsFieldOf(const ListingField& column, const ListingDef& def, size_t& divisionCursor) {
    ResultsField f;
    f.heading = column.header;
    f.value = column.value;
    f.databaseLength = column.width;
    f.width = column.columnWidth;
    f.rightAligned = column.rightJustify != 0;
    f.recordNumber = column.recordNumber != 0;
    f.times = column.values;
    f.lapCounts = column.lapCounts;
    f.places = column.places;
    f.place = column.place;
    // The event's crossings are fetched just for a column with lap counts that does not show the
    // final time; otherwise both crossing lists stay at their defaults.
    if (column.event && !column.lapCounts.empty() && !column.finalTime) {
        EventSnapshot crossings = snapshotEvent(*column.event);
        f.crossingRecords = crossings.fin;
        f.crossingTimes = crossings.tim;
    }
    f.paceDistance = column.paceDistance;
    f.rateDistance = column.rateDistance;
    f.points = column.points;
    // kNoValue must not reach the pages as a time, so a column without a winning value gets 0.
    f.bestTime = column.winningValue == kNoValue ? 0 : column.winningValue;
    f.squeeze = column.squeeze != 0;
    f.textCase = column.textCase;
    f.performanceDistance = column.performanceDistance;
    f.personalRecordValue = column.personalRecordValue;
    f.personalRecordMessage = column.personalRecordName;
    f.timeWidth = column.timeWidth;
    f.timeFormat = column.timeFormat;
    f.splitTimeFormat = column.splitTimeFormat;
    f.separator = column.trailingText;
    f.total = column.totalFlag;
    f.totalValue = column.totalValue;
    f.standards = column.tacTable;
    f.ageGradePercent = column.ageGradePercent != 0;
    f.count = column.countFlag != 0;
    // Stops early when def.divisions runs out, even if the column asks for more.
    for (int d = 0; d < column.divisionCount && divisionCursor < def.divisions.size(); ++d) {
        const DivisionSpec& spec = *def.divisions[divisionCursor++];
        ResultsDivision division;
        // The name may be null; the heading is then empty.
        division.heading = spec.name ? spec.name : "";
        division.width = spec.placeWidth;
        division.placeFormat = spec.placeFormat;
        division.places = spec.places;
        division.showTotal = spec.showTotal != 0;
        division.totals = spec.totals;
        division.totalWidth = spec.totalWidth;
        division.totalFormat = spec.totalFormat;
        f.divisions.push_back(std::move(division));
    }
    f.absolute = column.absolute;
    // Set when the column subtracts something: another event's time or a constant.
    f.minus = column.operandEvent != nullptr || column.constantTime != 0;
    f.netTime = column.netTime;
    f.finalTime = column.finalTime;
    return f;
}

}  // namespace

// The result is not self-contained: it keeps the address of run.database, so run has to outlive
// it.
ResultsListing resultsListingOf(const ListingResultsPages& run) {
    const ListingDef& def = run.def;
    ResultsListing L;
    L.headerLines = def.headerLines;
    L.footerLines = def.footerLines;
    // Field 0 supplies the heading and lead text of the place column; it does not become a field
    // of its own below.
    if (!def.fields.empty()) {
        L.placeHeading = def.fields.front()->header;
        L.leadText = def.fields.front()->trailingText;
    }
    size_t divisionCursor = 0;
    for (size_t i = 0; i < def.fields.size(); ++i) {
        // Field 0 is converted too, though its result is dropped, because the conversion moves
        // divisionCursor past any divisions it owns. Skipping it would shift the divisions of the
        // later columns.
        ResultsField field = resultsFieldOf(*def.fields[i], def, divisionCursor);
        if (i > 0) L.fields.push_back(std::move(field));
    }
    for (const auto& team : def.teamSpecs) L.teamColumns.push_back({team->teamPlaces, team->teamMarks});
    L.firstPage = def.firstPage;
    L.lastPage = def.lastPage;
    L.pageLength = def.pageLength;
    L.recordsPerPage = def.recordsPerPage;
    L.columns = def.columns;
    L.lineLength = def.lineLength;
    L.leftMargin = def.leftMargin;
    L.pageNumbers = def.pageNumbers;
    L.columnHeadings = def.columnHeaders;
    L.placeNumbers = !def.noPlaceNumbers;
    L.recordsTotal = def.totalLine;
    L.totalsLine = def.totalColumn;
    L.dateStamp = def.dateStamp;
    L.formFeedAfterBy = def.formFeedAfterBy;
    L.roundFirst = def.roundFirst;
    L.byPercent = def.byPercent != 0;
    L.exclude = def.exclude;
    L.overallTotal = def.overallTotal;
    L.countColumn = def.countColumn != 0;
    L.dateFormat = def.dateFormat;
    L.clockHours = def.clockHours;
    L.byLabel = def.byLabel ? def.byLabel : "";
    L.byValue = def.byValue;
    L.pointsTable = def.pointsTable;
    L.pointsFactor = def.pointsFactor;
    L.pointsPrecision = def.precision;
    L.recordText = def.recordText;
    L.recordCommand = def.recordCommand;
    L.newRecordCommand = def.newRecordCommand;
    L.openStandardMessage = def.openGuidelineMsg;
    L.ageStandardMessage = def.ageGuidelineMsg;
    // The values set for the running listing come first; the race's standard field fills in for a
    // missing one, and the pointer stays null if there is neither. Age follows the same order.
    L.sexValue = withListingProcessValues([](ListingProcessValues& v) { return v.sexValue; });
    L.ageValue = withListingProcessValues([](ListingProcessValues& v) { return v.ageValue; });
    if (!L.sexValue) {
        const FieldDef* field = raceDatabase().standardField(StandardFieldKind::Sex);
        L.sexValue = field ? field->text : nullptr;
    }
    if (!L.ageValue) {
        const FieldDef* field = raceDatabase().standardField(StandardFieldKind::Age);
        L.ageValue = field ? field->text : nullptr;
    }
    const HeadingWords& words = headingWordsFor(Settings.language);
    L.words = {words.pace, words.place, words.rank, words.rate, words.laps, words.numberOfRecords, words.numberListed};
    L.database = &run.database;
    L.records = run.records;
    L.databaseListing = run.databaseListing;
    // Without overall places the listing keeps its default.
    if (run.overallPlaces) L.overallPlaces = *run.overallPlaces;
    L.groupValue = run.group;
    return L;
}

namespace {

std::string upperCase(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The file's own name is the port's name: a path ending in "/lpt1" goes to port "LPT1". On failure
// the box tells where the output stays.
void sendToPort(const std::string& file) {
    const std::string port = upperCase(std::filesystem::path(file).filename().string());
    std::string detail;
    switch (sendToPrinterPort(port, file, detail)) {
    case PrinterPortStatus::Ok: break;
    case PrinterPortStatus::NotSetUp:
        infoBox("No printer is set up for %s.\nThe output stays in %s", port.c_str(), file.c_str());
        break;
    case PrinterPortStatus::Failed:
        infoBox("Could not print to %s: %s\nThe output stays in %s", port.c_str(), detail.c_str(), file.c_str());
        break;
    }
}

}  // namespace

std::optional<std::vector<std::string>> ServerEngineOutputs::toPdf(const std::string& file, const PrtCtl& record) {
    return ToPDF(file, {record.pageLength, record.recordsPerPage, record.outputTo, record.outputFiles});
}

namespace {

// The printer and the preview belong to the window thread. A scheduled run prints from its
// worker, and its own output file goes when the run ends, so the window thread gets a copy of
// the file and removes it when done; false when no copy could be made.
bool onWindowThread(const std::string& file, std::function<void(const std::string&)> show) {
    // On the window thread, or with no application to post to, the file is shown before this
    // returns, so no copy is needed.
    if (wxIsMainThread() || !wxTheApp) {
        show(file);
        return true;
    }
    // The process id and the counter keep copies of the same file apart, also when several workers
    // print at once: the first copy of "out.txt" in process 4210 is "out.txt.print4210-1".
    static std::atomic<int> serial{0};
    const std::string copy = file + ".print" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    std::error_code ec;
    // Copied before the work is posted, as the worker may end its run, and lose the file, before
    // the window thread gets to it. With ec passed, a failure comes back as a code instead of an
    // exception.
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        DebugLog("onWindowThread: the output %s could not be copied for printing: %s", file.c_str(),
                 ec.message().c_str());
        return false;
    }
    // Everything is captured by value because the worker's variables may be gone by then. The copy
    // is removed as soon as show returns.
    wxTheApp->CallAfter([copy, show = std::move(show)] {
        show(copy);
        std::error_code removed;
        std::filesystem::remove(copy, removed);
    });
    // True here means the work is queued, not that it has been printed.
    return true;
}

}  // namespace

bool ListingPrintingOutputs::print(const std::string& file, const PrtCtl& record) {
    // The layout is worked out now, on the calling thread, so the posted work does not refer to
    // record later.
    return onWindowThread(file, [layout = printLayoutOf(record)](const std::string& f) { PrintFile(f, layout); });
}

bool ListingPrintingOutputs::preview(const std::string& file, const PrtCtl& record) {
    return onWindowThread(file,
                          [layout = printLayoutOf(record)](const std::string& f) { PrintPreviewFile(f, layout); });
}

void ListingPrintingOutputs::resultsPages(const ListingResultsPages& run) {
    if (run.preview) PrintPreviewResults(resultsListingOf(run), printLayoutOf(run.prt));
    else PrintResults(resultsListingOf(run), printLayoutOf(run.prt));
}

bool ListingPrintingOutputs::toPrinterPort(const std::string& file) {
    // The outcome is not passed on: sendToPort reports a failure itself, and the caller gets true
    // either way.
    sendToPort(file);
    return true;
}

// The announcer prints a looked-up runner's label.
void ListingPrintingOutputs::printLabel(const std::string& text, const PrtCtl& record) {
    PrintLabel(text, record.fontName, record.fontSize, record.orientation != 0);
}
