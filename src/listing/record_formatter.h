#pragma once
// The record output formatter: writes the listed records page by page (page-number line,
// title block, column headings and underline, rows, end-of-page blocks) in text, CSV, HTML or
// XML form, and with JSON output also the run's results document (metadata and one page
// document per page).
// Its files: record_output.cpp (pages, headings, rows, group and end-of-page blocks),
// column_values.cpp (the cells of a row), markup_output.cpp (the HTML page and XML framing),
// results_pages.cpp (the JSON metadata, page documents and placeholders).

#include "listing/listing_runner.h"
#include "listing/listing_def.h"

#include <json/json.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class Dictionary;
class RecordEngine;

class RecordFormatter {
public:
    RecordFormatter(ListingRunner& runner, ListingDef& def, const std::vector<int>& records, FILE* out,
                    std::string& previousGroup, bool noPlaces, const std::vector<int>* overallPlaces);
    ~RecordFormatter();
    void write();

private:
    // ---- Pages (record_output.cpp) ----
    void writeHeadings();
    void writeUnderline();
    void writeRows(int firstIndex, int rowsThisPage);
    void writeEndOfPage(int page, bool lastPage);
    void writeGroupSummary();
    void writeGroupCount(int count);
    void writeHeadingText(const std::string& text, int width);
    std::string headingCase(const std::string& text) const;

    // ---- Cells (column_values.cpp) ----
    void writeLeadingCells(int index, int record);
    void writeColumnCells(ListingField& column, bool first, int index, int record);
    void writeDivisionCells(const ListingField& column, int record);
    void writeTimeCells(ListingField& column, int index, int record);
    void writeDerivedCells(ListingField& column, int index, int record);
    void writeLapList(ListingField& column, int record);
    void writeFieldCells(ListingField& column, bool first, int index);
    void writeTrailingText(ListingField& column, bool first);
    // A value of a CSV row, quoted when it holds a comma, a double quote or a line break.
    void writeCsvValue(const std::string& text);
    const std::vector<int>& timesOf(const ListingField& column) const;
    bool isStartColumn(const ListingField& column) const;

    // Every write keeps the output column (characters since the last line end) up to date.
    void put(const std::string& text);
    int writeTime(int time, int format, bool roundDownOne, bool zeroShowsZeros);
    void putPadded(const std::string& text, int width);
    void blanks(int n);
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // ---- HTML and XML (markup_output.cpp) ----
    // Writes the text whatever the form (the mark-up itself).
    void raw(const std::string& text);
    void htmlSetUp();
    void titleBlock();
    void footerBlock(const std::string& dateStamp);
    // Opens and closes a cell of an HTML row; a squeezed field keeps its cell open.
    void tdOpen(bool right);
    void tdClose();
    void th(const std::string& text);
    void xmlElement(const std::string& name, const std::string& text);

    // ---- JSON (results_pages.cpp) ----
    // False when the call writes nothing (no MyLaps event id).
    bool jsonSetUp();
    void jsonPageStart();
    void jsonPageEnd(bool titleOnly);
    // A heading of the page's columns: its type and, with a placeholder map, the placeholder
    // asked for under `asked` (none when empty).
    void jsonHeading(const std::string& heading, const char* type, const std::string& asked);
    void jsonRowStart(int record);
    void jsonRowEnd();
    // A cell of the row, written as JSON text at once.
    void jsonAdd(const Json::Value& value);
    void jsonAdd(int number) { jsonAdd(static_cast<long long>(number)); }
    void jsonAdd(unsigned number) { jsonAdd(static_cast<long long>(number)); }
    void jsonAdd(long long number);
    void jsonAdd(const std::string& text);
    void jsonAdd(const char* text) { jsonAdd(std::string(text)); }
    void jsonCellSeparator();
    std::string placeholderFor(const std::string& heading);

    ListingRunner& runner_;
    ListingDef& def_;
    PrtCtl& prt_;
    RecordEngine& db_;
    const std::vector<int>& records_;
    FILE* out_;
    std::string& previousGroup_;
    bool noPlaces_;
    const std::vector<int>* overallPlaces_;
    const HeadingWords& words_;
    bool csv_;
    bool html_ = false;
    bool xml_ = false;
    bool json_ = false;
    // Plain-text cells are not written (XML replaces them by elements).
    bool plainOff_ = false;
    bool htmlStyle_ = false;
    bool tableOpen_ = false;
    bool cellOpen_ = false;

    // JSON state of the call.
    std::unique_ptr<Dictionary> placeholderMap_;
    // The race file the placeholder map is read from and saved to.
    std::string placeholderMapName_;
    Json::Value page_;
    // The page's rows as JSON text, each "[cell,...]" (the text and HTML writers' way: no
    // tree of values for the cells), and the row being written.
    std::vector<std::string> rows_;
    std::string row_;
    std::vector<int> rowIds_;
    // The rows' online identifiers as JSON text ("" before the first).
    std::string identifiers_;
    Json::Value headings_, types_, placeholders_, splits_;
    FieldDef* identifierField_ = nullptr;
    std::vector<std::string> registrationIds_;
    bool identifierWanted_ = false;
    int maxLaps_ = 0;

    int columns_ = 1;
    int pageLength_ = 66;
    int recordsPerPage_ = 50;
    int count_ = 0;
    int currentPage_ = 1;
    ListingField* lastTimeColumn_ = nullptr;

    // State of the call.
    int pageLines_ = 0;
    int groupCount_ = 0;
    int rowsWritten_ = 0;
    int carry_ = 0;
    int legendFlags_ = 0;
    int firstSeconds_ = 0;
    size_t divisionCursor_ = 0;
    int outputColumn_ = 0;
    int rowCount_ = 0;
    bool rowWrote_ = false;
    // The record of the page's last row: its e-mail and text-message markers name it.
    int markerRecord_ = 0;
    bool emptySqueezed_ = false;
    int lastPrintedPlace_ = 0;
    int lastPlacedTime_ = -1;
    std::vector<int> packTimes_;
    std::vector<int> packStarts_;
};
