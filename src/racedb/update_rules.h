#pragma once
// The race's update rules, kept in its keyword file <race>.INI ("entries.ini" in the traces):
// blocks of keyword lines ([CONTROL]) and data rows ([DATA]) that set entry settings and
// fill fields of a record from other fields when it is saved, for example a division from
// the sex and age.
//
// A block's steps name fields by their entry numbers, so the same rules apply to any record
// engine over the race's form (the main database, a client connection's, a work engine):
// apply works on the entry values of the engine it is given, for the record being saved.
//
// The list of blocks (UpdateRules) is replaced as a whole when the rules are loaded again;
// readers hold a snapshot, so a reload never frees a block that is being applied.

#include "core/dates.h"
#include "core/line_list.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Dictionary;
class RecordEngine;
struct FieldDef;

// A parse error: the message and the offending value (each at most 49 characters).
class UpdateRuleException {
public:
    UpdateRuleException(std::string_view message, std::string_view value);
    const std::string& message() const { return message_; }
    const std::string& value() const { return value_; }
    // The file the rules came from, filled in by the code that catches the error.
    std::string fileName;

    // "%s '%s'\n in file: %s" with the message, the value and fileName.
    void show() const;
    // "%s %s\n in file: %s" with the message, the value and the race's keyword file.
    void showIni() const;

private:
    std::string message_;
    std::string value_;
};

// Compare operators of a step.
enum RuleOperator {
    kOpNone = 0,
    kOpLess = 1,
    kOpLessEqual = 2,
    kOpEqual = 3,
    kOpGreaterEqual = 4,
    kOpGreater = 5,
    kOpNotEqual = 6,
    kOpStartsWith = 7,
    kOpContains = 8,
};

// One step of a block: a test of a field, an assignment to a field, or both.
struct UpdateRuleCondition {
    int comparedField = 0;          // entry number of the field tested; 0 none
    int targetField = 0;            // entry number of the field assigned; 0 none
    std::vector<int> sourceFields;  // fields joined into the target, in order
    int compareColumn = 0;          // data-row column of the compare value; 0: the constant
    bool hasCompareConstant = false;
    std::string compareConstant;  // fitted to the compared field
    int messageColumn = 0;        // data-row column of the assigned value; 0: the constant
    bool hasMessageConstant = false;
    std::string messageConstant;  // fitted to the target field
    int op = kOpNone;
    bool orConnector = false;  // this step's result joins the next step's test with OR
    int blanks = 1;            // blanks after each joined source value
};

// Columns of a block's data rows: column k (1 to kRuleColumns) holds values of one field.
inline constexpr int kRuleColumns = 37;
using RuleColumnMap = std::array<const FieldDef*, kRuleColumns + 1>;

// The values of one data line, each fitted to the field of its column.
class UpdateRuleRow {
public:
    UpdateRuleRow() = default;
    UpdateRuleRow(std::string_view line, const RuleColumnMap& columns);
    // The value of column n; empty for n below 1 or beyond the row's values.
    const std::string& value(int n) const;
    int size() const { return static_cast<int>(values_.size()); }

    static constexpr int kMaxValues = 20;

private:
    std::vector<std::string> values_;
};

// The record that rules are applied to: the entry values of an engine, and the number of the
// record being saved (-1 while it has none), which stamps a modified record.
class RuleRecord {
public:
    RuleRecord(RecordEngine& database, int record);
    RecordEngine& database() { return database_; }
    int record() const { return record_; }
    // The data field with that entry number in the engine's form, or null.
    FieldDef* field(int entryNumber) const;

private:
    RecordEngine& database_;
    int record_;
    std::vector<FieldDef*> byNumber_;
};

// What one parse of a rules file works with: the race's main database (whose form names the
// fields and whose entries take the colour keywords) and the custom variables being built.
struct RuleParse {
    RecordEngine& database;
    Dictionary& variables;
};

class UpdateRuleBlock {
public:
    // Parses one block from `first`; throws UpdateRuleException on an invalid line. nextLine() then
    // gives the first line of the next block, or null at the end of the lines.
    UpdateRuleBlock(const LineList* first, RuleParse& parse);

    const LineList* nextLine() const { return next_; }
    // Applies the block to the record's entry values; true when the block has at least one row.
    bool apply(RuleRecord& record) const;

    // The column named by a text "%n" or "%a".."%z" (10..35); 0 for any other text.
    static int columnNumber(std::string_view text);

    const std::vector<UpdateRuleCondition>& steps() const { return steps_; }
    const std::vector<UpdateRuleRow>& rows() const { return rows_; }

private:
    // A [CONTROL] line: the rule of its keyword (the table in update_rules.cpp), or a custom
    // variable; throws UpdateRuleException for anything else.
    void keywordLine(std::string_view line, RuleParse& parse);
    friend struct RuleKeywordLine;
    void mapColumns(const FieldDef* form);
    UpdateRuleCondition& currentStep();
    void closeStep();

    const LineList* next_ = nullptr;
    std::vector<UpdateRuleCondition> steps_;
    std::vector<UpdateRuleRow> rows_;
    RuleColumnMap columns_{};
    // While parsing: the open step, and the last closed one (an index into steps_).
    std::unique_ptr<UpdateRuleCondition> current_;
    int last_ = -1;
    int dateFormatAtStart_ = 0;
};

using EEBlockList = std::vector<std::shared_ptr<const UpdateRuleBlock>>;

// Parses blocks from the first line on until the lines end or a block is invalid; the
// blocks read before an error are kept and the error is returned.
std::unique_ptr<UpdateRuleException> parseRuleBlocks(const LineList* first, RuleParse& parse, EEBlockList& blocks);

// What applying the rules reads besides the blocks: the values that the rules (and the
// form's MM, DD, YY and AGE fields) gave at their load. The UI thread loads the rules and
// writes them to Settings; a thread that applies the rules reads them from here.
struct RuleValues {
    int dateFormat = 1;
    std::string raceDate;
    PackedDate racePackedDate = 0;
    int raceYear = 0;
    int dateOfBirthField = 0;
    int ageField = 0;
    int usatAgeField = 0;
    int yearField = 0;
    int monthField = 0;
    int dayField = 0;
};

// The rules in force and their values, both from one load.
struct RulesInForce {
    std::shared_ptr<const EEBlockList> blocks;
    std::shared_ptr<const RuleValues> values;
};

// The rules in force (UpdateRules): a snapshot that stays valid while it is held. Never null.
std::shared_ptr<const EEBlockList> eeList();
RulesInForce rulesInForce();
// Replaces the rules in force as a whole, with the rule values Settings holds now (UI thread).
void setEEList(std::shared_ptr<const EEBlockList> blocks);
// Puts the rule values Settings holds now in force beside the blocks in force (UI thread).
void publishRuleValues();
// Empties the rules in force.
void flush_eelist();

// Entry settings of the rules that have no place in the program settings.
struct EntryRuleSettings {
    // Last-write time of the rules file when the rules were loaded; 0 when they were not.
    uint64_t rulesFileTime = 0;
    // The results editor's mode from EDIT RESULTS (0 to 4); -1 when the rules give none.
    int editResultsMode = -1;
    // The values of RUNSIGNUP INCLUDE, in order.
    std::vector<std::string> runSignUpInclusions;
    // The unregistered runner number of UNREGISTERED NUMBER, which a workstation uses in place
    // of its setting (empty: the race has none); unset when the rules give none.
    std::optional<std::string> unregisteredNumber;
};
EntryRuleSettings& entryRuleSettings();

// The colour number of a colour name of the rules (7 when none matches).
int ruleColourNumber(std::string_view name);
