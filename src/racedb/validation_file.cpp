/*
 * Loads and saves the per-field validation settings of a race's form: limits, required and
 * protected marks, allowed values, case rules and search key lengths. The settings live in the
 * FieldDef list, with key length and two flags mirrored in each field's SearchArea under the
 * database write lock. Loading tries val.xml first; when it can't be opened, the older keyword
 * file VAL is read and, except on a workstation, written out again as val.xml. Both readers go
 * line by line and keep a current field, so a field's line has to come before its settings.
 */
#include "racedb/validation_file.h"

#include "core/line_reader.h"
#include "core/message_boxes.h"
#include "core/paths.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"
#include "racedb/database_state.h"
#include "racedb/record_engine.h"
#include "racedb/race_keywords.h"
#include "racedb/search_area.h"
#include "racedb/xml_text.h"

#include <cstdio>
#include <cstring>

namespace {

// Validation lines are short; longer ones (escaped texts) are still read whole.
constexpr size_t kValidationLineSize = 4096;

// Decides whether the writer gives a field an element at all. A new kind of setting has to be
// added here too, or a field that has only that setting is left out of the file.
bool hasValidation(const FieldDef* f) {
    return (f->flags & (kFlagMax | kFlagMin | kFlagRequired | kFlagNumber | kFlagProtected | kFlagDatabaseSearch |
                        kFlagDatabaseView)) ||
           !f->allowedValues.empty() || f->isDate || f->isTime || f->typeAhead || f->caseRule != kCaseNone ||
           f->searchLength < f->length;
}

// Lowers the field's key length (never raises it), re-laying the keys already loaded.
void lowerSearchLength(FieldDef* field, int length) {
    // With a key length of 10, a value of 4 goes on, while 0, 10 and 12 change nothing.
    if (length <= 0 || length >= field->searchLength) return;
    field->searchLength = length;
    SearchArea* area = field->searchArea;
    // The field keeps its new length even when it has no area or the area's keys are already that
    // short.
    if (!area || length >= area->searchLength) return;
    DatabaseState::WriteLock lock = dbState().writeLock();
    int records = area->capacity();
    int old = area->searchLength;
    // Keys are packed end to end, so they move in ascending order: going from 10 to 4, record 2
    // moves from offset 20 to 8. That overwrites only the old places of records already moved;
    // descending order would destroy keys still to be read.
    for (int i = 0; i < records; ++i)
        std::memmove(area->keys.data() + static_cast<size_t>(i) * length,
                     area->keys.data() + static_cast<size_t>(i) * old, static_cast<size_t>(length));
    area->searchLength = length;
    area->keys.resize(static_cast<size_t>(records) * static_cast<size_t>(length) + kKeySlack, 0);
    if (area->index.built()) area->keysReloaded();
    else area->highestNumber.reset();
}

// The member pointer lets one function set either the date or the type-ahead flag. A field without
// a search area is left alone, and no lock is taken.
void setAreaFlag(FieldDef* field, uint8_t SearchArea::*member) {
    if (!field->searchArea) return;
    DatabaseState::WriteLock lock = dbState().writeLock();
    field->searchArea->*member = 1;
}

// The number after the element's opening tag, as "<tag>%d" reads it.
bool numberAfter(const std::string& line, const char* tag, int& value) {
    size_t at = line.find(tag);
    // The scan stops at the first character that isn't part of the number, so "<max>120</max>"
    // gives 120. Callers must test the result, because a failed scan leaves value as it was.
    return at != std::string::npos && std::sscanf(line.c_str() + at + std::strlen(tag), "%d", &value) == 1;
}

bool contains(const std::string& line, const char* text) { return line.find(text) != std::string::npos; }

// Applies the lines of an open validation file to the form's fields.
void readValidationLines(FILE* file, FieldDef* form) {
    FieldDef* current = nullptr;
    std::string line;
    while (readLine(line, kValidationLineSize, file)) {
        // A field line is recognised before the other element lines, so that a field whose
        // name holds "fields" takes its own settings.
        size_t at = line.find("<field name=\"");
        // A closing field tag doesn't clear the current field; the next field line replaces it.
        if (at == std::string::npos && (contains(line, "fields") || contains(line, "</field"))) continue;
        if (contains(line, "<field")) {
            // A field tag without a name attribute ends the reading; settings applied up to there
            // stay.
            if (at == std::string::npos) {
                warningBox("Can't find field %s.", "");
                break;
            }
            size_t start = at + std::strlen("<field name=\"");
            size_t end = line.find('"', start);
            std::string name = xmlUnescape(
                std::string_view(line).substr(start, end == std::string::npos ? std::string::npos : end - start));
            // The settings belong to the entry that follows the one found by name. An unknown name
            // gives null, so its setting lines are skipped until the next field line.
            FieldDef* label = findFieldInList(form, name);
            current = label ? label->next : nullptr;
            continue;
        }
        if (!current) continue;
        int value = 0;
        // The closing bracket in the text keeps "<max_search_length>" from matching here. Only the
        // first matching branch runs, so each setting needs a line of its own.
        if (contains(line, "<max>")) {
            if (numberAfter(line, "<max>", value)) {
                current->maxValue = value;
                current->flags |= kFlagMax;
            }
        } else if (contains(line, "<min>")) {
            if (numberAfter(line, "<min>", value)) {
                current->minValue = value;
                current->flags |= kFlagMin;
            }
        } else if (contains(line, "<required")) {
            current->flags |= kFlagRequired;
        } else if (contains(line, "<database_search")) {
            current->flags |= kFlagDatabaseSearch;
        } else if (contains(line, "<database_view")) {
            current->flags |= kFlagDatabaseView;
        } else if (contains(line, "<date/>")) {
            current->isDate = 1;
            setAreaFlag(current, &SearchArea::isDate);
        } else if (contains(line, "<time/>")) {
            current->isTime = 1;
        } else if (contains(line, "<type_ahead")) {
            current->typeAhead = 1;
            setAreaFlag(current, &SearchArea::typeAhead);
        } else if (contains(line, "<allowed>")) {
            // For "<allowed>M</allowed>" the text between the first '>' and the next '<' is M. A
            // '<' inside a value must therefore be escaped in the file.
            size_t open = line.find('>');
            size_t close = line.find('<', open + 1);
            current->allowedValues.push_back(xmlUnescape(std::string_view(line).substr(
                open + 1, close == std::string::npos ? std::string::npos : close - open - 1)));
        } else if (contains(line, "<max_search")) {
            if (numberAfter(line, "<max_search_length>", value)) lowerSearchLength(current, value);
        } else if (contains(line, "<protect")) {
            current->flags |= kFlagProtected;
        } else if (contains(line, "<number/>") || contains(line, "<number>")) {
            // Only the tag counts: the writer puts -1 inside it, and that content is ignored.
            current->flags |= kFlagNumber;
        } else if (contains(line, "<case>")) {
            if (contains(line, "upper")) current->caseRule = kCaseUpper;
            else if (contains(line, "lower")) current->caseRule = kCaseLower;
            else if (contains(line, "proper")) current->caseRule = kCaseProper;
        }
    }
}

}  // namespace

