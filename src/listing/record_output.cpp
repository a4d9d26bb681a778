// The pages of a listing's output: page arithmetic, page-number line, title block, column
// headings and underline, rows across and down the page, and the end-of-page blocks.

#include "core/sender_markers.h"
#include "core/dictionary.h"
#include "core/settings.h"
#include "core/sounds.h"
#include "listing/key_copies.h"
#include "listing/listing_run.h"
#include "listing/listing_text.h"
#include "racedb/field_def.h"
#include "core/proper_case.h"
#include "core/markup_text.h"
#include "listing/record_formatter.h"
#include "core/time_formats.h"
#include "racedb/race_files.h"
#include "racedb/record_engine.h"
#include "racedb/search_area.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The number a TOTAL text holds: the text after a '$' when it has one, else the whole text.
double totalNumber(const char* text) {
    // A null text counts as 0, so a record without a total adds nothing to its group's tally.
    if (!text) return 0;
    // atof reads only the number at the start of what it is given, so the currency sign has to be
    // stepped over first: "Fee $25" gives 25, "12.5" gives 12.5, and a text with no leading number
    // gives 0.
    const char* dollar = std::strchr(text, '$');
    return std::atof(dollar ? dollar + 1 : text);
}

}  // namespace

// The formatter lives for one call, so counters such as groupCount_ and rowsWritten_ start afresh
// each time. What carries over lies outside it: printPosition in the runner and the caller's
// previousGroup, which is changed through the reference.
void ListingRunner::print_records(ListingDef& def, const std::vector<int>& records, FILE* output,
                                  std::string& previousGroup, bool noPlaces, const std::vector<int>* overallPlaces) {
    RecordFormatter formatter(*this, def, records, output, previousGroup, noPlaces, overallPlaces);
    formatter.write();
}

// Records, previousGroup and overallPlaces are kept as references or a pointer, not copied, so
// they must outlive the formatter. The runner's print-control record must exist, because it is
// dereferenced here. The CSV choice is fixed now; the HTML, XML and JSON flags are set when
// write() starts.
RecordFormatter::RecordFormatter(ListingRunner& runner, ListingDef& def, const std::vector<int>& records, FILE* out,
                                 std::string& previousGroup, bool noPlaces, const std::vector<int>* overallPlaces)
    : runner_(runner),
      def_(def),
      prt_(*runner.prtCtl()),
      db_(runner.database()),
      records_(records),
      out_(out),
      previousGroup_(previousGroup),
      noPlaces_(noPlaces),
      overallPlaces_(overallPlaces),
      words_(headingWordsFor(Settings.language)),
      csv_(runner.prtCtl()->csv) {}

// Runs on every way out of write(), including the early returns. The race-file save is tried only
// when the map's own save() returns false, and its result is dropped because a destructor has
// nobody to report it to.
RecordFormatter::~RecordFormatter() {
    // A placeholder map keeps the answers of the call.
    if (placeholderMap_ && !placeholderMap_->save()) (void)raceFiles().save(placeholderMapName_);
}

// The common exit for cell and line text. With plainOff_ set it writes nothing and leaves the
// output column where it was. Otherwise the column is the number of bytes since the last line end:
// "abc" at column 5 gives 8, while "ab\ncd" gives 2 wherever it started.
void RecordFormatter::put(const std::string& text) {
    if (plainOff_) return;
    std::fwrite(text.data(), 1, text.size(), out_);
    size_t end = text.rfind('\n');
    outputColumn_ = end == std::string::npos ? outputColumn_ + static_cast<int>(text.size())
                                             : static_cast<int>(text.size() - end - 1);
}

// Zero and negative counts write nothing, so callers can pass a computed width without checking it
// first.
void RecordFormatter::blanks(int n) {
    if (n > 0) put(std::string(static_cast<size_t>(n), ' '));
}

// Returns the length of the formatted time so that the caller can work out the padding. The length
// comes back even when put() is switched off.
int RecordFormatter::writeTime(int time, int format, bool roundDownOne, bool zeroShowsZeros) {
    char text[kTimeTextBuffer] = "";
    format_time(time, format, roundDownOne, zeroShowsZeros, text, false);
    put(text);
    return static_cast<int>(std::strlen(text));
}

// Makes the text exactly width bytes long by cutting or filling: at width 5, "Ranking" becomes
// "Ranki" and "Rank" gets one blank. A text that fills the width leaves no gap after it, so a
// caller that wants a separator must include it in the width or write it itself.
void RecordFormatter::putPadded(const std::string& text, int width) {
    if (width <= 0) return;
    if (static_cast<int>(text.size()) >= width) {
        put(text.substr(0, static_cast<size_t>(width)));
    } else {
        put(text);
        blanks(width - static_cast<int>(text.size()));
    }
}

// Goes through put(), so formatted text obeys plainOff_ and moves the output column too. The
// buffer limits one call to 511 characters and anything longer is cut; long texts belong in put().
void RecordFormatter::printf(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    put(text);
}

// Header case 4 keeps the heading as entered. Any other value runs proper_case on a copy, so the
// definition's own text stays unchanged.
std::string RecordFormatter::headingCase(const std::string& text) const {
    if (def_.headerCase == 4) return text;
    std::string copy = text;
    proper_case(copy);
    return copy;
}

