#include "racedb/results_editor_model.h"

#include "core/settings.h"
#include "racedb/record_store.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <cstdio>
#include <utility>

std::string editorTimeText(int time, bool fractional) {
    if (time < 0) time = 0;
    char text[40];
    const int hours = time / 360000, minutes = time / 6000 % 60, seconds = time / 100 % 60;
    if (fractional) std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", hours, minutes, seconds, time % 100);
    else std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, seconds);
    return text;
}

std::string editorWaitingTimeText(bool fractional) { return fractional ? "--:--:--.--" : "--:--:--"; }

int editorTimeWidth() { return Settings.fractionalTimes ? 11 : 8; }

std::string editorBibKey(std::string_view text, int keyLength) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (keyLength <= 0 || text.empty() || text.size() > static_cast<size_t>(keyLength)) return {};
    std::string key(text);
    for (size_t i = 0; i + 1 < key.size() && key[i] == '0'; ++i) key[i] = ' ';
    key.insert(0, static_cast<size_t>(keyLength) - key.size(), ' ');
    return key;
}

// ---- Painting ----

EditorLayout ResultsEditorModel::layout(int columns) {
    EditorLayout out;
    out.timeWidth = editorTimeWidth();
    out.timeColumn = out.bibColumn + 4 + keyLength_;
    out.selectColumn = out.timeColumn + 2 + out.timeWidth;
    out.showSelectColumn = Settings.showSelects && selectEvent();
    out.fieldsColumn = out.showSelectColumn ? out.selectColumn + out.timeWidth + 2 : out.selectColumn;
    auto label = [&](size_t i, const char* fallback, int length) {
        std::string text = i < labels_.size() ? labels_[i] : fallback;
        return text.substr(0, static_cast<size_t>(std::max(length, 0)));
    };
    out.titles.push_back({0, " Place"});
    out.titles.push_back({out.bibColumn, label(0, "Bib", keyLength_)});
    out.titles.push_back({out.timeColumn, " Time"});
    if (out.showSelectColumn) out.titles.push_back({out.selectColumn, " Sel. Time"});
    if (Settings.showNames) {
        int column = out.fieldsColumn;
        for (size_t i = 0; i < searchFields_.size(); ++i) {
            const int length = searchFields_[i].second;
            if (column + length > columns) break;
            out.titles.push_back({column, label(i + 1, "", length)});
            column += length + 1;
        }
    }
    char count[24];
    std::snprintf(count, sizeof count, "%6d", times());
    out.countText = count;
    return out;
}

