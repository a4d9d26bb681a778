// The results editor's files: saving and reloading the event's result files, exports and
// imports of plain text, chip files and the sorts.
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/status_text.h"
#include "core/ui_host.h"
#include "racedb/event_definitions.h"
#include "racedb/race_events.h"
#include "racedb/record_store.h"
#include "racedb/result_files.h"
#include "racedb/results_editor_import.h"
#include "racedb/places_edit_journal.h"
#include "racedb/results_editor_model.h"
#include "racedb/results_reload.h"
#include "racedb/results_store.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace {

constexpr size_t kFileNameLimit = 127;
constexpr size_t kChipListLimit = 512;

ui::BoxAnswer ask(ui::BoxKind kind, const std::string& text) {
    return ui::uiHost().showMessageBox(kind, "Quoravel", text);
}

// The whole file; nullopt when it cannot be opened or read.
std::optional<std::string> readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// The questions about bibs that are not in the database, with the answers for all.
class UnknownBibs {
public:
    enum class Answer { Use, Skip, Stop };

    explicit UnknownBibs(int keyLength) : keyLength_(keyLength) {}

    // The record of a bib, or how to go on when it is not found.
    Answer resolve(std::string bib, int position, int& record) {
        const std::string key = editorBibKey(bib, keyLength_);
        if (auto it = index_.find(key); !key.empty() && it != index_.end()) {
            record = it->second;
            return Answer::Use;
        }
        // One search a new bib; a record 0 hit is no runner of the list.
        int found = -1;
        if (!key.empty() && recordStore().findKey(0, key, found) == RecordStatus::Ok && found >= 1) {
            index_.emplace(key, found);
            record = found;
            return Answer::Use;
        }
        const bool add = Settings.notFoundAdded;
        if (!forAll_) {
            char text[256];
            std::snprintf(text, sizeof text,
                          add ? "Number %s in position %u not found.\nY: Add to database.\nN: Don't add to "
                                "database.\nCancel: Quit."
                              : "Number %s in position %u not found.\nY: Add Unregistered Runner Number\nN: Don't "
                                "Add\nCancel: Quit",
                          bib.c_str(), static_cast<unsigned>(position));
            const ui::BoxAnswer answer = ask(ui::BoxKind::YesNoCancel, text);
            if (answer != ui::BoxAnswer::Yes && answer != ui::BoxAnswer::No) return Answer::Stop;
            use_ = answer == ui::BoxAnswer::Yes;
            if (!asked_) {
                asked_ = true;
                const char* question = !use_ ? "Do you want ALL unknowns ignored?"
                                       : add ? "Do you want ALL unknowns added to database?"
                                             : "Do you want ALL unknowns\nset to Unregistered Runner Number?";
                forAll_ = ask(ui::BoxKind::YesNo, question) == ui::BoxAnswer::Yes;
            }
        }
        if (!use_) return Answer::Skip;
        if (!add) {
            record = 0;
            return Answer::Use;
        }
        if (recordStore().addRunner(bib, "", record) != RecordStatus::Ok || record <= 0) return Answer::Skip;
        index_.emplace(editorBibKey(bib, keyLength_), record);
        return Answer::Use;
    }

private:
    int keyLength_;
    std::unordered_map<std::string, int> index_;
    bool asked_ = false;   // the question for all was asked
    bool forAll_ = false;  // the last answer stands for all
    bool use_ = false;
};

bool outsideWindow(const EventResults& event, int time) { return time < event.time_1 || time > event.time_2; }

}  // namespace

std::string& ResultsEditorModel::fileName(EditorFileKind kind) {
    static std::string names[3];
    return names[static_cast<int>(kind)];
}

// Helpers of the model's file commands with access to its state.
struct ResultsEditorFiles {
    ResultsEditorModel& m;

    std::optional<std::string> choose(EditorFileKind kind, bool save) {
        if (!m.callbacks_.chooseFile) return std::nullopt;
        std::optional<std::string> path = m.callbacks_.chooseFile(kind, save, ResultsEditorModel::fileName(kind));
        if (!path || path->empty()) return std::nullopt;
        if (path->size() > kFileNameLimit) {
            m.warning("Problem opening file " + *path);
            return std::nullopt;
        }
        ResultsEditorModel::fileName(kind) = *path;
        return path;
    }

    // The whole chosen file, or nullopt (after the message) when it cannot be read.
    std::optional<std::string> readChosen(const std::string& path) {
        std::optional<std::string> bytes = readWhole(path);
        if (!bytes) m.warning("Problem opening file " + path);
        return bytes;
    }

