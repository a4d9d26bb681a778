#include "racedb/browse_model.h"

#include "core/fixed_text.h"
#include "core/message_boxes.h"
#include "core/settings.h"
#include "racedb/field_def.h"
#include "racedb/merge_sort.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

bool BrowseModel::recordOrderDescending = false;
bool BrowseModel::columnOrderDescending = false;

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

void replaceValue(std::string& image, const BrowseColumn& column, std::string_view value) {
    if (column.offset + column.length > static_cast<int>(image.size())) return;
    image.replace(static_cast<size_t>(column.offset), static_cast<size_t>(column.length),
                  value.substr(0, column.length));
}

}  // namespace

std::string_view BrowseColumn::valueIn(std::string_view image) const {
    if (offset < 0 || offset >= static_cast<int>(image.size())) return {};
    return image.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
}

std::vector<BrowseColumn> browseColumns(const FieldDef* form) {
    std::vector<BrowseColumn> columns;
    for (const FieldDef* f = form; f; f = f->next) {
        if (!isDataField(f)) continue;
        BrowseColumn c;
        c.name = f->name ? f->name : "";
        c.offset = f->offset;
        c.length = f->length;
        c.fieldNumber = f->entryNumber;
        c.keyLength = f->searchLength > 0 ? f->searchLength : f->length;
        c.search = f->isSearchField();
        c.unique = (f->kind & kKindUnique) != 0;
        c.rightJustified = f->rightJustified();
        c.tracked = f->trackModified != 0;
        c.templateText = f->templateText;
        columns.push_back(std::move(c));
    }
    return columns;
}

BrowseModel::BrowseModel(RecordStore& store, std::vector<BrowseColumn> columns)
    : store_(store), columns_(std::move(columns)) {}

RecordStatus BrowseModel::open(const std::vector<int>* records, int startRecord) {
    if (records) {
        records_ = *records;
    } else {
        RecordStatus status = store_.recordIndex(records_);
        if (status != RecordStatus::Ok) {
            records_.clear();
            return status;
        }
    }
    cursor_ = startRecord < 0 ? 0 : positionOf(startRecord);
    top_ = 0;
    return RecordStatus::Ok;
}

int BrowseModel::recordAtCursor() const {
    if (records_.empty()) return -1;
    return records_[static_cast<size_t>(std::clamp(cursor_, 0, count() - 1))];
}

int BrowseModel::positionOf(int record) const {
    if (record < 0) return 0;
    auto at = std::find(records_.begin(), records_.end(), record);
    return at == records_.end() ? 0 : static_cast<int>(at - records_.begin());
}

void BrowseModel::scroll(int visible) {
    if (cursor_ < 0) cursor_ = 0;
    if (cursor_ >= count()) cursor_ = count() - 1;
    if (cursor_ < top_) top_ = cursor_;
    if (cursor_ > top_ + visible - 1) top_ = cursor_ - visible + 1;
    if (top_ > count() - visible) top_ = count() - visible;
    if (top_ < 0) top_ = 0;
}

RecordStatus BrowseModel::readRows(int visible, std::vector<std::pair<int, std::string>>& rows) {
    rows.clear();
    std::vector<int> records;
    for (int j = 0; j < visible && top_ + j < count(); ++j) records.push_back(records_[static_cast<size_t>(top_ + j)]);
    // The page's records together: a workstation fetches them in one exchange.
    std::vector<std::string> images;
    if (RecordStatus status = store_.readMany(records, images); status != RecordStatus::Ok) return status;
    for (size_t i = 0; i < records.size() && i < images.size(); ++i)
        rows.emplace_back(records[i], std::move(images[i]));
    return RecordStatus::Ok;
}

std::vector<std::string> BrowseModel::searchChoices() const {
    std::vector<std::string> choices{"Record"};
    for (const BrowseColumn& c : columns_)
        if (c.search) choices.push_back(c.name.empty() ? " " : c.name);
    return choices;
}

int BrowseModel::columnOfChoice(int choice) const {
    if (choice < 1) return -1;
    int seen = 0;
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].search && ++seen == choice) return static_cast<int>(i);
    return -1;
}

