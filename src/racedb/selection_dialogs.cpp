/*
 * Fills the choosers' line lists and turns the command that closes a dialog into an answer the
 * caller can read afterwards. SetupWindow() has to run first, since it builds the lines and resets
 * the selection; the window then sets the selection, and the response table leads each command to
 * a handler that stores the answer before calling end(). The end code alone does not tell the
 * commands apart: in GetField an ignored column and a cancelled dialog both end with kCancel, and
 * the first byte of choice shows which it was.
 */
#include "racedb/selection_dialogs.h"

#include "core/json_files.h"
#include "racedb/field_def.h"
#include "racedb/results_store.h"

#include <cstdio>

// ---- GetEvent ----

GetEvent::GetEvent(int& result, bool clearAll, std::string text)
    : showClearAll(clearAll), caption(text.empty() ? kCaption : std::move(text)), result_(result) {}

const CommandTarget::Table& GetEvent::table() {
    // Cancel has no handler in this class, so result_ is written only by the two handlers listed
    // here.
    static const Table t{{on(kOk, &GetEvent::CmOk), on(IDC_CLEAR_ALL, &GetEvent::CmClearAll)},
                         &DialogModel::dialogTable()};
    return t;
}

void GetEvent::SetupWindow() {
    lines.clear();
    // Counts the numbered events only. A select event gets a line but no number, so the printed
    // number and the line's index can differ: with events A, select event B and C, the line of C
    // shows 2 and has index 2, while A shows 1 and has index 0.
    int number = 0;
    for (LocalEventResults* e = eventList; e; e = e->next()) {
        char line[64];
        if (e->select) {
            lines.push_back("Select Event -> " + e->name);
            continue;
        }
        std::snprintf(line, sizeof line, "             %2d ", ++number);
        lines.push_back(line + e->name);
    }
    selection = lines.empty() ? -1 : 0;
}

void GetEvent::CmOk() {
    // The index answers for the event because SetupWindow() adds exactly one line per event in
    // list order. A selection outside the lines becomes -1.
    result_ = selection >= 0 && selection < static_cast<int>(lines.size()) ? selection : -1;
    end(kOk);
}

void GetEvent::CmClearAll() {
    // Ends with kOk like a real choice, so the caller has to look for -1 in the result.
    result_ = -1;
    end(kOk);
}

// ---- Dialog 16 ----

ColumnChoice::ColumnChoice(std::string text) : columnText(std::move(text)) {}

std::string ColumnChoice::selectedLine() const {
    // The window sets selection from outside, so it is checked against the lines before it is used
    // as an index.
    if (selection < 0 || selection >= static_cast<int>(lines.size())) return {};
    return lines[static_cast<size_t>(selection)].substr(0, kChoiceLimit);
}

GetField::GetField(std::string text, const FieldDef* form) : ColumnChoice(std::move(text)), form_(form) {}

const CommandTarget::Table& GetField::table() {
    static const Table t{{on(kOk, &GetField::CmOk), on(kCancel, &GetField::CmCancel),
                          on(IDC_IGNORE, &GetField::CmIgnore), on(IDC_IGNORE_ALL, &GetField::CmIgnoreAll)},
                         &DialogModel::dialogTable()};
    return t;
}

void GetField::SetupWindow() {
    lines.clear();
    // Labels and unnamed data fields get no line, so a line's index is not the field's position in
    // the form; the answer is therefore the name itself.
    for (const FieldDef* f = form_; f; f = f->next)
        if (isDataField(f) && f->name) lines.push_back(f->name);
    selection = -1;
}

void GetField::CmOk() {
    choice = selectedLine();
    code = kOk;
    end(kOk);
}

void GetField::CmCancel() {
    choice.clear();
    code = kCancel;
    end(kCancel);
}

void GetField::CmIgnore() {
    // A single marker byte stands in for a field name, and code keeps the command because the
    // dialog ends with kCancel.
    choice = std::string(1, kIgnored);
    code = IDC_IGNORE;
    end(kCancel);
}

void GetField::CmIgnoreAll() {
    choice = std::string(1, kIgnoreAll);
    code = IDC_IGNORE_ALL;
    end(kCancel);
}

// ---- GetHeader and GetPXHeader ----

GetHeader::GetHeader(std::string text, int onlineSystem) : ColumnChoice(std::move(text)), onlineSystem_(onlineSystem) {}

const CommandTarget::Table& GetHeader::table() {
    static const Table t{{on(kOk, &GetHeader::CmOk), on(kCancel, &GetHeader::CmCancel),
                          on(IDC_IGNORE, &GetHeader::CmIgnore), on(IDC_IGNORE_ALL, &GetHeader::CmIgnoreAll)},
                         &DialogModel::dialogTable()};
    return t;
}

