#include "racedb/event_definitions.h"

#include "core/debug_log.h"
#include "core/dictionary.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/line_list.h"
#include "core/line_reader.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/sounds.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"
#include "racedb/results_store.h"
#include "racedb/race_events.h"
#include "racedb/race_files.h"
#include "racedb/race_parts.h"
#include "racedb/race_windows.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <strings.h>
#include <vector>

namespace fs = std::filesystem;

// ---- Location questions ----

class LocationQuestion {
public:
    enum class Step { KeepMapping, ChooseEvent, FirstEvent, Done };

    Step step = Step::ChooseEvent;
    std::string location;
    std::shared_ptr<ui::AnswerSlot> slot;
    ui::Question asked;                   // the chooser, as it is put up again
    std::vector<std::string> lineEvents;  // the event of each line of the chooser
    // Done: the event chosen (empty for none) and what was said of the first event; or the
    // location's reads set aside; or, for the mapping file's question, look the location up
    // afresh.
    std::string chosen;
    FirstEventAnswer firstEvent = FirstEventAnswer::NotAsked;
    bool ignored = false;
    bool lookAgain = false;
};

namespace {

// The chooser questions still open, one per location, and the question whether to keep the
// mapping file that every unmapped location waits for while it is open.
std::vector<std::shared_ptr<LocationQuestion>> openQuestions;
std::shared_ptr<LocationQuestion> mappingWait;
// The locations whose reads the user set aside.
std::vector<std::string> ignoredLocations;

std::shared_ptr<LocationQuestion> openQuestionFor(const std::string& location) {
    for (auto& q : openQuestions)
        if (strcasecmp(q->location.c_str(), location.c_str()) == 0) return q;
    return nullptr;
}

void forget(const LocationQuestion& done) {
    std::erase_if(openQuestions, [&](const auto& q) { return q.get() == &done; });
}

// Takes the question on as far as the user has answered it.
void advance(LocationQuestion& q) {
    while (q.step != LocationQuestion::Step::Done) {
        std::optional<ui::Answer> answer = q.slot->answer();
        if (!answer) {
            if (!q.slot->withdrawn()) return;
            q.step = LocationQuestion::Step::Done;
            break;
        }
        switch (q.step) {
        case LocationQuestion::Step::KeepMapping:
            q.lookAgain = true;
            q.step = LocationQuestion::Step::Done;
            break;
        case LocationQuestion::Step::ChooseEvent: {
            if (answer->button == ui::BoxAnswer::No) {
                ignoreLocation(q.location);
                q.ignored = true;
                q.step = LocationQuestion::Step::Done;
                break;
            }
            if (answer->button != ui::BoxAnswer::Ok) {
                q.step = LocationQuestion::Step::Done;
                break;
            }
            const int line = answer->choice;
            EventResults* e = line >= 0 && line < static_cast<int>(q.lineEvents.size())
                                  ? raceEvents().byName(q.lineEvents[static_cast<size_t>(line)])
                                  : nullptr;
            if (e) {
                DebugLog("location:%s/%s", e->name.c_str(), q.location.c_str());
                if (Dictionary* mapping = raceParts().locationMapping()) {
                    mapping->add(q.location, e->name);
                    // Dictionary::save is true when the file could not be written. The mapping
                    // is a race file: a workstation sends it to the server.
                    if (mapping->save() || !raceFiles().save("events_mapping.ini"))
                        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                                 "Could not save the location " + q.location + " of event " + e->name);
                }
                q.chosen = e->name;
                q.step = LocationQuestion::Step::Done;
                break;
            }
            char text[kMessageBoxBuffer];
            std::snprintf(text, sizeof text,
                          "No matching Quoravel event for\nlocation \"%s\".\nWill place data in first event. Okay?",
                          q.location.c_str());
            auto slot = std::make_shared<ui::AnswerSlot>();
            if (!raceWindows().askAboutLocation(
                    ui::Question{.kind = ui::BoxKind::YesNoAlert, .caption = kProductCaption, .text = text}, slot)) {
                q.step = LocationQuestion::Step::Done;
                break;
            }
            warningBeep();
            q.slot = std::move(slot);
            q.step = LocationQuestion::Step::FirstEvent;
            break;
        }
        case LocationQuestion::Step::FirstEvent:
            q.firstEvent =
                answer->button == ui::BoxAnswer::Yes ? FirstEventAnswer::Agreed : FirstEventAnswer::Declined;
            q.step = LocationQuestion::Step::Done;
            break;
        case LocationQuestion::Step::Done: break;
        }
    }
    forget(q);
}