// The width matters only for the padded form. A CSV heading is quoted as needed and followed by
// its comma, and an HTML heading becomes a cell of its own.
void RecordFormatter::writeHeadingText(const std::string& text, int width) {
    if (csv_) {
        writeCsvValue(text);
        put(",");
    } else if (html_) {
        th(text);
    } else {
        putPadded(text, width);
    }
}

// Settles the output form and the page arithmetic, then for each page writes title, headings, rows
// and end-of-page block, and finally the closing form feed and tags. The order of the set-up
// matters: the columns must be at least 1 before they divide, and count_ must be known before the
// pages are worked out.
void RecordFormatter::write() {
    // The loop does not stop at the first match, so lastTimeColumn_ ends as the last column that
    // has time values, or stays null when none has.
    for (auto& f : def_.fields) {
        if (!f->values.empty()) lastTimeColumn_ = f.get();
    }
    html_ = prt_.html;
    // HTML wins when both forms are asked for, so the two kinds of framing are not mixed.
    xml_ = prt_.xml && !html_;
    json_ = prt_.json;
    columns_ = def_.columns;
    pageLength_ = def_.pageLength;
    recordsPerPage_ = def_.recordsPerPage;
    // An external report is written in a single column, and the huge page length keeps the
    // conditional form feed below from firing in ordinary use. A recordsPerPage of 0 in the print
    // control means unset and keeps the definition's own value.
    if (prt_.externalReportTo != 0) {
        columns_ = 1;
        pageLength_ = 1000000;
        if (prt_.recordsPerPage != 0) recordsPerPage_ = prt_.recordsPerPage;
    }
    if (columns_ < 1) columns_ = 1;
    count_ = static_cast<int>(records_.size());
    // Must come before any output: when there is nothing to set up, the call ends without having
    // written a byte.
    if (json_ && !jsonSetUp()) return;
    // Rounds up so that a partly filled last row still counts: 50 records in 3 columns need 17
    // rows.
    int rowsPerPage = (recordsPerPage_ + columns_ - 1) / columns_;
    // 101 records at 50 a page make 100 / 50 + 1 = 3 pages. An empty listing, or 0 records per
    // page, still makes one page, so the title is written and nothing is divided by zero.
    int pages = (count_ && recordsPerPage_) ? (count_ - 1) / recordsPerPage_ + 1 : 1;
    // A last page of 0 means through to the end; a larger number than there are pages is brought
    // down to the page count.
    int lastPage = def_.lastPage == 0 ? pages : std::min(pages, def_.lastPage);
    // Leaves out the records after the last page wanted: 120 records at 50 a page with last page 2
    // become 100. JSON pages use the full row count even on the last page, so count_ is the limit
    // that ends their rows.
    if (json_ && recordsPerPage_ > 0) count_ = std::min(count_, recordsPerPage_ * lastPage);
    // Pages count from 1 and records from 0: page 3 at 50 records a page starts at index 100.
    int firstIndex = (def_.firstPage - 1) * recordsPerPage_;
    // One slot per column, indexed like def_.fields and zeroed for the call.
    packTimes_.assign(def_.fields.size(), 0);
    packStarts_.assign(def_.fields.size(), 0);

    if (xml_) raw("<race>\n");
    if (def_.conditionalFormFeed > 0) {
        // Estimates where the block would end and starts a new page if it does not fit. With 40
        // lines used, 4 block lines, 20 records in one column, column headers on and a reserve of
        // 3, the sum is 67, which is over a page length of 66.
        int needed = runner_.printPosition + def_.blockLineCount + std::min(count_, recordsPerPage_) / columns_ +
                     (def_.columnHeaders ? 0 : 2) + def_.conditionalFormFeed;
        if (needed > pageLength_) {
            // JSON gets a plain line end in place of the form feed character. The print position
            // restarts at 0 because the block now begins at the top of a page.
            put(json_ ? "\n" : "\f\n");
            runner_.printPosition = 0;
        }
    }
    if (html_) htmlSetUp();
    if (prt_.printerPort) write_printer_control(def_, out_);

    // Grouping with only one field defined means a summary line per group in place of rows. With
    // more fields, writeRows puts group headings between the rows instead.
    const bool byGroups = def_.byLabel && def_.fields.size() == 1;
    const bool plainText = !csv_ && !html_ && !xml_;
    bool lastRowWrote = false;
    bool titleOnly = false;
    for (int page = def_.firstPage; page <= lastPage; ++page) {
        pageLines_ = 0;
        currentPage_ = page;
        if (json_) jsonPageStart();
        if (plainText && def_.pageNumbers && Settings.pageNumberTop) {
            blanks(def_.leftMargin);
            // Sets the page number near the right edge: with a line length of 80, "Page 3" follows
            // 71 blanks after the left margin. A line length under 9 gives no blanks.
            blanks(std::max(def_.lineLength - 9, 0));
            printf("Page %d\n", page);
            ++pageLines_;
        }
        titleBlock();
        // A listing with no rows to show ends after its title block. The lines used are added to
        // the print position here because the update after the loop is skipped for titleOnly, as
        // is the form feed at the end.
        if (def_.exclude >= 0 || recordsPerPage_ == 0) {
            runner_.printPosition += pageLines_;
            titleOnly = true;
            if (json_) jsonPageEnd(true);
            break;
        }
        int rowsThisPage = rowsPerPage;
        // The last page takes only the rows it needs, rounded up: 5 records left in 2 columns give
        // 3 rows. JSON keeps the full number and lets count_ end the rows.
        if (page == lastPage) {
            int left = count_ - firstIndex;
            rowsThisPage = json_ ? rowsPerPage : (std::min(left, recordsPerPage_) + columns_ - 1) / columns_;
        }
        // Decides whether an HTML table is opened at all, so a page without rows gets neither an
        // empty table nor a heading row outside one.
        const bool pageHasRows = rowsThisPage > 0 && firstIndex < count_;
        if (html_ && pageHasRows) {
            raw("<div class=\"main\">\n<table>\n");
            tableOpen_ = true;
        }
        // CSV and JSON output carries headings even when column headers are switched off. Plain
        // text and HTML follow the setting.
        if (csv_ || json_ || (def_.columnHeaders && !xml_)) {
            if (!html_ || pageHasRows) {
                if (html_) raw("<tr style=\"text-align: left\">\n");
                writeHeadings();
                if (html_) raw("</tr>");
                // Has to follow writeHeadings, which may clear the trailing text of an empty time
                // column; the underline must see that change to line up.
                if (plainText && !json_) writeUnderline();
            }
        }
        // The summary goes through all the records at once, whatever the page size, so it ends the
        // call. The table is closed first because the summary consists of plain lines, and the
        // race tag is closed here because the return passes by the one after the loop.
        if (byGroups) {
            if (html_ && tableOpen_) {
                raw("</table>\n</div>");
                tableOpen_ = false;
            }
            writeGroupSummary();
            if (xml_) raw("</race>\n");
            return;
        }
        writeRows(firstIndex, rowsThisPage);
        lastRowWrote = rowWrote_;
        if (html_ && tableOpen_) {
            raw("</table>\n</div>");
            tableOpen_ = false;
        }
        writeEndOfPage(page, page >= lastPage);
        if (json_) jsonPageEnd(false);
        firstIndex += recordsPerPage_;
        if (page < lastPage) {
            // Pushes the paper to the top of the next page with line ends: 60 lines used of 66
            // give 6 more. It is left out when the page's rows ended no lines, and for HTML and
            // XML, which have no fixed page length.
            if (lastRowWrote && pageLines_ < pageLength_ && !html_ && !xml_)
                put(std::string(static_cast<size_t>(pageLength_ - pageLines_), '\n'));
            if (def_.stop) simpleBeep();
        }
    }
    if (!titleOnly) runner_.printPosition = pageLength_ > 0 ? (runner_.printPosition + pageLines_) % pageLength_ : 0;
    // The position must go back to 0 together with the form feed, or the next conditional form
    // feed would be judged from the old line.
    if (def_.formFeedAtEnd && !titleOnly) {
        runner_.printPosition = 0;
        put(html_ || json_ || xml_ ? "\n" : "\f\n");
    }
    if (html_) raw("</body>\n</html>\n");
    if (xml_) raw("</race>\n");
}