    void exportFile(EditorFileKind kind) {
        const std::optional<std::string> path = choose(kind, true);
        if (!path) return;
        std::string text;
        const int f = m.finishers(), t = m.times();
        const int n = kind == EditorFileKind::Numbers ? f : kind == EditorFileKind::Times ? t : std::min(f, t);
        std::string bib;
        for (int i = 1; i <= n; ++i) {
            if (kind != EditorFileKind::Times) {
                m.event_.getBib(i, bib);
                text += bib;
            }
            if (kind == EditorFileKind::Both) text += " \t";
            if (kind != EditorFileKind::Numbers) text += editorTimeText(m.event_.getTime(i), true);
            text += '\n';
        }
        std::ofstream out(*path, std::ios::binary | std::ios::trunc);
        if (out) out << text;
        if (!out || !out.flush()) m.warning("Problem opening file " + *path);
    }

    void importNumbers(bool append) {
        m.cancelEdit();
        if (!append && replaceRefused(kReplacingNumbers)) return;
        const std::optional<std::string> path = choose(EditorFileKind::Numbers, false);
        if (!path) return;
        const std::optional<std::string> bytes = readChosen(*path);
        if (!bytes) return;
        int p = append ? m.finishers() : 0;
        UnknownBibs unknown(m.keyLength_);
        std::vector<int> records;
        for (const std::string& line : importLines(*bytes, kImportNumbersLineLimit)) {
            const std::optional<std::string> bib = importNumberLine(line);
            if (!bib) continue;
            int record = 0;
            const auto answer = unknown.resolve(*bib, p + static_cast<int>(records.size()), record);
            if (answer == UnknownBibs::Answer::Stop) break;
            if (answer == UnknownBibs::Answer::Use) records.push_back(record);
        }
        // One change, noted as one in the read journal.
        const PlacesEdit noted(m.event_);
        if (!append && !emptyList(kPlaceRunners, kReplacingNumbers)) return;
        for (int record : records) {
            if (m.event_.setFin(record) != kResultsOk) break;
        }
    }

    static constexpr const char* kReplacingNumbers = "Replacing the numbers with an import";
    static constexpr const char* kReplacingTimes = "Replacing the times with an import";

    // An import that replaces one list is refused, as Alt+F2 is, where a place whose runner and
    // time came from one read would part: asked before anything changes. True when refused.
    bool replaceRefused(const char* what) {
        const int together = m.event_.firstTogether(1);
        if (together > 0) m.refused(what, together);
        return together != 0;  // -1: it could not be asked (the link says why)
    }

    // The list imported over emptied, only it, in one step that still refuses to part a place
    // from one read (a read may have come since the question); false, with the word, when not.
    bool emptyList(unsigned halves, const char* what) {
        const int count = halves == kPlaceRunners ? m.event_.getN_bibs() : m.event_.getN_times();
        if (count <= 0) return true;
        ResultsStore::EditorEdit edit;
        edit.kind = ResultsStore::EditKind::EraseFrom;
        edit.place = 1;
        edit.halves = halves;
        edit.seenFinishers = m.event_.getN_bibs();
        edit.seenTimes = m.event_.getN_times();
        const ResultsEditorModel::SeenPlace first = m.placeNow(1);
        edit.seenRecord = first.record;
        edit.seenTime = first.time;
        const ResultsStore::EditDone done = m.event_.editPlaces(edit);
        using Status = ResultsStore::EntryStatus;
        if (done.status == Status::SplitsPair) m.refused(what, done.place);
        else if (done.status == Status::Moved)
            m.placeChanged(1, "Nothing was imported: look at the places again and import the file again.");
        return done.status == Status::Ok;
    }

    void cutFinishers(int p) {
        if (m.event_.getAllocatedMemorySize() > 0 && p < m.event_.getN_bibs()) m.event_.setN_bibs(p, true);
    }
    void cutTimes(int p) {
        if (m.event_.getAllocatedMemorySize() > 0 && p < m.event_.getN_times()) m.event_.setN_times(p, true);
    }

    void importTimes(bool append) {
        m.cancelEdit();
        if (!append && replaceRefused(kReplacingTimes)) return;
        const std::optional<std::string> path = choose(EditorFileKind::Times, false);
        if (!path) return;
        const std::optional<std::string> bytes = readChosen(*path);
        if (!bytes) return;
        const PlacesEdit noted(m.event_);
        int p = append ? m.times() : 0;
        if (!append && !emptyList(kPlaceTimes, kReplacingTimes)) return;
        for (const std::string& line : importLines(*bytes, kImportTimesLineLimit)) {
            const std::optional<int> time = importTimeLine(line);
            if (!time || (m.profile_.importsFilter && outsideWindow(m.event_, *time))) continue;
            if (m.event_.getAllocatedMemorySize() > 0 && p >= m.event_.getAllocatedMemorySize()) {
                logWrite(LOG_ERROR, QV_HERE, __LINE__,
                         "Aborting the times import. Exceeded the allocated size " + std::to_string(p));
                break;
            }
            if (m.event_.setTime(*time) != kResultsOk) break;
            ++p;
        }
        m.event_.changed |= kTimesChanged;
    }