void writeValidationFile(const std::string& path, const FieldDef* form) {
    std::string out = "<fields>\n";
    // The longest line, a key length with an 11-character number, takes 53 characters and the
    // terminator.
    char line[64];
    for (const FieldDef* f = form; f; f = f->next) {
        if (!isDataField(f) || !f->name || !hasValidation(f)) continue;
        out += "\t<field name=\"" + xmlEscape(f->name) + "\">\n";
        if (f->isSearchField() && f->searchLength < f->length) {
            std::snprintf(line, sizeof line, "\t\t<max_search_length>%d</max_search_length>\n", f->searchLength);
            out += line;
        }
        if (f->flags & kFlagMax) {
            std::snprintf(line, sizeof line, "\t\t<max>%d</max>\n", f->maxValue);
            out += line;
        }
        if (f->flags & kFlagMin) {
            std::snprintf(line, sizeof line, "\t\t<min>%d</min>\n", f->minValue);
            out += line;
        }
        if (f->flags & kFlagNumber) out += "\t\t<number>-1</number>\n";
        if (f->flags & kFlagRequired) out += "\t\t<required/>\n";
        if (f->flags & kFlagProtected) out += "\t\t<protect/>\n";
        if (f->flags & kFlagDatabaseSearch) out += "\t\t<database_search/>\n";
        if (f->flags & kFlagDatabaseView) out += "\t\t<database_view/>\n";
        if (f->isDate) out += "\t\t<date/>\n";
        if (f->isTime) out += "\t\t<time/>\n";
        if (f->typeAhead) out += "\t\t<type_ahead/>\n";
        for (const std::string& value : f->allowedValues) out += "\t\t<allowed>" + xmlEscape(value) + "</allowed>\n";
        if (f->caseRule == kCaseUpper) out += "\t\t<case>upper</case>\n";
        if (f->caseRule == kCaseLower) out += "\t\t<case>lower</case>\n";
        if (f->caseRule == kCaseProper) out += "\t\t<case>proper</case>\n";
        out += "\t</field>\n";
    }
    out += "</fields>\n";
    // The text is complete in memory before the file is touched, and is then put in place in one
    // step.
    platform::writeFileAtomically(platform::resolveExistingPath(path), out);
}