std::vector<EditorRow> ResultsEditorModel::rows(int top, int count, int columns) {
    std::vector<EditorRow> out;
    if (count <= 0 || top < 0) return out;
    // The rows show one moment of the counts.
    const CountsAsked counts(*this);
    const int f = finishers(), t = times();
    shownFinishers_ = f;
    shownTimes_ = t;
    if (top + count > std::max(f, t)) seenLast_ = std::max(f, t);
    const bool fractional = Settings.fractionalTimes;
    const int timeWidth = editorTimeWidth();
    const EditorLayout lay = layout(columns);
    const int end = top + count;
    const int fEnd = std::min(end, f), tEnd = std::min(end, t);
    std::string bibs;
    std::vector<int> records, timeValues, selectTimes;
    if (top < fEnd) {
        if (auto b = event_.getBibsInNewlyAllocatedArray(top, fEnd)) bibs = std::move(*b);
        // The runners too: a line typed on a row names the runner the timer saw there.
        if (auto r = event_.getFinsInNewlyAllocatedArray(top, fEnd)) records = std::move(*r);
        if (lay.showSelectColumn)
            if (auto s = event_.getSelectTimesInNewlyAllocatedArray(top, fEnd)) selectTimes = std::move(*s);
    }
    if (top < tEnd)
        if (auto v = event_.getTimesInNewlyAllocatedArray(top, tEnd)) timeValues = std::move(*v);
    // The further search fields' keys of the visible finishers, one read per field that fits.
    std::vector<std::string> fieldKeys;
    if (Settings.showNames && top < fEnd) {
        int column = lay.fieldsColumn;
        for (const auto& [field, length] : searchFields_) {
            if (column + length > columns) break;
            column += length + 1;
            std::string keys;
            if (profile_.rangeSearchData) {
                if (auto k = event_.getAllSearchData(field, top, fEnd)) keys = std::move(*k);
            } else if (recordStore().searchKeys(field, records, keys) != RecordStatus::Ok) {
                keys.clear();
            }
            fieldKeys.push_back(std::move(keys));
        }
    }
    Painted painted;
    painted.top = top;
    painted.finishers = f;
    painted.times = t;
    for (int i = top; i < end; ++i) {
        const size_t k = static_cast<size_t>(i - top);
        SeenPlace seen;
        if (i < fEnd && k < records.size()) seen.record = records[k];
        if (i < tEnd && k < timeValues.size()) seen.time = timeValues[k];
        painted.places.push_back(seen);
    }
    // Only rows read whole count as seen.
    if ((top >= fEnd || records.size() == static_cast<size_t>(fEnd - top)) &&
        (top >= tEnd || timeValues.size() == static_cast<size_t>(tEnd - top)))
        painted_ = std::move(painted);
    else
        painted_.reset();
    const std::string blankBib(static_cast<size_t>(std::max(keyLength_, 0)), ' ');
    const std::string blankTime(static_cast<size_t>(timeWidth), ' ');
    for (int i = top; i < end; ++i) {
        EditorRow row;
        row.place = i + 1;
        char place[24];
        std::snprintf(place, sizeof place, "%5u:", static_cast<unsigned>(i + 1));
        row.placeText = place;
        const size_t k = static_cast<size_t>(i - top);
        const size_t at = k * static_cast<size_t>(keyLength_);
        row.bibText = i < fEnd && at + blankBib.size() <= bibs.size() ? bibs.substr(at, blankBib.size()) : blankBib;
        row.timeText = i < tEnd && k < timeValues.size() ? editorTimeText(timeValues[k], fractional) : blankTime;
        // A runner still waiting for a time: reads went past his place (its time 0; in a start
        // event a 0 is a start at the gun unless the place is marked so), or the times have not
        // come as far as his place yet.
        const bool zero = i < tEnd && k < timeValues.size() && timeValues[k] == 0;
        const bool timeNone = i >= tEnd || (zero && (event_.type != kEventStart ||
                                                     (std::max(event_.placeFlags(i + 1), 0) & kPlaceTimeWaits)));
        if (i < fEnd && timeNone && at + blankBib.size() <= bibs.size() &&
            bibs.compare(at, blankBib.size(), blankBib) != 0)
            row.timeText = editorWaitingTimeText(fractional);
        if (lay.showSelectColumn && i < fEnd)
            row.selectText = editorTimeText(k < selectTimes.size() ? std::max(selectTimes[k], 0) : 0, fractional);
        if (i < fEnd && (k >= records.size() || records[k] >= 0)) {
            for (size_t f = 0; f < fieldKeys.size(); ++f) {
                const size_t length = static_cast<size_t>(searchFields_[f].second);
                if ((k + 1) * length > fieldKeys[f].size()) break;
                row.fieldsText += fieldKeys[f].substr(k * length, length) + " ";
            }
        }
        const bool onCursor = i == cursor_;
        if (onCursor) {
            row.placeHighlight = mode_ == kEditNeither;
            row.bibHighlight = !aligning_ && editsBibs(mode_);
            row.timeHighlight = !aligning_ && editsTimes(mode_);
            row.fieldsHighlight = !row.fieldsText.empty();
        }
        if (aligning_) {
            row.timeHighlight = alignFirst_ > 0 && row.place >= alignFirst_ && row.place <= alignLast_;
            row.selectHighlight = i == alignSelectRow_;
        }
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<std::string> ResultsEditorModel::statusLines() {
    std::vector<std::string> out;
    if (Settings.instantResults) out.push_back("Alt-C: Continuous Results");
    if (event_.selectTiming()) out.push_back("Select timing on");
    if (Settings.notFoundAdded) out.push_back("'Not found' runners added to database");
    if (Settings.mergeMode) out.push_back("Merge in effect.  All events checked");
    if (!insertionNote_.empty()) out.push_back(insertionNote_);
    if (!reloadNote_.empty()) out.push_back(reloadNote_);
    if (!message_.empty()) out.push_back(takeMessage());
    return out;
}

std::string ResultsEditorModel::newBelowMark() {
    const int n = newBelow();
    return n > 0 ? std::to_string(n) + " new below (Ctrl+End)" : std::string();
}

std::optional<ResultsEditorModel::SeenPlace> ResultsEditorModel::paintedPlace(int place) const {
    if (!painted_) return std::nullopt;
    const int row = place - 1 - painted_->top;
    if (row < 0 || row >= static_cast<int>(painted_->places.size())) return std::nullopt;
    return painted_->places[static_cast<size_t>(row)];
}

ResultsEditorModel::SeenPlace ResultsEditorModel::placeNow(int place) {
    // Each count before its entry: a place inside a list stays in it as reads arrive.
    SeenPlace seen;
    if (place >= 1 && place <= finishers()) seen.record = event_.getFin(place);
    if (place >= 1 && place <= times()) seen.time = event_.getTime(place);
    return seen;
}

ResultsEditorModel::SeenPlace ResultsEditorModel::seenAt(int place) {
    if (std::optional<SeenPlace> shown = paintedPlace(place)) return *shown;
    return placeNow(place);
}

std::vector<ResultsEditorModel::SeenPlace> ResultsEditorModel::seenPlaces(const std::vector<int>& places) {
    std::vector<SeenPlace> seen;
    for (int place : places) seen.push_back(seenAt(place));
    return seen;
}

std::pair<int, int> ResultsEditorModel::seenCounts() {
    if (painted_) return {painted_->finishers, painted_->times};
    const CountsAsked counts(*this);
    return {finishers(), times()};
}

bool ResultsEditorModel::waitsForTime(int place) {
    if (place < 1 || place > finishers() || event_.getFin(place) < 0 || event_.getTime(place) != 0) return false;
    // In a start event 0 is a start at the gun, unless a read went past the place as it waited.
    return event_.type != kEventStart || (std::max(event_.placeFlags(place), 0) & kPlaceTimeWaits);
}

std::string ResultsEditorModel::waitsLine() {
    const std::optional<ResultsStore::TimeWaits> w = event_.timeWaits();
    if (!w || w->first < 1 || w->passed < 1) return {};
    const std::string first = std::to_string(w->first) + placeBib(w->first);
    const std::string reads = std::to_string(w->passed) + (w->passed == 1 ? " read" : " reads") + " went past";
    if (w->places == 1) return "Place " + first + " waits for a time: " + reads + " it";
    const std::string last = std::to_string(w->last) + placeBib(w->last);
    if (w->places == 2) return "Places " + first + " and " + last + " wait for a time: " + reads + " them";
    return "Places " + first + " to " + last + ", " + std::to_string(w->places) + " in all, wait for a time: " + reads +
           " the first";
}

int ResultsEditorModel::newBelow() {
    if (followsEnd_) return 0;
    return std::max(lastIndex() - seenLast_, 0);
}

std::string ResultsEditorModel::takeMessage() { return std::exchange(message_, {}); }

const char* ResultsEditorModel::keyBarText() {
    return "F2: Delete   F3: Numbers   F4: Times   F5:  Nos & Times   F6: Select Event   F7: Fields   F9: Load   "
           "F10: Save";
}