    void importBoth(bool append) {
        m.cancelEdit();
        int p = 0;
        if (append) {
            p = m.finishers();
            if (p != m.times()) {
                m.warning("Can't append.  Don't have same number of bibs as times.");
                return;
            }
        }
        const std::optional<std::string> path = choose(EditorFileKind::Both, false);
        if (!path) return;
        const std::optional<std::string> bytes = readChosen(*path);
        if (!bytes) return;
        UnknownBibs unknown(m.keyLength_);
        std::vector<std::pair<int, int>> entries;  // record, time
        for (const std::string& line : importLines(*bytes, kImportBothLineLimit)) {
            const auto parsed = importBothLine(line);
            if (!parsed || (m.profile_.importsFilter && outsideWindow(m.event_, parsed->second))) continue;
            int record = 0;
            const auto answer = unknown.resolve(parsed->first, p + static_cast<int>(entries.size()), record);
            if (answer == UnknownBibs::Answer::Stop) break;
            if (answer == UnknownBibs::Answer::Use) entries.emplace_back(record, parsed->second);
        }
        const PlacesEdit noted(m.event_);
        cutFinishers(p);
        cutTimes(p);
        std::unordered_map<int, int> firstPlace;
        for (int place = 1; place <= p; ++place) firstPlace.emplace(m.event_.getFin(place), place);
        const bool start = m.event_.type == kEventStart;
        for (const auto& [record, time] : entries) {
            auto it =
                m.profile_.importsFilter && record != 0 && !m.event_.laps ? firstPlace.find(record) : firstPlace.end();
            if (it == firstPlace.end()) {
                // The time first: one the event refuses (a negative one) leaves no runner alone.
                if (m.event_.setTime(time) != kResultsOk || m.event_.setFin(record) != kResultsOk) break;
                ++p;
                firstPlace.emplace(record, p);
                continue;
            }
            const int old = m.event_.getTime(it->second);
            if (start ? time > old : time < old) m.event_.setTime(it->second, time);
        }
    }

    void chipFiles() {
        m.cancelEdit();
        EventResults& e = m.event_;
        std::vector<std::string> names;
        for (const LineList* l = e.chipFiles.get(); l; l = l->next.get()) names.push_back(l->text);
        if (!names.empty()) {
            std::string list = "Chip files:\n";
            for (const std::string& name : names) {
                if (list.size() + name.size() + 1 > kChipListLimit) {
                    list += "...\n";
                    break;
                }
                list += name + "\n";
            }
            if (names.size() > 1) {
                list += "Do you want to make a change?";
                if (ask(ui::BoxKind::YesNo, list) != ui::BoxAnswer::Yes) {
                    loadChipFiles(e);
                    return;
                }
            }
        }
        if (!m.callbacks_.chooseChipFiles) return;
        const auto chosen = m.callbacks_.chooseChipFiles(names.empty() ? std::string() : names.front());
        if (!chosen) return;
        LineListPtr head;
        bool anyName = false;
        for (const std::string& name : *chosen) {
            appendLine(head, name.c_str());
            anyName = anyName || !name.empty();
        }
        e.chipFiles = std::shared_ptr<LineList>(head.release());
        e.chipAutoLoad = Settings.championChipAutoLoad && anyName;
        saveEventChipFiles(e);
        loadChipFiles(e);
    }

    // On Yes, the event's files are read again and the reads since they were written stored
    // again (results_reload.h); the status line says how many. True when reloaded.
    bool reload(const char* question, ResultsLoad what) {
        m.cancelEdit();
        if (ask(ui::BoxKind::YesNo, question) != ui::BoxAnswer::Yes) return false;
        const std::optional<ReadsKept> reads = raceEvents().reloadResults(m.event_, what);
        tellReload(reloadedText(m.event_.name, what), reads);
        return reads && !reads->refused();
    }

    void tellReload(const std::string& what, const std::optional<ReadsKept>& reads) {
        const std::string text = reloadStatusText(what, reads);
        setPaneText(ui::StatusPane::Status, text);
        // The editor's own line keeps it in sight (QVServer's connection text takes the pane),
        // whole or saying where to read it whole.
        m.reloadNote_ = reloadNoteText(what, reads);
        // Reads that could not be stored again, a reload refused, or what a shorter line leaves
        // out, are not left to a status line.
        if (!reads || reads->lost > 0 || reads->refused() || m.reloadNote_ != text)
            NOTICE(LOG_WARNING, QV_HERE, "%s", text.c_str());
    }