// Headings, underline and cells go through the columns in the same order, so a part added here
// needs its counterpart in writeUnderline and in the cell writers. The JSON headings and types are
// gathered in the same pass, but only for the first set of columns, since repeated sets describe
// the same values.
void RecordFormatter::writeHeadings() {
    // One table row per record in HTML: one set of heading cells.
    const int headingColumns = html_ ? 1 : columns_;
    // Each page is a document of its own, so the lists start empty again; otherwise page 2 would
    // repeat the headings of page 1.
    if (json_) {
        headings_ = Json::Value(Json::arrayValue);
        types_ = Json::Value(Json::arrayValue);
        placeholders_ = Json::Value(Json::arrayValue);
        splits_ = Json::Value(Json::arrayValue);
    }
    for (int c = 0; c < headingColumns; ++c) {
        if (c == 0) blanks(def_.leftMargin);
        if (!noPlaces_) {
            if (!def_.noPlaceNumbers) {
                const std::string& first = def_.fields.front()->header;
                // The first field's header stands over the place numbers, with the language's own
                // word when it is empty. This is why the first field is left out of the column
                // headings further down.
                const std::string heading = first.empty() ? words_.place : first;
                writeHeadingText(heading, 6);
                if (json_ && c == 0) jsonHeading(heading, "uint", heading);
            }
            if (overallPlaces_) {
                if (html_) th(def_.overallTotal ? "O'All/Total" : "O'All");
                else put(def_.overallTotal ? "O'All/Total " : "O'All ");
                if (json_ && c == 0) jsonHeading("Overall", "uint", "Overall");
            }
            for (auto& team : def_.teamSpecs) {
                if (html_) th("TmPl");
                else put("TmPl ");
                if (json_ && c == 0) jsonHeading("Team Place", "uint", "");
                if (team->teamTotal) {
                    if (html_) th("TmSc");
                    else put("TmSc ");
                    if (json_ && c == 0) jsonHeading("Team Score", "uint", "");
                }
                if (!team->teamPositions.empty() && def_.teamPosition && !html_) put("TmPo ");
            }
        }
        // The divisions form one flat list shared by the columns in order. With division counts 2,
        // 0 and 1, the first column takes entries 0 and 1 and the third takes entry 2. The
        // underline walks the list in the same way.
        size_t cursor = 0;
        for (size_t i = 0; i < def_.fields.size(); ++i) {
            ListingField& column = *def_.fields[i];
            const bool first = i == 0;
            const bool timeColumn = !column.values.empty();
            const bool jsonHere = json_ && c == 0;
            for (int d = 0; d < column.divisionCount && cursor < def_.divisions.size(); ++d) {
                DivisionSpec& division = *def_.divisions[cursor++];
                std::string name = headingCase(division.name ? division.name : "");
                if (jsonHere) {
                    jsonHeading(name + " place", "uint", name);
                    if (division.showTotal) jsonHeading(name + " total", "uint", "Div Total");
                }
                if (csv_) {
                    writeCsvValue(name + " total");
                    put(",");
                } else if (html_) {
                    th(division.showTotal ? name + "/Tot" : name);
                } else {
                    putPadded(name, division.placeWidth);
                    if (division.showTotal) {
                        // The extra 1 makes room for the slash, and the underline uses the same
                        // width.
                        putPadded("/Tot", division.totalWidth + 1);
                        put(" ");
                    } else {
                        put(" ");
                    }
                }
            }
            if (column.place) {
                writeHeadingText(words_.rank, 5);
                // With a placeholder map the JSON heading is the fixed word "rank", so it does not
                // change with the language setting.
                if (jsonHere) jsonHeading(placeholderMap_ ? "rank" : words_.rank, "uint", "rank");
            }
            if (!column.lapCounts.empty()) {
                if (!column.numberOfLaps) {
                    writeHeadingText(words_.laps, 5);
                    if (jsonHere) jsonHeading(words_.laps, "uint", "");
                }
                if (def_.lapDistance != 0 && !html_)
                    writeHeadingText("Dist", (def_.precision ? def_.precision : 2) + 7);
            }
            int headingWidth = 0;
            if (!first) {
                // Nothing was timed in this column, so it gets no heading. Clearing the trailing
                // text changes the column definition itself, which is why the underline and the
                // rows that follow close up the gap as well.
                if (timeColumn && column.timeWidth == 0) {
                    column.trailingText.clear();
                } else {
                    headingWidth = timeColumn ? column.timeWidth : column.columnWidth;
                    const std::string heading = headingCase(column.header);
                    if (html_) {
                        // A squeezed column leaves its heading cell open so that the next column's
                        // heading joins it in the same cell. A cell still open after the last
                        // column is closed behind the loop.
                        if (!cellOpen_) {
                            if (Settings.htmlCharWidth != 0)
                                raw("<th style=\"text-width: " + std::to_string(Settings.htmlCharWidth * column.width) +
                                    "\">");
                            else raw("<th>");
                        }
                        raw(markupText(heading));
                        cellOpen_ = column.squeeze != 0;
                        if (!cellOpen_) raw("</th>\n");
                    } else {
                        writeHeadingText(heading, headingWidth);
                    }
                    if (jsonHere) {
                        // The tests are in order of precedence: an age-grade percentage is a float
                        // even when the column has times, and the time test comes before the
                        // digits test. A record number is a uint whatever the chain chose.
                        const char* type = column.ageGradePercent ? "float"
                                           : timeColumn           ? "time"
                                           : column.dataField && column.dataField->characterType() == kTypeDigits
                                               ? "uint"
                                               : "string";
                        if (column.recordNumber) type = "uint";
                        jsonHeading(heading, type, heading);
                    }
                }
            }
            if (!column.trailingText.empty() && column.trailingText[0] == '\t') put("\t");
            if (column.width != 0 && !html_) put(" ");
            if (!html_) blanks(static_cast<int>(column.personalRecordName.size()));
            if (!column.tacTable.empty()) {
                if (!html_) put(" ");
                if (jsonHere) jsonHeading("Qualify", "time", "");
            }
            if (column.timeDifference) {
                if (html_) th("Tm Dif");
                else putPadded("Tm Dif ", headingWidth + 1);
                if (jsonHere) jsonHeading("Time Diff", "time", "");
            }
            if (column.totalDifference) {
                if (html_) th("Tot Dif");
                else putPadded("Tot Dif ", headingWidth + 1);
                if (jsonHere) jsonHeading("Total Diff", "time", "");
            }
            if (column.paceDistance != 0) {
                writeHeadingText(words_.pace, 6);
                if (jsonHere) jsonHeading(words_.pace, "time", words_.pace);
            }
            if (column.rateDistance != 0) {
                writeHeadingText(words_.rate, 5);
                if (jsonHere) jsonHeading(words_.rate, "time", words_.rate);
            }
            if (column.points) {
                if (csv_) put("Points,");
                else if (html_) th("Points");
                else
                    put(def_.precision == 1   ? "Points  "
                        : def_.precision == 2 ? "Points   "
                        : def_.precision == 3 ? "Points    "
                                              : "Pts  ");
                if (jsonHere) jsonHeading("Points", "int", "");
            }
            if (column.performanceDistance != 0) {
                if (html_) th("PerF");
                else put(csv_ ? "Performance Factor" : "PerF ");
                if (jsonHere) jsonHeading("PerF", "float", "PerF");
            }
            // Adds two headings per lap: with maxLaps_ of 3 the page gets Splt1, Cum1, Splt2,
            // Cum2, Splt3 and Cum3. The row cells must come in the same number and order.
            if (jsonHere && !column.lapCounts.empty() && !column.finalTime) {
                for (int lap = 1; lap <= maxLaps_; ++lap) {
                    jsonHeading("Splt" + std::to_string(lap), "time", "");
                    jsonHeading("Cum" + std::to_string(lap), "time", "");
                }
            }
            // The single blank written after the heading stands for the first character of the
            // trailing text, so only the rest is added here: a 3-character text gives 1 + 2
            // blanks.
            if (column.width != 0 && column.trailingText.size() >= 2 && !html_)
                blanks(static_cast<int>(column.trailingText.size()) - 1);
        }
        if (cellOpen_) {
            raw("</th>\n");
            cellOpen_ = false;
        }
        if (def_.countColumn) {
            if (html_) th("CT");
            else put("CT ");
        }
        if (c + 1 < columns_ && !html_) put("| ");
    }
    put("   \n");
    ++pageLines_;
}

