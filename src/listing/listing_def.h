#pragma once
// The listing definition: everything the statements of one listing file say. The header
// interpreter builds it, the statements fill it, the listing run and the output formatter read
// it, and it is released after the run. Lists keep statement order.

#include "core/line_list.h"
#include "core/ftp_command.h"
#include "racedb/merge_sort.h"

#include <memory>
#include <string>
#include <vector>

struct FieldDef;
struct SearchArea;
class EventResults;

inline constexpr int kNoValue = 2147483647;

// One output column.
struct ListingField {
    int width = 0;
    int splitTimeWidth = 0;
    std::string header;
    bool ownsHeader = false;
    // The field's value in the database's read buffer; null for computed columns.
    const char* value = nullptr;
    std::string paceHeader, rateHeader;
    int rightJustify = 0;
    int lineFeeds = 0;
    int computedKind = 0;  // 1 TOTAL EVENTS, 2 TOTAL THESE EVENTS, 3 COMBINE EVENTS
    int recordNumber = 0;
    EventResults* event = nullptr;
    EventResults* operandEvent = nullptr;
    FieldDef* dataField = nullptr;
    int constantTime = 0;
    int subtractTime = 0;
    int addTime = 0;
    // Work arrays of the run, indexed by record number (empty when the column has none).
    std::vector<int> values, operandValues, lapCounts, places;
    int winningValue = kNoValue;
    int numberOfLaps = 0, minLaps = 0, maxLaps = 0;
    int divisionFieldNumber = 0;
    double paceDistance = 0, rateDistance = 0;
    int points = 0;
    int squeeze = 0;
    int textCase = 0;
    double performanceDistance = 0;
    const char* personalRecordValue = nullptr;
    std::string personalRecordName;
    int barCode = 0;
    int sortDirection = 0;
    int timeWidth = 0;
    int timeFormat = 0;
    int splitTimeFormat = 0;
    std::string trailingText = " ";
    bool totalFlag = false;
    const char* totalValue = nullptr;
    double totalSum = 0;  // running total of a TOTAL column
    double multiplyBy = 0, divideBy = 0;
    int columnWidth = 0;
    std::vector<int> tacTable;            // 200 entries when given
    std::vector<double> ageGradeFactors;  // 200 entries when given
    double ageGradeScale = 0;
    double columnLapDistance = 0;
    SearchArea* sexArea = nullptr;
    SearchArea* ageArea = nullptr;
    int openStandardMale = 0, openStandardFemale = 0;
    int ageGradePercent = 0;
    int countFlag = 0;
    int divisionCount = 0;
    int colour = 7;
    int placeColour = 0, divisionPlaceColour = 0, lapsColour = 0, lapsLeftColour = 0, lapsCompletedColour = 0,
        distanceCompletedColour = 0;
    int placeWidth = 0, divisionPlaceWidth = 0, lapsLeftWidth = 0, lapsCompletedWidth = 0, distanceCompletedWidth = 0;
    FieldDef* eventDatabaseField = nullptr;
    FieldDef* pointsDatabaseField = nullptr;
    FieldDef* placeDatabaseField = nullptr;
    FieldDef* paceDatabaseField = nullptr;
    FieldDef* rateDatabaseField = nullptr;
    FieldDef* teamPlaceDatabaseField = nullptr;
    FieldDef* teamTotalDatabaseField = nullptr;
    FieldDef* teamPositionDatabaseField = nullptr;
    FieldDef* ageGradedDatabaseField = nullptr;
    FieldDef* ageGradePercentDatabaseField = nullptr;
    FieldDef* lapsCompletedDatabaseField = nullptr;
    FieldDef* packTimeDatabaseField = nullptr;
    FieldDef* distanceCompletedDatabaseField = nullptr;
    FieldDef* timeDifferenceDatabaseField = nullptr;
    FieldDef* totalDifferenceDatabaseField = nullptr;
    FieldDef* lapDistanceField = nullptr;
    FieldDef* lapsLeftField = nullptr;
    FieldDef* performanceDatabaseField = nullptr;
    bool place = false, absolute = false, plus = false, negate = false, sum = false, multiply = false, divide = false,
         difference = false, startEvent = false, netTime = false, finalTime = false, timeDifference = false,
         totalDifference = false, distanceCompleted = false, lapsCompleted = false, penalty = false, packTime = false,
         divisionTotal = false;
    std::string logo;
};

