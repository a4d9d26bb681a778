/*
 * Gives each fuzz input a race of its own on top of a temporary work folder that the process makes
 * once. Constructing a Race runs initOnce(), makes a subfolder, writes a default form and data
 * file there and points the program's global race folder and name at it. A target may then
 * overwrite those files before open() builds the engine, the indexes and the results view from
 * them. The program keeps much of this state in globals, so the destructor has to undo it before
 * the next input, and only one Race should exist at a time.
 */
#include "fuzz_support.h"

#include "core/text_variables.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/results_database_from_state.h"
#include "racedb/events_file.h"
#include "racedb/record_engine.h"
#include "racedb/record_index.h"
#include "racedb/results_database_interface.h"
#include "racedb/results_store.h"
#include "racedb/update_rules.h"
#include "timing/chip_formats.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qvfuzz {

namespace {

// Empty until initOnce() has made the folder; removeWorkFolder() relies on that to delete nothing
// before then.
fs::path workFolder;

void removeWorkFolder() {
    std::error_code ec;
    if (!workFolder.empty()) fs::remove_all(workFolder, ec);
}

// Cutting comes first, so the padding length cannot wrap below zero. Overlong text loses its end
// even when right-justified: at length 5, "123456" becomes "12345", while "7" becomes four spaces
// and "7".
std::string fitted(std::string text, size_t length, bool right) {
    if (text.size() > length) text.resize(length);
    return right ? std::string(length - text.size(), ' ') + text : text + std::string(length - text.size(), ' ');
}

std::string formEntry(const std::string& kind, int row, int col, int length, const std::string& text) {
    return kind + "\r\n" + std::to_string(row) + " " + std::to_string(col) + "\r\n7\r\n" + std::to_string(length) +
           "\r\n" + text + "\r\n";
}

}  // namespace

void initOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    std::string tmpl = (fs::temp_directory_path() / "qvfuzz-XXXXXX").string();
    // mkdtemp replaces the X's inside tmpl itself, so tmpl holds the real folder name afterwards.
    if (!::mkdtemp(tmpl.data())) std::abort();
    workFolder = tmpl;
    fs::create_directories(workFolder / "config");
    ::setenv("XDG_CONFIG_HOME", (workFolder / "config").c_str(), 1);
    // A workstation's work folders (under the cache folder) are the target's too.
    fs::create_directories(workFolder / "cache");
    ::setenv("XDG_CACHE_HOME", (workFolder / "cache").c_str(), 1);
    // Logs, Debug.txt and listing output land in the current folder.
    fs::current_path(workFolder);
    std::atexit(removeWorkFolder);
}

std::string_view textOf(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

// Blank lines are kept, but a final LF adds no extra one: "a\r\n\nb\n" gives "a", "" and "b", and
// empty text gives no lines.
std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The lengths of the five data fields (5, 20, 1, 3, 12) must match the widths in record(), or the
// default data file no longer fits this form.
std::string Race::formText() {
    return formEntry("81", 24, 80, 0, "") + formEntry("0", 2, 1, 3, "Bib") + formEntry("39", 2, 10, 5, "") +
           formEntry("0", 3, 1, 4, "Name") + formEntry("5", 3, 10, 20, "") + formEntry("0", 4, 1, 3, "Sex") +
           formEntry("3", 4, 10, 1, "") + formEntry("0", 5, 1, 3, "Age") + formEntry("9", 5, 10, 3, "") +
           formEntry("0", 6, 1, 4, "Chip") + formEntry("15", 6, 10, 12, "") + "\f";
}

// Each record is 41 characters plus CR LF, 43 bytes whatever the arguments, because fitted() cuts
// or pads every field.
std::string Race::record(const std::string& bib, const std::string& name, const std::string& sex,
                         const std::string& age, const std::string& chip) {
    return fitted(bib, 5, true) + fitted(name, 20, false) + fitted(sex, 1, false) + fitted(age, 3, true) +
           fitted(chip, 12, false) + "\r\n";
}

Race::Race() {
    initOnce();
    std::string tmpl = (workFolder / "race-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    // The ending slash matters: path(), write() and remove() simply append the file name.
    folder_ = tmpl + "/";
    LoadSettings();
    Settings.chipFields = 5;
    ui::HeadlessUi::instance().reset();
    write("RACE.frm", formText());
    // The blank record goes first, so runner i sits at zero-based position i; runner 3 is "M",
    // aged 23, with chip "C3".
    std::string data = record("", "", "", "", "");
    for (int i = 1; i <= 20; ++i)
        data += record(std::to_string(i), "Runner " + std::to_string(i), i % 2 ? "M" : "F", std::to_string(20 + i),
                       "C" + std::to_string(i));
    write("RACE.DTA", data);
    raceFolder = folder_;
    raceName = "RACE";
}

// The global results pointer is cleared before the view it points to is destroyed, and the view
// goes before the engine.
Race::~Race() {
    flush_eelist();
    setCustomVariables(nullptr);
    clearUnresolvedVariables();
    resetEventsMapping();
    free_events();
    setResultsDatabase(nullptr);
    view_.reset();
    database_.reset();
    dbState().clear();
    raceFolder.clear();
    raceName.clear();
    std::error_code ec;
    fs::remove_all(folder_, ec);
    ui::HeadlessUi::instance().reset();
}

void Race::write(const std::string& name, std::string_view bytes) const {
    std::ofstream out(folder_ + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Race::remove(const std::string& name) const {
    std::error_code ec;
    fs::remove(folder_ + name, ec);
}

// Only a thrown C string counts as an unusable form; other exceptions pass through. After false no
// engine has been stored, so db() must not be used.
bool Race::open() {
    try {
        database_ = std::make_unique<RecordEngine>(path("RACE.frm"));
    } catch (const char*) {
        dbState().clear();
        return false;
    }
    openDataFileHandle();
    loadDTA();
    buildBibIndex();
    view_ = std::make_unique<EngineResultsView>();
    setResultsDatabase(view_.get());
    return true;
}

// Call after open(), since the size comes from the loaded record count: 21 records give events
// sized 31. Each event is appended at the tail, so on an empty list "Start" becomes the head and
// receives the start type below.
void Race::addEvents() {
    for (const char* name : {"Start", "5K"}) {
        auto* e = new LocalEventResults(name, dbState().n_records + 10);
        LocalEventResults* last = eventList;
        while (last && last->next()) last = last->next();
        if (last) last->setNext(e);
        else eventList = e;
    }
    eventList->type = kEventStart;
}

EventResults* Race::event(const std::string& name) { return findResdefByName(name); }

}  // namespace qvfuzz