// Used for plain text only, so it has no branches for the other forms. It repeats the column walk
// of writeHeadings.
void RecordFormatter::writeUnderline() {
    for (int c = 0; c < columns_; ++c) {
        if (c == 0) blanks(def_.leftMargin);
        if (!noPlaces_) {
            if (!def_.noPlaceNumbers) put("===== ");
            // The two adjacent literals join into one text of 12 characters, the length of
            // "O'All/Total ".
            if (overallPlaces_)
                put(def_.overallTotal ? "==========="
                                        " "
                                      : "===== ");
            for (auto& team : def_.teamSpecs) {
                put("==== ");
                if (team->teamTotal) put("==== ");
                if (!team->teamPositions.empty() && def_.teamPosition) put("==== ");
            }
        }
        size_t cursor = 0;
        for (auto& field : def_.fields) {
            ListingField& column = *field;
            for (int d = 0; d < column.divisionCount && cursor < def_.divisions.size(); ++d) {
                DivisionSpec& division = *def_.divisions[cursor++];
                // putPadded fits the mark to the division: a place width of 4 shows four signs,
                // while a width of 8 shows six and two blanks.
                putPadded("======", division.placeWidth);
                if (division.showTotal) putPadded("======", division.totalWidth + 1);
                put(" ");
            }
            if (column.place) put("==== ");
            if (!column.lapCounts.empty()) {
                if (!column.numberOfLaps) put("==== ");
                if (def_.lapDistance != 0) {
                    put(std::string(static_cast<size_t>((def_.precision ? def_.precision : 2) + 3), '='));
                    put(" ");
                }
            }
            const bool timeColumn = !column.values.empty();
            int width = timeColumn ? column.timeWidth : column.columnWidth;
            put(std::string(static_cast<size_t>(std::max(width, 0)), '='));
            if (column.width != 0) {
                // For a squeezed column the line runs on under its trailing text, so it meets the
                // next column without a gap. Otherwise a leading tab is repeated as a tab, and
                // anything else gets one blank.
                if (column.squeeze) put(std::string(column.trailingText.size(), '='));
                else if (!column.trailingText.empty() && column.trailingText[0] == '\t') put("\t");
                else put(" ");
            }
            blanks(static_cast<int>(column.personalRecordName.size()));
            if (!column.tacTable.empty()) put(" ");
            if (column.timeDifference) {
                put(std::string(static_cast<size_t>(std::max(column.timeWidth, 0)), '='));
                put(" ");
            }
            if (column.totalDifference) {
                put(std::string(static_cast<size_t>(std::max(column.timeWidth, 0)), '='));
                put(" ");
            }
            if (column.paceDistance != 0) put("===== ");
            if (column.rateDistance != 0) put("==== ");
            if (column.points)
                put(def_.precision == 1   ? "====== "
                    : def_.precision == 2 ? "======= "
                    : def_.precision == 3 ? "======== "
                                          : "==== ");
            if (column.performanceDistance != 0) put("==== ");
            if (column.width != 0 && !column.squeeze && column.trailingText.size() >= 2)
                blanks(static_cast<int>(column.trailingText.size()) - 1);
        }
        if (def_.countColumn) put("== ");
        if (c + 1 < columns_) put("| ");
    }
    put("\n");
    ++pageLines_;
}

