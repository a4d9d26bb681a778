#pragma once
// The header interpreter's state while it reads one listing file, and the statement rules it
// dispatches to. Each statement family keeps its rules in a table of its own
// (statements_*.cpp); the interpreter maps keyword numbers to them.

#include "listing/listing_runner.h"
#include "listing/listing_def.h"

#include <span>
#include <string>

class RecordEngine;
struct FieldDef;
struct SearchArea;

class HeaderInterpreter {
public:
    HeaderInterpreter(ListingRunner& runner, ListingDef& def, const std::string& listingName, const LineList* lines);

    // Reads every statement; the run status says whether the listing may run.
    void readStatements();
    // The end of interpretation before the run: font check and tab stops.
    void finish();

    ListingRunner& runner;
    ListingDef& def;
    PrtCtl& prt;
    RecordEngine& db;
    std::string listingName;

    // The statement being interpreted.
    const LineList* line = nullptr;
    std::string keyword;
    std::string value;

    // Interpreter state.
    ListingField* current = nullptr;
    SelectCondition* currentSelection = nullptr;
    TeamScoreSpec* currentTeam = nullptr;
    DivisionSpec* currentDivision = nullptr;
    int colour = 7;
    int pendingKind = 0;
    bool penaltyMark = false;
    bool sortOnComputed = true;

    // ---- Helpers for the rules ----
    bool going() const { return runner.runStatus != 0; }
    int number() { return runner.askNumber(value, keyword); }
    std::string text() { return runner.askText("", "", keyword, value); }
    // An error of this statement; the answer sets the run status.
    void error(const std::string& message) { error(message, keyword, value); }
    void error(const std::string& message, const std::string& kw, const std::string& val);
    // An error whose answer does not matter: the listing goes on.
    void errorGoOn(const std::string& message, const std::string& val);
    // An error that stops the listing whatever the answer.
    void errorStop(const std::string& message);
    // A statement a client's run cannot do: a warning, and the listing stops.
    void clientWarning(const std::string& message);
    // A new column appended to the list and made current.
    ListingField& addColumn();
    // "~name" stands for the race folder followed by the name.
    static std::string tildePath(const std::string& text);
    // For a client's run, a path must stay inside the race folder or the common folder and
    // name a file its role may read; false (with a warning, the listing stopped) otherwise.
    // Relative paths of a client's run are taken in the race folder.
    bool confinePath(std::string& path);
    // For a client's run, a file the listing writes must be a listing-output file inside the
    // race folder or the common folder; false (with a warning, the listing stopped) otherwise.
    bool confineOutput(std::string& path);
    // For a client's run, a file name looked up in the common folder must be a plain name.
    bool confineName(const std::string& name);
    // The line after the statement, consumed; null at the end.
    const LineList* takeNextLine();
    FieldDef* findField(const std::string& name, int* number = nullptr);

private:
    void readBlock(bool header);
    void dispatch(int index);
    const LineList* next_ = nullptr;
};

using StatementRule = void (*)(HeaderInterpreter&);
struct StatementEntry {
    const char* keyword;
    StatementRule rule;
};

std::span<const StatementEntry> layoutStatements();
std::span<const StatementEntry> selectionStatements();
std::span<const StatementEntry> placeStatements();
std::span<const StatementEntry> onlineStatements();
std::span<const StatementEntry> ageStatements();

// Splits a listing line: the keyword from columns 1 to 19 (trailing blanks removed, upper
// case) and the value from column 21 (trailing blanks removed). A line of 20 characters or
// fewer is all keyword.
void splitListingLine(const std::string& text, std::string& keyword, std::string& value);