struct SelectCondition {
    int orNext = 0;
    SearchArea* area = nullptr;
    SearchArea* compareArea = nullptr;
    int recordNumber = 0;
    int time = 0;
    int place = 0;
    int op = 0;
    std::string value;
    EventResults* event = nullptr;
    EventResults* otherEvent = nullptr;
};

struct TeamScoreSpec {
    SearchArea* area = nullptr;
    std::vector<int> teamPlaces, teamScores, teamPositions;
    std::vector<char> teamMarks;
    int scoreCount = 5;
    int displace = 7;
    int advanceTeams = 0, advanceIndividuals = 0, advanceAny = 0, advanceMaximum = 0;
    std::string advanceExportFile;
    bool advanceExportAppend = false;
    bool teamTotal = false;
};

struct DivisionSpec {
    SearchArea* area = nullptr;
    std::vector<int> places, totals, leaders;
    int placeWidth = 3;
    std::string placeFormat = "%3d";
    int showTotal = 0;
    int winningTime = 0;
    int totalWidth = 4;
    std::string totalFormat = "/%-4d ";
    const char* name = nullptr;
    FieldDef* placeDatabaseField = nullptr;
    FieldDef* totalDatabaseField = nullptr;
    FieldDef* winningTimeDatabaseField = nullptr;
};

struct CategoryRange {
    int maximum = 0;
    int minimum = 0;
    std::string name;
};

struct ListingDef {
    ListingDef();