// Ends with a blank line, so callers add 2 to pageLines_. The percentage is of all the records
// handed in, not only those on the listed pages: 25 of 200 gives 12.5.
void RecordFormatter::writeGroupCount(int count) {
    put(words_.numberListed);
    if (def_.byPercent) {
        double percent = records_.empty() ? 0 : 100.0 * count / static_cast<double>(records_.size());
        printf(": %d %4.1f%%\n\n", count, percent);
    } else {
        printf(" %d\n\n", count);
    }
}

// Writes one page's rows, each holding one record per column set. It moves pageLines_ forward and
// leaves in rowWrote_ whether any line was ended, which write() uses to decide on filling up the
// page.
void RecordFormatter::writeRows(int firstIndex, int rowsThisPage) {
    rowWrote_ = false;
    for (int i = firstIndex; i < firstIndex + rowsThisPage && i < count_; ++i) {
        if (!noPlaces_) {
            // Places are index plus 1, so a fromPlace of 11 starts at index 10. Earlier rows are
            // passed over, while the first row beyond toPlace ends the page; a toPlace of 0 sets
            // no limit.
            if (i + 1 < def_.fromPlace) continue;
            if (def_.toPlace && def_.toPlace < i + 1) break;
        }
        bool wrote = false;
        for (int c = 0; c < columns_; ++c) {
            // Records run down the page before they run across. With 5 records in 2 columns and 3
            // rows, the rows hold indexes 0 and 3, then 1 and 4, then 2 alone, because index 5 is
            // past the end.
            int index = c * rowsThisPage + i;
            if (carry_ > 0 && !html_) blanks(carry_);
            carry_ = 0;
            if (index >= count_) continue;
            int record = records_[static_cast<size_t>(index)];
            // Must come before the group test and the cells: the field texts they use are those of
            // the record read last.
            db_.ReadRec(record);
            markerRecord_ = record;
            // Starts at 1, and the count column takes that 1 off again when it prints.
            rowCount_ = 1;
            if (json_) jsonRowStart(record);
            if (def_.byLabel && def_.fields.size() > 1) {
                std::string value = def_.byValue ? def_.byValue : "";
                // A heading is written when the value changes, ignoring case, so the records must
                // arrive with equal values next to each other or a heading will repeat. Because
                // previousGroup_ belongs to the caller, a group that continues from an earlier
                // call gets no second heading.
                if (!equalsNoCase(value, previousGroup_)) {
                    previousGroup_ = value;
                    put("\n");
                    // The count belongs to the group just ended. It is left out before the first
                    // group of the call, when nothing has been counted yet.
                    if (groupCount_ > 0) {
                        if (c == 0) blanks(def_.leftMargin);
                        writeGroupCount(groupCount_);
                        groupCount_ = 0;
                        pageLines_ += 2;
                        if (def_.formFeedAfterBy) {
                            put(json_ ? "\n" : "\f\n");
                            pageLines_ = 0;
                        }
                    }
                    blanks(def_.leftMargin);
                    printf("%s = ", (html_ || xml_) ? markupText(def_.byLabel).c_str() : def_.byLabel);
                    put((html_ || xml_) ? markupText(value) : value);
                    put("\n\n");
                    // Three lines: the line end before the heading, the heading itself and the
                    // blank line after it.
                    pageLines_ += 3;
                }
                ++groupCount_;
            }
            if (html_) raw("\n<tr>\n");
            // From here to the end of the entry, put() writes nothing and only raw mark-up gets
            // through, so the padding and separators of the text form stay out of the XML. The
            // flag must be cleared again for each record, or the group headings and end-of-page
            // lines would vanish.
            if (xml_) {
                raw("\t<entry>\n");
                plainOff_ = true;
            }
            if (c == 0) blanks(def_.leftMargin);
            // The first field's trailing text is printed in front of the row, not after a value.
            const std::string& lead = def_.fields.front()->trailingText;
            if (!lead.empty() && !json_) put(html_ ? markupText(lead) : lead);
            if (!noPlaces_) writeLeadingCells(index, record);
            // Every record walks the flat division list from its start again.
            divisionCursor_ = 0;
            for (size_t k = 0; k < def_.fields.size(); ++k) writeColumnCells(*def_.fields[k], k == 0, index, record);
            // A squeezed last column has no following column to close its cell.
            if (cellOpen_) tdClose();
            for (auto& team : def_.teamSpecs) {
                // The marks are indexed by position in the listing, not by record number, and the
                // list may be shorter than the listing.
                if (static_cast<size_t>(index) < team->teamMarks.size())
                    printf(" %c ", team->teamMarks[static_cast<size_t>(index)]);
            }
            if (index == 0 && columns_ == 1 && !def_.recordText.empty() && !json_) {
                // Compares the record with the first listed result: "2:05:30" is 7530 seconds and
                // "4:10" is 250. A better first result puts the new-record line under row one. A
                // text with fewer than two numbers counts as 0, is not taken as a time, and is
                // printed there as it stands. A record that still holds is left to writeEndOfPage.
                int h = 0, m = 0, s = 0;
                int n = std::sscanf(def_.recordText.c_str(), "%d:%d:%d", &h, &m, &s);
                int recordSeconds = n == 3 ? h * 3600 + m * 60 + s : n == 2 ? h * 60 + m : 0;
                const std::string text = html_ ? markupText(def_.recordText) : def_.recordText;
                if (recordSeconds && firstSeconds_ < recordSeconds) {
                    put("\n");
                    blanks(def_.leftMargin);
                    printf("%s %s", (html_ ? markupText(def_.newRecordCommand) : def_.newRecordCommand).c_str(),
                           text.c_str());
                    ++pageLines_;
                } else if (recordSeconds == 0) {
                    put("\n");
                    blanks(def_.leftMargin);
                    put(text);
                    ++pageLines_;
                }
            }
            if (def_.countColumn) {
                if (html_) tdOpen(true);
                printf("%2u ", static_cast<unsigned>(rowCount_ - 1));
                if (html_) tdClose();
            }
            if (c + 1 < columns_ && !html_) put("| ");
            if (html_) raw("</tr>\n");
            if (xml_) {
                plainOff_ = false;
                raw("\t</entry>\n");
            }
            if (json_) jsonRowEnd();
            carry_ = 0;
            // Counts records, not lines, so two column sets add 2 per row. The record total at the
            // end of the listing uses it.
            ++rowsWritten_;
            if (def_.fields.size() > 1) wrote = true;
        }
        if (wrote) {
            // These forms end their rows in another way or not at all, but the row still counts as
            // a line of the page.
            if (!prt_.apFormat && !json_ && !xml_) put("\n");
            ++pageLines_;
            rowWrote_ = true;
        }
    }
}