const std::vector<std::string>& GetHeader::myLapsPlaceholders() {
    static const std::vector<std::string> list{
        "[PLACE]",           "[CATEGORY_PLACE]", "[CATEGORY]",       "[GENDER]",         "[GENDER_PLACE]",
        "[BIB_NUMBER]",      "[CHIP_CODE]",      "[FIRST_NAME]",     "[LAST_NAME]",      "[FULL_NAME]",
        "[CLOCK_TIME]",      "[CHIP_TIME]",      "[SWIM_TIME]",      "[BIKE_TIME]",      "[RUN_TIME]",
        "[TRANSITION_TIME]", "[SPLIT_5K_TIME]",  "[SPLIT_5M_TIME]",  "[SPLIT_10K_TIME]", "[SPLIT_10M_TIME]",
        "[SPLIT_15K_TIME]",  "[SPLIT_20K_TIME]", "[SPLIT_21K_TIME]", "[SPLIT_25K_TIME]", "[SPLIT_30K_TIME]",
        "[SPLIT_35K_TIME]",  "[SPLIT_40K_TIME]"};
    return list;
}

const std::vector<std::string>& GetHeader::generalPlaceholders() {
    static const std::vector<std::string> list{"[NAME]", "[FIRST_NAME]", "[LAST_NAME]",  "[SPLIT_TIME]",
                                               "[TIME]", "[CHIP_TIME]",  "[CLOCK_TIME]", "[PLACE]"};
    return list;
}

const std::vector<std::string>& GetHeader::placeholdersFor(int onlineSystem) {
    return onlineSystem == kMyLapsSystem ? myLapsPlaceholders() : generalPlaceholders();
}

void GetHeader::SetupWindow() {
    lines = placeholdersFor(onlineSystem_);
    selection = -1;
    prompt =
        "Select a placeholder for each column. For a time select [TIME], [CLOCK_TIME], or [CHIP_TIME]. For a place "
        "select [PLACE]. If you want notifications to go out for a split, select [SPLIT_TIME].";
}

void GetHeader::CmOk() {
    // With useIds_ set, the answer is the id at the selected line's index, which requires
    // fieldIds_ to run parallel to lines.
    if (!useIds_) {
        choice = selectedLine();
    } else if (selection >= 0 && selection < static_cast<int>(fieldIds_.size())) {
        choice = fieldIds_[static_cast<size_t>(selection)].substr(0, kChoiceLimit);
    } else {
        choice.clear();
    }
    end(kOk);
}

void GetHeader::CmCancel() {
    choice.clear();
    end(kCancel);
}

void GetHeader::CmIgnore() {
    choice = std::string(1, kIgnored);
    end(kIgnoredResult);
}

void GetHeader::CmIgnoreAll() {
    // Ends with kCancel, unlike CmIgnore(); the marker byte tells it from CmCancel(), which leaves
    // choice empty.
    choice = std::string(1, kIgnoreAll);
    end(kCancel);
}

GetPXHeader::GetPXHeader(std::string text, std::string mappingPath)
    : GetHeader(std::move(text), 0), mappingPath_(std::move(mappingPath)) {}

std::optional<GetPXHeader::ResultFields> GetPXHeader::readResultFields(const std::string& mappingPath) {
    const Json::Value document = readJson(mappingPath);
    if (!document.isObject() || !document.isMember("data")) return std::nullopt;
    ResultFields fields;
    for (const Json::Value& element : document["data"]) {
        // Lines and ids stay paired: an element that lacks either is left out.
        if (!element.isObject() || !element.isMember("fieldLabel") || !element.isMember("fieldId")) continue;
        const Json::Value& label = element["fieldLabel"];
        const Json::Value& id = element["fieldId"];
        // Numbers are accepted as well as strings, so an id of 12 becomes "12". Arrays and objects
        // are passed over because asString() throws on them.
        if (!(label.isString() || label.isNumeric()) || !(id.isString() || id.isNumeric())) continue;
        fields.labels.push_back(label.asString());
        fields.ids.push_back(id.asString());
    }
    return fields;
}

void GetPXHeader::SetupWindow() {
    useIds_ = true;
    lines.clear();
    fieldIds_.clear();
    selection = -1;
    const std::string column = columnText;
    // The column text is taken away until the mapping has been read. If reading fails, the dialog
    // is left with an empty column text and no lines, and OK then answers an empty choice.
    columnText.clear();
    std::optional<ResultFields> fields = readResultFields(mappingPath_);
    if (!fields) return;
    columnText = column;
    lines = std::move(fields->labels);
    fieldIds_ = std::move(fields->ids);
    prompt =
        "Select a placeholder for each column. For a time select \"Final Time\", \"Gun Time\", or \"Chip Time\". For a "
        "place select \"Overall Pace\".";
}
