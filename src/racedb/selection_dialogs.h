#pragma once
// The small choosers that ask the user to pick one item when the program cannot decide:
// GetEvent (one of the race's events), GetField (the database field for an imported
// column), GetHeader (the placeholder of a report column) and GetPXHeader (the same for the
// Pellmark service's own result fields), without their windows. Each keeps its answer for
// the caller after the dialog ends.
//
// `lines` are the list box's lines and `selection` the selected line (-1 none), which the
// window sets before each command.

#include "core/response_table.h"

#include <optional>
#include <string>
#include <vector>

struct FieldDef;

// "Select Event": one line per event of eventList.
class GetEvent : public DialogModel {
public:
    static constexpr int IDC_LIST = 101, IDC_CLEAR_ALL = 103;
    static constexpr const char* kCaption = "Select Event";

    // result receives the choice: OK the selected line's index (the event's position in the
    // list, select events counted; -1 with no line selected), Clear All -1; Cancel leaves it.
    // A non-empty caption replaces "Select Event".
    GetEvent(int& result, bool showClearAll, std::string caption = "");

    std::vector<std::string> lines;
    int selection = -1;
    const bool showClearAll;
    const std::string caption;

    void SetupWindow();
    void CmOk();
    void CmClearAll();

    static const Table& table();
    const Table& responseTable() const override { return table(); }

private:
    int& result_;
};

// Dialog 16: a column text without a match, and the list to match it with.
class ColumnChoice : public DialogModel {
public:
    static constexpr int IDC_IGNORE = 101, IDC_LIST = 102, IDC_PROMPT = 103, IDC_COLUMN = 104, IDC_IGNORE_ALL = 133;
    // The first byte of the choice after Ignore and after Ignore all remaining fields.
    static constexpr char kIgnored = '\xFF';
    static constexpr char kIgnoreAll = '\xFE';
    // A choice holds at most 31 characters.
    static constexpr size_t kChoiceLimit = 31;
    static constexpr const char* kDefaultPrompt =
        "No matching field was found.  Select which field you want to match.  Select Ignore if you do not want to "
        "import this field.";

    explicit ColumnChoice(std::string columnText);

    std::string columnText;  // what static 104 shows
    std::string prompt = kDefaultPrompt;
    std::vector<std::string> lines;
    int selection = -1;
    // The answer; empty after Cancel and after OK with no line selected.
    std::string choice;

protected:
    // The selected line cut to the choice's limit; empty with none selected.
    std::string selectedLine() const;
};

// Matches an imported column with a field of the open race's form.
class GetField : public ColumnChoice {
public:
    GetField(std::string columnText, const FieldDef* form);

    // The command that ended the dialog: 1 OK, 2 Cancel, 101 Ignore, 133 Ignore all.
    int code = 0;

    void SetupWindow();
    void CmOk();
    void CmCancel();
    void CmIgnore();
    void CmIgnoreAll();

    static const Table& table();
    const Table& responseTable() const override { return table(); }

private:
    const FieldDef* form_;
};

// Maps a report column to a placeholder of an external report. The online system number
// 19 (MyLaps) offers the MyLaps placeholders, any other the general ones.
class GetHeader : public ColumnChoice {
public:
    // Ignore ends the dialog with this result.
    static constexpr int kIgnoredResult = 5;
    static constexpr int kMyLapsSystem = 19;

    GetHeader(std::string columnText, int onlineSystem);

    virtual void SetupWindow();
    void CmOk();
    void CmCancel();
    void CmIgnore();
    void CmIgnoreAll();

    static const Table& table();
    const Table& responseTable() const override { return table(); }

    // The placeholder lists, and the one offered for an online system.
    static const std::vector<std::string>& myLapsPlaceholders();
    static const std::vector<std::string>& generalPlaceholders();
    static const std::vector<std::string>& placeholdersFor(int onlineSystem);

protected:
    bool useIds_ = false;
    std::vector<std::string> fieldIds_;

private:
    int onlineSystem_;
};

// The Pellmark variant: the lines are the result fields of "PellmarkMapping.txt" in the race
// folder, and OK answers the chosen field's id. It answers with GetHeader's table.
class GetPXHeader : public GetHeader {
public:
    // mappingPath: the race folder's PellmarkMapping.txt.
    GetPXHeader(std::string columnText, std::string mappingPath);

    void SetupWindow() override;

    // The result fields of a mapping file, labels and ids paired in list order (an element
    // that lacks either is left out); nullopt when the file or its "data" cannot be read.
    struct ResultFields {
        std::vector<std::string> labels;
        std::vector<std::string> ids;
    };
    static std::optional<ResultFields> readResultFields(const std::string& mappingPath);

private:
    std::string mappingPath_;
};