void writeValidation(const FieldDef* form) { writeValidationFile(raceFilePath("val.xml"), form); }

// The member's name hides the free function, so the leading :: is needed to reach it.
void RecordEngine::writeValidation() { ::writeValidation(form); }

void RecordEngine::readValidation(RecordEngine* masterDatabase) {
    // The look-ups are freed only when no master database is given; the argument has no other use
    // here.
    if (!masterDatabase) freeLookUps();
    FILE* file = platform::openFile(raceFilePath("val.xml"), "rb");
    if (!file) {
        readLegacyValidation(raceFilePath("VAL"));
        // A workstation's race folder is the server's: it converts nothing.
        if (role_ != Role::Workstation) writeValidation();
        return;
    }
    readValidationLines(file, form);
    std::fclose(file);
}

// Works on a bare form, without an engine. False means the file couldn't be opened and the form is
// unchanged.
bool readValidationFile(const std::string& path, FieldDef* form) {
    FILE* file = platform::openFile(path, "rb");
    if (!file) return false;
    readValidationLines(file, form);
    std::fclose(file);
    return true;
}

bool RecordEngine::readLegacyValidation(const std::string& path) {
    FILE* file = platform::openFile(path, "rb");
    if (!file) return false;
    FieldDef* current = nullptr;
    std::string line;
    while (readLine(line, kKeywordLineLength + 1, file)) {
        KeywordLine k = splitKeywordLine(line);
        if (k.keyword == "FIELD") {
            FieldDef* label = findField(k.value);
            // Unlike in the XML reader, an unknown field ends the reading here, though
            // finishLookUps still runs.
            if (!label) {
                warningBox("Can't find field %s.", k.value.c_str());
                break;
            }
            current = label->next;
            continue;
        }
        // This keyword applies to the first look-up, not to a field, so it is handled before the
        // test for a current field.
        if (k.keyword == "SEARCH ENTIRE FIELD") {
            if (!lookUps.empty()) lookUps.front()->searchEntireField = true;
            continue;
        }
        if (!current) continue;
        // Converted for every keyword but used by three; text without a number gives 0, which
        // lowerSearchLength ignores.
        int number = std::atoi(k.value.c_str());
        if (k.keyword == "MAX") {
            current->flags |= kFlagMax;
            current->maxValue = number;
        } else if (k.keyword == "MIN") {
            current->flags |= kFlagMin;
            current->minValue = number;
        } else if (k.keyword == "REQUIRED") {
            current->flags |= kFlagRequired;
        } else if (k.keyword == "DATABASE SEARCH") {
            current->flags |= kFlagDatabaseSearch;
        } else if (k.keyword == "DATABASE VIEW") {
            current->flags |= kFlagDatabaseView;
        } else if (k.keyword == "PROTECT") {
            current->flags |= kFlagProtected;
        } else if (k.keyword == "NUMBER") {
            current->flags |= kFlagNumber;
        } else if (k.keyword == "DATE") {
            current->isDate = 1;
            setAreaFlag(current, &SearchArea::isDate);
        } else if (k.keyword == "TYPE AHEAD") {
            current->typeAhead = 1;
            setAreaFlag(current, &SearchArea::typeAhead);
        } else if (k.keyword == "ALLOWED") {
            current->allowedValues.push_back(k.value);
        } else if (k.keyword == "MAX SEARCH LENGTH") {
            lowerSearchLength(current, number);
        } else if (k.keyword == "CASE") {
            std::string value = splitKeywordLine(k.value).keyword;
            if (value == "UPPER") current->caseRule = kCaseUpper;
            if (value == "LOWER") current->caseRule = kCaseLower;
            if (value == "PROPER") current->caseRule = kCaseProper;
        }
    }
    std::fclose(file);
    finishLookUps();
    return true;
}
