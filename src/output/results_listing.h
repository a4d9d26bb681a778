#pragma once
// What a results printout draws: a listing's definition as the page body reads it (headers,
// footers, output fields, division and team columns, page and group keywords, points and
// standards), the records in listing order and the database to read them from. The program
// builds it from a listing run; the printout and the preview keep their own copy, so the run
// may end while the preview lives. Value pointers point into the database's read buffer.

#include <ctime>
#include <string>
#include <vector>

class RecordEngine;

struct ResultsDivision {
    std::string heading;
    int width = 3;
    std::string placeFormat = "%3d";
    std::vector<int> places;  // per record number; 0 none
    bool showTotal = false;
    std::vector<int> totals;  // per record number
    int totalWidth = 4;
    std::string totalFormat = "/%-4d ";
};

// A team-place column: per list position a place and, when given, a one-character code.
struct ResultsTeamColumn {
    std::vector<int> places;
    std::vector<char> codes;
};

struct ResultsField {
    std::string heading;
    const char* value = nullptr;  // the field's text in the read buffer; null for computed columns
    int databaseLength = 0;       // 0 when the column is no database field
    int width = 0;                // FIELD LENGTH
    bool rightAligned = false;
    bool recordNumber = false;
    std::vector<int> times;      // per record number; empty when the column is not timed
    std::vector<int> lapCounts;  // per record number
    std::vector<int> places;     // per record number (PLACE of a timed column)
    bool place = false;
    // The crossings of the column's event for lap lists: finish order and times, 1-based with
    // the count at [0].
    std::vector<int> crossingRecords{0}, crossingTimes{0};
    double paceDistance = 0, rateDistance = 0;
    int points = 0;
    int bestTime = 0;
    bool squeeze = false;
    int textCase = 0;  // 1 upper, 2 lower, 3 proper
    double performanceDistance = 0;
    const char* personalRecordValue = nullptr;
    std::string personalRecordMessage;
    int timeWidth = 0, timeFormat = 0, splitTimeFormat = 0;
    std::string separator = " ";
    bool total = false;
    const char* totalValue = nullptr;  // the text a TOTAL adds up; null: the value
    std::vector<int> standards;        // 200 entries (men by age, then women) or none
    bool ageGradePercent = false;
    bool count = false;
    std::vector<ResultsDivision> divisions;  // the division places drawn before it
    bool absolute = false, minus = false, netTime = false, finalTime = false;
};

// The heading words in the user's language.
struct ResultsWords {
    std::string pace = "Pace", place = "Place", rank = "Rank", rate = "Rate", laps = "Laps";
    std::string recordsTotal = "Number of records", groupCount = "Number listed";
};

struct ResultsListing {
    std::vector<std::string> headerLines, footerLines;
    std::string placeHeading;  // FIELD HEADER before any FIELD; empty: the place word
    std::string leadText;      // line feeds before any FIELD
    std::vector<ResultsField> fields;
    std::vector<ResultsTeamColumn> teamColumns;
    int firstPage = 1, lastPage = 1;  // FROM and TO PAGE NUMBER; lastPage 0: no limit
    int pageLength = 66, recordsPerPage = 50, columns = 1, lineLength = 79, leftMargin = 0;
    bool pageNumbers = true, columnHeadings = true, placeNumbers = true, recordsTotal = true;
    bool totalsLine = false, dateStamp = false, formFeedAfterBy = false, roundFirst = false, byPercent = false;
    int exclude = -1;
    int overallTotal = 0;
    bool countColumn = false;
    int dateFormat = 1;
    int clockHours = 12;
    std::string byLabel;              // empty: no BY
    const char* byValue = nullptr;    // the group field's text in the read buffer
    std::vector<double> pointsTable;  // [0] holds the count
    double pointsFactor = 1.0;
    int pointsPrecision = 0;
    std::string recordText, recordCommand = "Record", newRecordCommand = "New record.  Old record";
    std::string openStandardMessage = "# Under USATF OPEN guideline    ";
    std::string ageStandardMessage = "* Under USATF Age-Group guideline";
    const char* sexValue = nullptr;  // the listing's sex and age fields in the read buffer
    const char* ageValue = nullptr;
    ResultsWords words;

    RecordEngine* database = nullptr;
    std::vector<int> records;        // record numbers in listing order
    bool databaseListing = false;    // database records rather than an event's finishers
    std::vector<int> overallPlaces;  // per record number; empty when the listing has none
    std::string groupValue;          // the group before the first record
    std::time_t stampTime = 0;       // the date stamp's time; 0: the time of drawing
};