    std::vector<std::string> headerLines, footerLines;
    // Sort keys in statement order (each links to the next through `next`).
    std::vector<std::unique_ptr<SortKey>> sortKeys;
    // The first column is always the blank default column.
    std::vector<std::unique_ptr<ListingField>> fields;
    std::vector<std::unique_ptr<SelectCondition>> selections;
    std::vector<std::unique_ptr<TeamScoreSpec>> teamSpecs;
    std::vector<std::unique_ptr<DivisionSpec>> divisions;
    SearchArea* teamScoreFieldArea = nullptr;
    SearchArea* teamFieldArea = nullptr;
    FieldDef* teamField = nullptr;
    SearchArea* categoryFieldArea = nullptr;
    FieldDef* categoryField = nullptr;
    std::vector<CategoryRange> categories;
    FieldDef* cloneForm = nullptr;  // owned
    std::vector<SearchArea*> uniqueFields;
    FieldDef* numberField = nullptr;
    FieldDef* ageField = nullptr;
    FieldDef* selectedField = nullptr;
    SearchArea* selectedFieldArea = nullptr;
    FieldDef* selectedValueField = nullptr;
    FieldDef* yearField = nullptr;
    FieldDef* monthField = nullptr;
    FieldDef* dayField = nullptr;
    FieldDef* birthDateField = nullptr;
    FieldDef* missingNumbersField = nullptr;
    FieldDef* numbersUsedField = nullptr;
    FieldDef* dqField = nullptr;
    FieldDef* totalDatabaseField = nullptr;
    EventResults* lapsToRoundsEvent = nullptr;
    EventResults* teamLapsToRoundsEvent = nullptr;
    std::string destination;
    std::string lookUpFile;
    std::string printerCodes;
    std::string recordText;
    const char* byLabel = nullptr;
    const char* byValue = nullptr;
    std::string recordCommand = "Record";
    std::string newRecordCommand = "New record.  Old record";
    std::string selectedMark;
    std::string openGuidelineMsg = "# Under USATF OPEN guideline    ";
    std::string ageGuidelineMsg = "* Under USATF Age-Group guideline";
    std::string importFile;
    std::string systemCommand;
    std::string resultsCategory;
    std::string runSignUpEvent;
    std::string teamScoreExportFile;
    std::string announceEvent;
    std::string xactSubevent;
    std::string iniFile;
    std::string activeWorksRoute;
    int resultsRaceId = 0;
    std::string pellmarkAwards, pellmarkResult;
    bool setAsChipTime = false;
    int byPercent = 0;
    int blockLineCount = 0;
    std::vector<double> pointsTable;  // element 0 holds the count
    double pointsFactor = 1.0;
    int destinationAppend = 0;
    int divisionBeforeSelect = 0;
    int conditionalFormFeed = 0;
    int firstPage = 1;
    int lastPage = 1;
    int pageLength = 66;
    int recordsPerPage = 50;
    int fromPlace = 0;
    int toPlace = 0;
    int columns = 1;
    int lineLength = 79;
    int exclude = -1;
    int cancelExclude = 0;
    int teamScoreCount = 5;
    int teamDisplace = 7;
    int teamTieBreaker = 0;
    int startingNumber = 0;
    int endingNumber = 0;
    int raceDate = 0;  // RACE DATE as a packed date (core/dates.h)
    int printerType = 0;
    int dateFormat = 1;
    int xactTimeType = 0;
    int clockHours = 12;
    int timeIncrement = 0;
    int timesPerWave = 1;
    int sumCount = 0;
    int sumIncludingZeros = 0;
    int multiplyCount = 0;
    int divideCount = 0;
    int bestCount = 0;
    int minimumDifference = 0;
    bool smallest = false;
    bool average = false;
    int selectedLength = 0;
    int countColumn = 0;
    int assignTime = 0;
    int overallTotal = 0;
    int announceFlags = 0;
    int scrollSize = 100;
    int scrollDelay = 5;
    double scrollSpeed = 1.0;
    std::string liveResultsLogo;
    std::string liveResultsMessage = "Live results produced by Quoravel";
    int exportMode = 0;
    bool pageNumbers = true;
    bool formFeedAtEnd = false, formFeedAfterBy = false, didNotFinish = false, labels = false, labelsByColumn = false,
         labelsNoSqueeze = false, stop = false;
    bool columnHeaders = true;
    bool dateStamp = false;
    bool totalLine = true;
    bool totalColumn = false;
    bool proportionalFont = false;
    bool browse = false;
    int teamScoreType = 0;
    bool noPlaceNumbers = false, mergeEvents = false, autoRun = false;
    int tally = 0;
    bool initializeTimes = false, printFileName = false, overallPlace = false, eventToDatabase = false,
         databaseToEvent = false, lookUp = false, lookUpReplace = false, duplicateFinishers = false, roundFirst = false,
         placeColumn = false, activeUpload = false, labelPrinter = false, updateAllEntries = false,
         averageLapTime = false, fastestLapTime = false, lastLapTime = false, announceUseLast = false,
         fullScreen = false;
    bool xmlProcessing = true;
    bool conditionalHeaders = false, continueOption = false, logoutRunSignUp = false, liveResultsWindow = false,
         liveResultsBoard = false, showNegativeTimes = false, syncToRaceIni = false, noSplits = false,
         fastestLap = false;
    int removeDuplicates = 0;
    char delimiter = ',';
    bool importReplace = false;
    int simulateNumber = 0;
    bool simulateAppend = false;
    int announceUpdateSeconds = 0;
    int headerCase = 3;
    int backgroundColour = 1;
    int lastLapColour = 0, averageLapColour = 0, fastestLapColour = 0;
    double simulateDistance = 0;
    int simulateTimeOfDay = 0;
    int copies = 1;
    int leftMargin = 0;
    bool teamFormatColumns = false, teamFormatBrief = false, teamScoreAgeGrade = false, teamIncomplete = false,
         teamSlowest = false, teamPosition = false, allowTies = false;
    bool linesPerInchSet = false, fontSizeSet = false, suppressPopUp = false;
    double firstLapDistance = 0, lapDistance = 0;
    int lapsLeft = 0;
    int precision = 0;
    std::vector<FtpCommand> ftpSteps;
    bool ftpStarted = false;
    int ftpLoop = 0;
    int sortDescending = 0;
    bool ftpClose = false;

    ~ListingDef();
    ListingDef(const ListingDef&) = delete;
    ListingDef& operator=(const ListingDef&) = delete;
};