int BrowseModel::bibColumn() const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].search) return static_cast<int>(i);
    return -1;
}

int BrowseModel::sortByRecord() {
    sortInts(records_.data(), count(), recordOrderDescending);
    recordOrderDescending = !recordOrderDescending;
    if (!sortedByColumn_) return -1;
    sortedByColumn_ = false;
    Settings.browseSearchField = 0;
    return 0;
}

int BrowseModel::sortByColumn(int column) {
    if (column < 0 || column >= static_cast<int>(columns_.size()) || !columns_[static_cast<size_t>(column)].search)
        return -1;
    const BrowseColumn& c = columns_[static_cast<size_t>(column)];
    if (store_.sortByField(c.fieldNumber, columnOrderDescending, records_) != RecordStatus::Ok) return -1;
    columnOrderDescending = !columnOrderDescending;
    sortedByColumn_ = true;
    cursor_ = 0;
    if (c.name.empty()) return -1;
    const std::vector<std::string> choices = searchChoices();
    for (size_t i = 0; i < choices.size(); ++i)
        if (startsWithNoCase(choices[i], c.name)) {
            Settings.browseSearchField = static_cast<int>(i);
            return static_cast<int>(i);
        }
    return -1;
}

bool BrowseModel::search(std::string text, int choice) {
    if (text.size() > 31) text.resize(31);
    trimRight(text);
    if (!text.empty() && text[0] == '@') {
        if (startsWithNoCase(text, "@swap ") && text.size() > 6) swapBibs(std::string_view(text).substr(6));
        return true;
    }
    if (choice < 0) {
        infoBox("Column not found");
        return false;
    }
    Settings.browseSearchField = choice;
    if (choice == 0) {
        char* end = nullptr;
        long number = std::strtol(text.c_str(), &end, 10);
        if (end != text.c_str()) cursor_ = positionOf(static_cast<int>(number));
        return false;
    }
    const int column = columnOfChoice(choice);
    if (column < 0) {
        infoBox("Column not found");
        return false;
    }
    const BrowseColumn& c = columns_[static_cast<size_t>(column)];
    std::string key = text;
    if (c.rightJustified) rightJustify(key, static_cast<size_t>(c.keyLength));
    int found = -1;
    if (store_.searchList(c.fieldNumber, key, records_, cursor_, true, found) != RecordStatus::Ok) {
        infoBox("Not found ");
        return false;
    }
    cursor_ = positionOf(found);
    return false;
}

bool BrowseModel::swapBibs(std::string_view arguments) {
    char first[24] = "", second[24] = "";
    int fields = 1;
    const std::string words(arguments);
    if (std::sscanf(words.c_str(), "%23s %23s %d", first, second, &fields) < 2) return false;
    const int bib = bibColumn();
    if (bib < 0) return false;
    const BrowseColumn& c = columns_[static_cast<size_t>(bib)];
    int records[2] = {-1, -1};
    const char* bibs[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        std::string key = bibs[i];
        if (c.rightJustified) rightJustify(key, static_cast<size_t>(c.length));
        if (store_.search(c.fieldNumber, key, 0, false, records[i]) != RecordStatus::Ok) {
            warningBox("Bib number %s not found", bibs[i]);
            return false;
        }
    }
    std::string images[2];
    for (int i = 0; i < 2; ++i)
        if (store_.read(records[i], images[i]) != RecordStatus::Ok) return false;
    // Each record keeps its bib and the fields after it up to the count, and takes the other
    // entrant's remaining fields.
    std::string kept[2] = {images[1], images[0]};
    const int last = std::min(static_cast<int>(columns_.size()), bib + std::max(fields, 1));
    for (int col = bib; col < last; ++col) {
        const BrowseColumn& k = columns_[static_cast<size_t>(col)];
        replaceValue(kept[0], k, k.valueIn(images[0]));
        replaceValue(kept[1], k, k.valueIn(images[1]));
    }
    if (store_.write(records[0], kept[0]) != RecordStatus::Ok) return false;
    if (store_.write(records[1], kept[1]) != RecordStatus::Ok) return false;
    // The online registration ids go with the entrants.
    return store_.swapRegistrationIds(records[0], records[1]) == RecordStatus::Ok;
}