    void loadAllEvents() {
        m.cancelEdit();
        if (!m.profile_.loadsAllEvents) {
            m.info(kLoadAllEventsElsewhere);
            return;
        }
        ReadsKept all;
        for (EventResults* e : raceEvents().all()) {
            unsigned changed;
            {
                auto lock = e->hold();
                changed = e->changed;
            }
            if (changed != 0 && ask(ui::BoxKind::YesNo, "Results in memory from event " + e->name +
                                                            " have changed\r\nReload from disk?") != ui::BoxAnswer::Yes)
                continue;
            const std::optional<ReadsKept> reads = raceEvents().reloadResults(*e, ResultsLoad::Both);
            if (!reads || reads->refused()) {
                tellReload(reloadedText(e->name, ResultsLoad::Both), reads);
                continue;
            }
            all.kept += reads->kept;
            all.lost += reads->lost;
            all.typedGone += reads->typedGone;
            all.timesWaiting += reads->timesWaiting;
        }
        tellReload("the results of every event", all);
    }

    void save() {
        m.cancelEdit();
        if (!Settings.saveAllResults || !m.profile_.savesAllEvents) {
            (void)m.event_.save();
            return;
        }
        for (LocalEventResults* e = eventList; e; e = e->next()) {
            auto lock = e->hold();
            e->changed |= kFinishOrderChanged | kTimesChanged;
        }
        if (Settings.saveAsciiBibs) saveAllFna(eventList);
        (void)saveAllResults(eventList);
    }

    // Says in the status pane whether the save reached the files.
    void reportSave() {
        if (!m.profile_.savesAllEvents) return;
        if (!Settings.saveAllResults) {
            showSaveStatus(resultsWritten(m.event_), "the results of " + m.event_.name);
            return;
        }
        bool written = true;
        for (LocalEventResults* e = eventList; e; e = e->next()) written = resultsWritten(*e) && written;
        showSaveStatus(written, "the results of every event");
    }

    void saveAsciiBibs() {
        if (Settings.saveAllResults) {
            saveAllFna(eventList);
            return;
        }
        unsigned before;
        {
            auto lock = m.event_.hold();
            before = m.event_.changed;
            m.event_.changed |= kFinishOrderChanged;
        }
        writeresascii(m.event_, raceFolder);
        auto lock = m.event_.hold();
        m.event_.changed = (m.event_.changed & ~kFinishOrderChanged) | (before & kFinishOrderChanged);
    }
};

EditorAction ResultsEditorModel::fileCommand(EditorCommand command) {
    using C = EditorCommand;
    EditorAction action;
    action.repaint = true;
    ResultsEditorFiles files{*this};
    switch (command) {
    case C::Save:
        files.save();
        files.reportSave();
        break;
    case C::SaveNumbers: event_.saveBibs(); break;
    case C::SaveTimes: event_.saveTimes(); break;
    case C::SaveBoth:
        if (!profile_.savesAllEvents) {
            files.save();
            break;
        }
        cancelEdit();
        (void)event_.save();
        break;
    case C::SaveAsciiBibs: files.saveAsciiBibs(); break;
    case C::LoadNumbers:
        if (files.reload("Reload bib numbers?", ResultsLoad::FinishOrder)) {
            auto lock = event_.hold();
            event_.changed |= kFinishOrderChanged;
        }
        break;
    case C::LoadTimes:
        if (files.reload("Reload times?", ResultsLoad::Times)) {
            auto lock = event_.hold();
            event_.changed |= kTimesChanged;
        }
        break;
    case C::LoadBoth:
    case C::LoadBothF9: (void)files.reload("Reload numbers and times?", ResultsLoad::Both); break;
    case C::LoadAllEvents: files.loadAllEvents(); break;
    case C::ExportNumbers: files.exportFile(EditorFileKind::Numbers); break;
    case C::ExportTimes: files.exportFile(EditorFileKind::Times); break;
    case C::ExportBoth: files.exportFile(EditorFileKind::Both); break;
    case C::ImportNumbersAppend:
    case C::ImportNumbersReplace: files.importNumbers(command == C::ImportNumbersAppend); break;
    case C::ImportTimesAppend:
    case C::ImportTimesReplace: files.importTimes(command == C::ImportTimesAppend); break;
    case C::ImportBothAppend:
    case C::ImportBothReplace: files.importBoth(command == C::ImportBothAppend); break;
    case C::LoadChipFile: files.chipFiles(); break;
    default: action.repaint = false; break;
    }
    recordCounts();
    return action;
}
