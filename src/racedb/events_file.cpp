/*
 * Loads the race's events into eventList, sizes their arrays and saves and frees them.
 * get_events() first saves and frees a loaded list, then tries the events table, then the older
 * text file, and last makes a single event. In the text file each line is one event: its first
 * word is the name and the others are keywords that set fields. readEventDefinitions() reads a
 * folder's definitions in a similar order but hands them to the caller and leaves eventList alone.
 * get_space() and grow_space() fit the arrays to the record count, and free_events() saves before
 * it deletes.
 */
#include "racedb/events_file.h"

#include "core/debug_log.h"
#include "core/line_reader.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/time_text.h"
#include "platform/file_access.h"
#include "racedb/database_lock.h"
#include "racedb/event_definitions.h"
#include "racedb/events_xml.h"
#include "racedb/read_journal.h"
#include "racedb/result_files.h"
#include "racedb/results_database_interface.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kOlderLineLimit = 127;  // 126 characters a line
constexpr size_t kMaxWords = 10;
constexpr size_t kMaxWordLength = 23;

// Words past the tenth are ignored, and the part of a word beyond 23 characters is dropped, not
// made into another word. No returned word is empty, so applyWords can look at a word's first
// character unchecked.
std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size() && words.size() < kMaxWords) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        size_t end = line.find(' ', i);
        if (end == std::string::npos) end = line.size();
        words.push_back(line.substr(i, std::min(end - i, kMaxWordLength)));
        i = end;
    }
    return words;
}

// Needs at least one word. Keywords match by their first letters in any case, so "Laps" and "LAP"
// are the same, and a word that matches nothing is skipped. The name in words[0] keeps its case.
void applyWords(EventResults& e, std::vector<std::string>& words) {
    e.name = words[0];
    for (size_t i = 1; i < words.size(); ++i) {
        std::string& w = words[i];
        for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const bool hasNext = i + 1 < words.size();
        auto startsWith = [&w](const char* prefix) { return w.rfind(prefix, 0) == 0; };
        // Moves i on to the argument, so the loop does not read it again as a keyword or an entry
        // count. Call it only when another word follows.
        auto nextNumber = [&]() { return std::atoi(words[++i].c_str()); };
        // A number that no keyword has consumed is the event's entry count.
        if (std::isdigit(static_cast<unsigned char>(w[0]))) {
            setEventNumberFromFile(e, w);
        } else if (startsWith("SEL")) {
            e.select = 1;
        } else if (startsWith("LAP")) {
            e.laps = 1;
        } else if (startsWith("STAR") || startsWith("LAS")) {
            e.type = kEventStart;
        } else if (startsWith("SPL")) {
            e.type = kEventSplit;
        } else if (startsWith("FIN") || startsWith("FIR")) {
            e.type = kEventFinish;
        } else if (startsWith("PC") || startsWith("EAR")) {
            e.ear = hasNext ? nextNumber() : 1;
        } else if (startsWith("MAT")) {
            if (!hasNext) continue;
            // One number sets both mats, and a second replaces mat_2: "MAT 3 4" gives 3 and 4,
            // while "MAT 3 SEL" gives 3 and 3.
            e.mat_1 = e.mat_2 = nextNumber();
            if (i + 1 < words.size() && std::isdigit(static_cast<unsigned char>(words[i + 1][0])))
                e.mat_2 = nextNumber();
        } else if (startsWith("BOX")) {
            // A box letter is stored as a mat number: 'A' is 65, so it gives 1, and 'C' gives 3.
            if (hasNext) e.mat_1 = e.mat_2 = std::toupper(static_cast<unsigned char>(words[++i][0])) - 64;
        } else if (startsWith("ROU") || startsWith("PAS")) {
            if (hasNext) e.round = nextNumber();
        } else if (startsWith("GRO")) {
            if (hasNext) e.groupid = nextNumber();
        } else if (startsWith("MIN")) {
            // Without a time after it the window stays as it was.
            if (hasNext) e.time_1 = parseTimeText(words[++i], false);
        } else if (startsWith("MAX")) {
            if (hasNext) e.time_2 = parseTimeText(words[++i], false);
        }
    }
}