bool BrowseModel::isUnique(const BrowseColumn& column, int record, const std::string& value) {
    if (!column.search || !column.unique) return true;
    bool blank = true;
    for (size_t i = 0; i < value.size() && blank; ++i)
        blank = value[i] == ' ' || (i < column.templateText.size() && value[i] == column.templateText[i]);
    if (blank) return true;
    int found = -1;
    if (store_.search(column.fieldNumber, value, record, true, found) != RecordStatus::Ok) return true;
    return found == record;
}

BrowseModel::EditResult BrowseModel::commitEdit(int record, int column, std::string_view typed) {
    if (column < 0 || column >= static_cast<int>(columns_.size())) return EditResult::Failed;
    const BrowseColumn& c = columns_[static_cast<size_t>(column)];
    std::string image;
    if (store_.read(record, image) != RecordStatus::Ok) return EditResult::Failed;
    std::string value(typed.substr(0, 63));
    padBlanks(value, static_cast<size_t>(c.length));
    // Justified before the uniqueness check, so that a bib typed without its leading blanks
    // meets the stored keys.
    if (c.rightJustified) rightJustify(value, static_cast<size_t>(c.length));
    if (!isUnique(c, record, value)) {
        warningBox("Field %s must be unique", c.name.c_str());
        return EditResult::NotUnique;
    }
    const bool trackedChanged = c.tracked && c.valueIn(image) != value;
    replaceValue(image, c, value);
    if (completeEdit) completeEdit(record, image, trackedChanged);
    return store_.write(record, image) == RecordStatus::Ok ? EditResult::Ok : EditResult::Failed;
}

bool BrowseModel::deleteAtCursor(bool armed) {
    if (!armed && yesNoDefaultNoBox("(After response, use Ctrl-F2 if you want\nto remove this warning message.)\n\n"
                                    "Do you really want to delete this record?") != 'Y')
        return false;
    const int record = recordAtCursor();
    int records = 0, live = 0;
    if (record < 0 || store_.count(records, live) != RecordStatus::Ok || record >= records) return false;
    char firstByte = ' ';
    if (store_.remove(record, firstByte) != RecordStatus::Ok) return false;
    cursor_ = std::clamp(cursor_, 0, count() - 1);
    records_.erase(records_.begin() + cursor_);
    return true;
}

void BrowseModel::lastKeyedRow() {
    const int bib = bibColumn();
    int found = -1;
    if (bib >= 0 && store_.searchList(columns_[static_cast<size_t>(bib)].fieldNumber, std::string(10, ' '), records_, 0,
                                      false, found) == RecordStatus::Ok)
        cursor_ = positionOf(found) - 1;
    else cursor_ = count() - 1;  // every row has a bib
    if (cursor_ < 0 || cursor_ >= count()) cursor_ = 0;
}

RecordStatus BrowseModel::printLines(int linesPerPage, std::vector<std::string>& lines) {
    lines.clear();
    std::string heading = "RecNo  ";
    for (const BrowseColumn& c : columns_) {
        std::string name = c.name.substr(0, static_cast<size_t>(c.length));
        padBlanks(name, static_cast<size_t>(c.length) + 1);
        heading += name;
    }
    trimRight(heading);
    const int rowsPerPage = std::max(linesPerPage - 2, 1);
    for (int i = 0; i < count(); ++i) {
        if (i % rowsPerPage == 0) {
            lines.push_back(heading);
            lines.emplace_back();
        }
        const int record = records_[static_cast<size_t>(i)];
        std::string image;
        RecordStatus status = store_.read(record, image);
        if (status != RecordStatus::Ok) return status;
        char number[16];
        std::snprintf(number, sizeof number, "%6u ", static_cast<unsigned>(record + 1));
        std::string line = number;
        for (const BrowseColumn& c : columns_) {
            line += c.valueIn(image);
            line += ' ';
        }
        trimRight(line);
        lines.push_back(std::move(line));
    }
    return RecordStatus::Ok;
}