// Totals, the last group's count and the number of records come on the last page only; the record
// line comes on page 1; the footer and the senders' markers come on each page. The markers must
// stay last, since they close the page.
void RecordFormatter::writeEndOfPage(int page, bool lastPage) {
    if (lastPage) {
        if (def_.totalColumn && html_) {
            raw("<tr>");
            for (size_t k = 0; k < def_.fields.size(); ++k) {
                ListingField& column = *def_.fields[k];
                if (!column.value && k != 0) continue;
                if (column.totalFlag) {
                    char buffer[64];
                    double sum = column.totalSum;
                    // A whole sum is shown without decimals, any other with two: 150 prints as
                    // "150" and 150.5 as "150.50".
                    bool whole = sum == static_cast<double>(static_cast<long long>(sum));
                    std::snprintf(buffer, sizeof buffer, "%.*f", whole ? 0 : 2, sum);
                    raw(std::string("<td align=\"right\">") + buffer + "</td>");
                } else {
                    raw("<td></td>");
                }
            }
            raw("</tr>\n");
        } else if (def_.totalColumn) {
            blanks(def_.leftMargin + (def_.placeColumn ? 1 : 0));
            for (size_t k = 0; k < def_.fields.size(); ++k) {
                ListingField& column = *def_.fields[k];
                if (k == 0 && !def_.placeColumn) continue;
                if (!column.value && !(k == 0)) continue;
                if (column.totalFlag) {
                    double sum = column.totalSum;
                    char buffer[64];
                    bool whole = sum == static_cast<double>(static_cast<long long>(sum));
                    std::snprintf(buffer, sizeof buffer, "%*.*f", column.columnWidth, whole ? 0 : 2, sum);
                    std::string text = buffer;
                    if (static_cast<int>(text.size()) < column.columnWidth)
                        text.insert(0, static_cast<size_t>(column.columnWidth) - text.size(), ' ');
                    put(text);
                } else {
                    blanks(column.columnWidth + (k == 0 && def_.placeColumn ? 5 : 0));
                }
                if (!csv_) blanks(static_cast<int>(column.trailingText.size()));
            }
            put("\n");
            ++pageLines_;
        }
        // writeRows prints a group's count when the next group begins, so the final group has to
        // be finished here.
        if (def_.byLabel) {
            blanks(def_.leftMargin);
            writeGroupCount(groupCount_);
            pageLines_ += 2;
        }
        if (noPlaces_ && def_.totalLine && !xml_) {
            blanks(def_.leftMargin);
            put("\n");
            put(words_.numberOfRecords);
            printf(": %d \n", rowsWritten_);
            pageLines_ += 2;
        }
    }
    if (page == 1 && !def_.recordText.empty()) {
        int h = 0, m = 0, s = 0;
        int n = std::sscanf(def_.recordText.c_str(), "%d:%d:%d", &h, &m, &s);
        int recordSeconds = n == 3 ? h * 3600 + m * 60 + s : n == 2 ? h * 60 + m : 0;
        blanks(def_.leftMargin);
        if (recordSeconds != 0) {
            // Completes the test made under the first row. With a record of 250 seconds, a first
            // result of 255 prints the standing record here, as does an empty listing. A first
            // result of 248 prints the new-record line here only with several columns, because a
            // single-column listing already has it under row one.
            if (firstSeconds_ >= recordSeconds || records_.empty())
                printf("%s %s\n", def_.recordCommand.c_str(), def_.recordText.c_str());
            else if (columns_ != 1) printf("%s %s\n", def_.newRecordCommand.c_str(), def_.recordText.c_str());
        }
        ++pageLines_;
    }
    std::string dateStamp;
    if (def_.dateStamp) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        int y = local.tm_year + 1900, mo = local.tm_mon + 1, d = local.tm_mday;
        char text[64] = "";
        // The formats come in pairs that print alike: month first, day first, or year first. An
        // unlisted format leaves the text empty, so the stamp then holds at most the clock time.
        switch (def_.dateFormat) {
        case 1:
        case 5: std::snprintf(text, sizeof text, "  %2d/%02d/%4d", mo, d, y); break;
        case 2:
        case 6: std::snprintf(text, sizeof text, "  %2d/%02d/%4d", d, mo, y); break;
        case 3:
        case 7: std::snprintf(text, sizeof text, "  %4d/%02d/%2d", y, mo, d); break;
        case 4: std::snprintf(text, sizeof text, "  %4d-%02d-%2d", y, mo, d); break;
        default: break;
        }
        dateStamp = text;
        if (def_.clockHours == 12) {
            // Hours after 12 are brought down by 12, so 13:05 shows as 1:05PM, while noon stays 12
            // and is marked PM.
            int hour = local.tm_hour > 12 ? local.tm_hour - 12 : local.tm_hour;
            std::snprintf(text, sizeof text, " %2d:%02d", hour, local.tm_min);
            dateStamp += text;
            dateStamp += local.tm_hour >= 12 ? "PM\n" : "AM\n";
        } else if (def_.clockHours == 24) {
            std::snprintf(text, sizeof text, " %2d:%02d\n", local.tm_hour, local.tm_min);
            dateStamp += text;
        }
    }
    footerBlock(dateStamp);
    // The senders' markers end every page, so a page whose record has no address is not
    // sent as part of the next record's message.
    if (prt_.emailField && count_ >= 1) {
        // The address comes from the record now in the engine, and the marker pairs it with
        // markerRecord_, so no other record may be read between the page's last row and this
        // point. Trailing blanks are cut, and an empty address still gets its marker.
        std::string address = prt_.emailField->text ? prt_.emailField->text : "";
        while (!address.empty() && address.back() == ' ') address.pop_back();
        put("\n" + senderMarkerLine(SenderMarkerKind::Email, address, markerRecord_) + "\n");
    }
    // The list of fields ends at the first 0, so a 0 in the first slot means that no text messages
    // are wanted.
    if (prt_.smsFields[0] != 0 && count_ >= 1) {
        std::string markers;
        for (int field : prt_.smsFields) {
            if (field == 0) break;
            FieldDef* f = db_.getField(field);
            std::string number = f && f->text ? f->text : "";
            while (!number.empty() && number.back() == ' ') number.pop_back();
            if (!number.empty()) markers += senderMarkerLine(SenderMarkerKind::Sms, "1" + number, markerRecord_) + "\n";
        }
        // When none of the fields holds a number, one marker without a number is written so that
        // the page is still closed off.
        if (markers.empty()) markers = senderMarkerLine(SenderMarkerKind::Sms, "", markerRecord_) + "\n";
        put("\n" + markers);
    }
}