LocationEvent found(EventResults* e) { return {LocationEvent::State::Found, e, nullptr, FirstEventAnswer::NotAsked}; }
LocationEvent waiting(std::shared_ptr<LocationQuestion> q) {
    return {LocationEvent::State::Waiting, nullptr, std::move(q), FirstEventAnswer::NotAsked};
}

// Puts the event chooser up for the location: the events as the Select Event dialog lists
// them, the first selected. Null when no question can be asked.
std::shared_ptr<LocationQuestion> askForEvent(const std::string& location, const std::string& device) {
    auto q = std::make_shared<LocationQuestion>();
    q->location = location;
    q->slot = std::make_shared<ui::AnswerSlot>();
    ui::Question question;
    question.caption = "Select event you want mapped to \"" + location + "\"";
    question.text = "Location \"" + location + "\" of " + device +
                    ".\nIts reads wait until you choose their event; all other reads go on.\n"
                    "Later (Esc) keeps them waiting. Ignore these reads sets this location aside;\n"
                    "Tools > Chip options > Reads without an event takes them back.";
    question.later = true;
    question.noButton = "Ignore these reads";
    int number = 0;
    for (EventResults* e : raceEvents().all()) {
        char line[64];
        if (e->select) {
            question.choices.push_back("Select Event -> " + e->name);
        } else {
            std::snprintf(line, sizeof line, "             %2d ", ++number);
            question.choices.push_back(line + e->name);
        }
        q->lineEvents.push_back(e->name);
    }
    question.selected = question.choices.empty() ? -1 : 0;
    q->asked = question;
    openQuestions.push_back(q);
    if (!raceWindows().askAboutLocation(question, q->slot)) {
        forget(*q);
        return nullptr;
    }
    warningBeep();
    return q;
}

// Puts a question that the user put off up again.
void putUpAgain(LocationQuestion& q, bool focus) {
    q.slot->putOff(false);
    ui::Question question = q.asked;
    question.takesFocus = focus;
    if (!raceWindows().askAboutLocation(question, q.slot)) q.slot->putOff();
}

bool sameLocation(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

LocationEvent ignoredLocation() {
    return {LocationEvent::State::Ignored, nullptr, nullptr, FirstEventAnswer::NotAsked};
}

}  // namespace

bool askAgainAboutLocation(const std::string& location) {
    std::shared_ptr<LocationQuestion> open = openQuestionFor(location);
    if (!open || !questionOpen(open) || open->step != LocationQuestion::Step::ChooseEvent) return false;
    putUpAgain(*open, true);
    return true;
}

std::vector<std::string> locationsAsked() {
    std::vector<std::string> asked;
    for (const auto& q : openQuestions)
        if (q->step == LocationQuestion::Step::ChooseEvent && !q->slot->answer() && !q->slot->withdrawn())
            asked.push_back(q->location);
    return asked;
}

void ignoreLocation(const std::string& location) {
    if (!locationIgnored(location)) ignoredLocations.push_back(location);
}

bool locationIgnored(const std::string& location) {
    for (const std::string& ignored : ignoredLocations)
        if (sameLocation(ignored, location)) return true;
    return false;
}

void takeBackLocation(const std::string& location) {
    std::erase_if(ignoredLocations, [&](const std::string& ignored) { return sameLocation(ignored, location); });
}

bool questionOpen(const std::shared_ptr<LocationQuestion>& question) {
    if (!question) return false;
    advance(*question);
    return question->step != LocationQuestion::Step::Done;
}

