#pragma once
// The team reports: the page layout (the default), TEAM FORMAT COLUMNS, TEAM FORMAT BRIEF,
// AP FORMAT, the JSON team segments, the list of incomplete teams and the HTML wrapping. The
// scoring kinds hand over their finished teams in finishing order. The relay report has a
// layout of its own (relay_teams.cpp) and shares the text writer below.
//
// team_reports.cpp holds the text writer, the page, brief and AP layouts, the incomplete
// teams and the JSON metadata; team_report_columns.cpp the column layout and its JSON form.

#include "listing/team_selection.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ListingField;

// The team output of a run: every write goes to the listing's output file and keeps count of
// the lines of the current page.
class TeamText {
public:
    explicit TeamText(TeamRun& run);

    // A text of the report; in an HTML report its special characters become entities.
    void put(std::string_view text);
    // Mark-up and bytes written as they are.
    void raw(std::string_view text);
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void blanks(int n);
    // The time in the display format (blanks for no time); the length written.
    int time(int value, int format);
    // The text padded with blanks, or cut, to width characters.
    void padded(std::string_view text, int width);

    // The page header: the PRINTER CONTROL bytes when asked and the destination is a printer
    // port, then the HEADER lines. The line count starts again at 1 + the header lines.
    void pageHeader(bool printerControl);
    void footerLines();
    void htmlOpen();
    void htmlClose();

    // Reads the record into the database's read buffer.
    void readRecord(int record);
    // The TEAM FIELD text of the read record at its full field width.
    std::string teamName() const;
    // The text of a record-field column in the read record, at its field's width, with the
    // column's case rule applied.
    static std::string columnText(const ListingField& column);

    TeamRun& run;
    int lines = 0;
};

// The record-field columns of the listing (after the leading column), in order.
std::vector<const ListingField*> recordFieldColumns(const ListingDef& def);
// Whether the listing's first column (after the leading one) is a record-field column.
bool firstColumnIsField(const ListingDef& def);
// The text with trailing blanks removed.
std::string trimmedRight(std::string text);
// The text with leading blanks removed.
std::string trimmedLeft(const std::string& text);
// A text of a comma-separated line: quoted when it holds a comma or a double quote.
std::string csvText(const std::string& text);

// The JSON metadata of the run's first team report: the first results part is cleared and
// given "metadata" (time, origin, race year). Later calls of the same run leave it.
void writeTeamJsonMetadata(TeamRun& run);
// The {"header": [...]} segment of the listing's HEADER lines, when it has any.
void appendJsonHeaderSegment(TeamRun& run);

enum class TeamLayoutKind { Points, PointsWithTies, PlaceSum, Time, Field, Average };

struct ReportedTeam {
    std::vector<TeamMember> members;
    double score = 0;
    long long timeSum = 0;
    // The rounded time of the S-th member (TEAM SLOWEST), or the score when S is 0.
    int slowest = 0;
    // The rounded time of the S-th member less that of the first.
    int spread = 0;
    int place = 0;
};

struct TeamReport {
    TeamLayoutKind kind = TeamLayoutKind::Points;
    bool ageGrade = false;
    // Averages scored as times (TEAM SCORE AVERAGE with a category): the score is divided by S.
    bool averaged = false;
    bool slowest = false;
    int scorers = 5;
    int counted = 7;
    const ListingField* eventColumn = nullptr;
    int timeFormat = 0;
    std::vector<ReportedTeam> teams;  // finishing order
    std::vector<std::pair<int, int>> incomplete;
    int incompleteTeams = 0;
};

class TeamReportWriter {
public:
    TeamReportWriter(TeamRun& run, const TeamReport& report);

    void pages();
    void brief();
    void apFormat();
    void columns();
    void jsonTeams();
    void incompleteTeams();

    TeamText text;

private:
    // Pages p of teams [first, last) each; RECORDS/PAGE 0 gives one page of every team.
    struct PageRange {
        int firstPage, lastPage, perPage;
    };
    PageRange pageRange() const;
    void pageTeam(const ReportedTeam& team);
    void nameList(const ReportedTeam& team);
    void columnTeam(const ReportedTeam& team, size_t index);
    void columnCell(const ReportedTeam& team, size_t k, bool firstOfRow);
    void nameColumns(bool ties);
    std::string average(const ReportedTeam& team, int format) const;

    const TeamReport& report_;
    const ListingDef& def_;
    int leftMargin_;
    int pendingPad_ = 0;
};