// Reads the older events file into a list; null when it is missing or holds no event.
LocalEventResults* readOlderEventsFile(const std::string& folder) {
    FILE* file = platform::openFile(folder + kOlderEventsFile, "r");
    if (!file) return nullptr;
    LocalEventResults* head = nullptr;
    LocalEventResults* tail = nullptr;
    int ordinal = 0;
    const int capacity = resultsRecordCount() + 10;
    std::string line;
    while (readLine(line, kOlderLineLimit, file)) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::vector<std::string> words = wordsOf(line);
        if (words.empty()) continue;
        if (!isSafeEventName(words[0])) {
            warningBox("An event name cannot hold a path: %s", words[0].c_str());
            continue;
        }
        auto* e = new LocalEventResults();
        // The default size comes before the words, so an entry count on the line can replace it.
        e->AllocateNewMemorySize(capacity);
        applyWords(*e, words);
        // A select event shares the ordinal of the plain event before it: plain, select, plain
        // gives 1, 1, 2. Select events ahead of the first plain one get 0.
        if (!e->select) ++ordinal;
        e->ordinal = ordinal;
        readEventChipFiles(*e);
        if (tail) tail->setNext(e);
        else head = e;
        tail = e;
    }
    std::fclose(file);
    return head;
}

}  // namespace

void setEventNumberFromFile(EventResults& event, const std::string& number) {
    // strtoll stops at the first character that is not a digit and saturates on overflow, so an
    // overlong number still ends at the limit below. The INT_MIN floor keeps the cast to int in
    // range for a negative value.
    long long value = std::strtoll(number.c_str(), nullptr, 10);
    if (value > kMaxEventNumber) {
        warningBox("Event %s: %lld entries are more than an event can hold; %d are used.", event.name.c_str(), value,
                   kMaxEventNumber);
        value = kMaxEventNumber;
    }
    event.AllocateNewMemorySize(static_cast<int>(std::max<long long>(value, INT_MIN)));
    // The size was given explicitly, so it no longer counts as the default.
    event.setFlag(kNumberDefault, false);
}

std::vector<std::unique_ptr<EventResults>> readEventDefinitions(const std::string& folder) {
    LocalEventResults* head = readEventsXmlList(folder);
    if (!head) head = readOlderEventsFile(folder);
    std::vector<std::unique_ptr<EventResults>> events;
    while (head) {
        LocalEventResults* next = head->next();
        // Each event gets its own owner, so the chain is cut; otherwise an event could point at a
        // neighbour already freed.
        head->setNext(nullptr);
        events.emplace_back(head);
        head = next;
    }
    return events;
}

void get_events() {
    // Held to the end, so the old list is saved and the new one built under a single lock.
    std::lock_guard lock(globalLock);
    if (eventList) rewriteAndFreeEvents();
    if (EventsTableRead()) return;
    DebugLog("Get events");
    LocalEventResults* head = readOlderEventsFile(raceFolder);
    if (!head) {
        // No older file, or one without events: the race has one event, "TIME".
        head = new LocalEventResults("TIME");
        head->AllocateNewMemorySize(resultsRecordCount() + 10);
    }
    eventList = head;
    for (LocalEventResults* e = head; e; e = e->next()) {
        for (LocalEventResults* later = e->next(); later; later = later->next()) {
            if (later->name == e->name) {
                warningBox("Two events have the same name: %s", e->name.c_str());
                // Only the first pair found is reported. The list is already in place and keeps
                // both events.
                return;
            }
        }
    }
}

void get_space() {
    const int capacity = resultsRecordCount() + 10;
    for (LocalEventResults* e = eventList; e; e = e->next()) {
        // The arrays must have their size before the results are read into them.
        e->AllocateNewMemorySize(capacity);
        readres(*e, raceFolder);
    }
}

// Only an event whose size does not exceed the record count grows. With 500 records a size of 500
// becomes 510 and then lasts until there are 510 records, so the arrays are not reallocated for
// every new one.
void grow_space() {
    const int records = resultsRecordCount();
    for (LocalEventResults* e = eventList; e; e = e->next())
        if (e->getAllocatedMemorySize() <= records) e->AllocateNewMemorySize(records + 10);
}

// The text copies and the save need the events, so both come before the deletion. The list is
// freed even when the save reports failure; the return value is what tells the caller.
bool free_events() {
    if (Settings.saveAsciiBibs)
        for (LocalEventResults* e = eventList; e; e = e->next())
            if (e->getAllocatedMemorySize() != 0) writeresascii(*e, raceFolder);
    const bool written = saveRaceResults();
    while (eventList) {
        LocalEventResults* next = eventList->next();
        delete eventList;
        eventList = next;
    }
    return written;
}

// free_events is passed as a callback, so the journal's call receives the save's result; callers
// of this function get none.
void rewriteAndFreeEvents() { (void)readJournal().saveThenStartFresh(free_events); }