// Writes one line per run of records whose first sort key is equal, so the records must already be
// sorted by that key. Each record adds 1 to the tally, or its amount when a total text is set.
// Without a sort key, the whole listing is a single group.
void RecordFormatter::writeGroupSummary() {
    const SortKey* sortKey = def_.sortKeys.empty() ? nullptr : def_.sortKeys.front().get();
    KeyCopies copies;
    // The comparison needs the keys of two records side by side. The copies object is declared
    // first and lives to the end of the function because key is obtained from it.
    const SearchArea* key = sortKey ? copies.of(sortKey->area) : nullptr;
    FieldDef* byLabel = db_.findField(def_.byLabel);
    // The group's value is taken from the field that follows the label field in the field list. If
    // either is not found, the value is printed empty.
    FieldDef* byField = byLabel ? byLabel->next : nullptr;
    const char* totalText = def_.fields.front()->totalValue;
    double tally = 0;
    auto writeGroup = [&](int record, bool last) {
        blanks(def_.leftMargin);
        // Reads the group's own record again, because by now the loop may have moved on and the
        // value must be that of the group being closed.
        db_.ReadRec(record);
        std::string value = byField && byField->text ? byField->text : "";
        if (def_.byPercent) {
            // With plain counting, a group of 5 among 20 records shows 25.0%. The test on count_
            // avoids a division by zero.
            printf("%s = %s %8g %5.1f%%\n", def_.byLabel, value.c_str(), tally, count_ ? tally / count_ * 100 : 0.0);
            if (last) put("\n");
        } else {
            printf("%s = %s %8g\n", def_.byLabel, value.c_str(), tally);
        }
    };
    for (int i = 0; i < count_; ++i) {
        int record = records_[static_cast<size_t>(i)];
        if (i > 0 && key) {
            int previous = records_[static_cast<size_t>(i - 1)];
            // Only the first searchLength bytes decide, so records that differ beyond that length
            // fall into the same group.
            const bool same =
                std::memcmp(key->key(previous), key->key(record), static_cast<size_t>(key->searchLength)) == 0;
            if (!same) {
                writeGroup(previous, false);
                tally = 0;
            }
        }
        if (totalText) {
            // The total text is a pointer fetched once before the loop, so the record must be read
            // before each use. This also brings back the right record after writeGroup has read
            // the previous one.
            db_.ReadRec(record);
            tally += totalNumber(totalText);
        } else {
            tally += 1;
        }
    }
    // No key change follows the last record, so its group is written here. An empty listing writes
    // neither a group nor a record count.
    if (count_) {
        writeGroup(records_[static_cast<size_t>(count_ - 1)], true);
        if (def_.totalLine) {
            blanks(def_.leftMargin);
            put(words_.numberOfRecords);
            printf(": %u\n", static_cast<unsigned>(count_));
        }
    }
}