LocationEvent lookUpLocation(const std::string& location, const std::string& device,
                             const std::shared_ptr<LocationQuestion>& waited) {
    if (waited) {
        if (questionOpen(waited)) return waiting(waited);
        if (waited->ignored) return ignoredLocation();
        if (!waited->lookAgain) {
            if (EventResults* e = waited->chosen.empty() ? nullptr : raceEvents().byName(waited->chosen)) return found(e);
            return {LocationEvent::State::None, nullptr, nullptr, waited->firstEvent};
        }
    }
    if (EventResults* byName = raceEvents().byName(location)) return found(byName);

    // Until the user has said whether to keep the mapping file, no location is looked up in it.
    if (std::shared_ptr<ui::AnswerSlot> keep = raceParts().mappingQuestion()) {
        if (!mappingWait || mappingWait->slot != keep) {
            mappingWait = std::make_shared<LocationQuestion>();
            mappingWait->step = LocationQuestion::Step::KeepMapping;
            mappingWait->slot = keep;
        }
        return waiting(mappingWait);
    }
    // A question answered since the last look has left its event in the mapping.
    std::shared_ptr<LocationQuestion> open = openQuestionFor(location);
    if (open && questionOpen(open)) {
        // A new read of the location puts a question that was put off up again.
        if (open->slot->isPutOff() && open->step == LocationQuestion::Step::ChooseEvent) putUpAgain(*open, false);
        return waiting(open);
    }
    if (Dictionary* mapping = raceParts().locationMapping())
        if (std::optional<std::string> mapped = mapping->get(location))
            if (EventResults* e = raceEvents().byName(*mapped)) return found(e);
    if (locationIgnored(location)) return ignoredLocation();
    std::shared_ptr<LocationQuestion> asked = askForEvent(location, device);
    if (!asked) return {};
    return waiting(std::move(asked));
}

void withdrawLocationQuestions() {
    for (auto& q : openQuestions) q->slot->withdraw();
    openQuestions.clear();
    mappingWait.reset();
    ignoredLocations.clear();
}

// ---- Chip-file lists ----

namespace {

std::string chipListPath(const EventResults& event) {
    if (!isSafeEventName(event.name)) return {};
    return raceFolder + event.name + ".INI";
}

// True when the file lies directly in the race folder (links resolved).
bool inRaceFolder(const std::string& file) {
    std::string folderText = raceFolder;
    while (folderText.size() > 1 && folderText.back() == '/') folderText.pop_back();
    if (folderText.empty()) return false;
    std::error_code ec;
    fs::path folder = fs::weakly_canonical(fs::absolute(folderText, ec), ec);
    if (ec) return false;
    fs::path parent = fs::weakly_canonical(fs::absolute(file, ec), ec).parent_path();
    return !ec && parent == folder;
}

std::atomic<bool> chipLoadRunning{false};

}  // namespace

void readEventChipFiles(EventResults& event) {
    std::string path = chipListPath(event);
    FILE* file = path.empty() ? nullptr : platform::openFile(path, "r");
    if (!file) return;
    LineListPtr list;
    std::string line;
    while (readLine(line, 80, file)) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        size_t equals = line.find('=');
        if (equals == std::string::npos || line.compare(0, equals, "ChipFile") != 0) continue;
        appendLine(list, line.c_str() + equals + 1);
        if (Settings.championChipAutoLoad) event.chipAutoLoad = 1;
    }
    std::fclose(file);
    if (list) event.chipFiles = std::shared_ptr<LineList>(std::move(list));
}

void saveEventChipFiles(EventResults& event) {
    std::string path = chipListPath(event);
    if (path.empty()) return;
    std::string text;
    for (const LineList* n = event.chipFiles.get(); n; n = n->next.get()) text += "ChipFile=" + n->text + "\r\n";
    if (!platform::writeFileAtomically(platform::resolveExistingPath(path), text))
        logWrite(LOG_ERROR, QV_HERE, __LINE__, "Can't write " + path);
}

bool loadChipFiles(EventResults& event) {
    bool expected = false;
    if (!chipLoadRunning.compare_exchange_strong(expected, true)) return true;
    struct Release {
        ~Release() { chipLoadRunning = false; }
    } release;

    if (!event.chipFiles) return false;
    std::shared_ptr<LineList> files = event.chipFiles;
    RaceParts& parts = raceParts();
    for (const LineList* n = files.get(); n; n = n->next.get()) {
        const std::string& name = n->text;
        FILE* file = platform::openFile(name, "r");
        if (!file) {
            if (!Settings.championChipAutoLoad) infoBox("Can't find chip results file: %s", name.c_str());
            continue;
        }
        std::string line;
        while (readLine(line, 512, file)) {
            if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
            if (parts.parseChipLine(line, &event)) break;
        }
        std::fclose(file);
        if (!event.chipAutoLoad) continue;
        // Only a chip file of the race folder is the race's to delete.
        std::string actual = platform::resolveExistingPath(name);
        if (inRaceFolder(actual)) {
            std::remove(actual.c_str());
        } else {
            logWrite(LOG_WARNING, QV_HERE, __LINE__, "Chip file outside the race folder kept: " + actual);
        }
    }
    return true;
}
