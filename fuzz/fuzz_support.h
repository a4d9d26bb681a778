#pragma once
// What the fuzz targets share: a private settings store and the headless UI, a work folder
// that takes the files the program writes in the current folder, and a fresh race per input
// (its own folder, removed afterwards), so that no input leaves anything for the next.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class RecordEngine;
class EngineResultsView;
class EventResults;

namespace qvfuzz {

// Once per process: settings store, cache folder and current folder in a temporary folder,
// removed at exit.
void initOnce();

std::string_view textOf(const uint8_t* data, size_t size);
// The lines of a text (LF or CR LF ended).
std::vector<std::string> linesOf(std::string_view text);

// A race for one input. Its folder holds RACE.frm (Bib: unique right-justified digit search
// field of 5, Name 20, Sex 1, Age 3, Chip: search field of 12) and RACE.DTA (the bandit record
// and runners 1 to 20) until the target writes its own.
class Race {
public:
    Race();
    ~Race();
    Race(const Race&) = delete;
    Race& operator=(const Race&) = delete;

    const std::string& folder() const { return folder_; }
    std::string path(const std::string& name) const { return folder_ + name; }
    void write(const std::string& name, std::string_view bytes) const;
    void remove(const std::string& name) const;

    // Opens the race's database as the program does: the form, the data file and its keys,
    // the bib index and the results stores' view of it. False when the form cannot be used.
    bool open();
    RecordEngine& db() { return *database_; }
    // Adds the events Start and 5K (sized for the records) to the race's events.
    void addEvents();
    EventResults* event(const std::string& name);

    static std::string formText();
    static std::string record(const std::string& bib, const std::string& name, const std::string& sex,
                              const std::string& age, const std::string& chip);

private:
    std::string folder_;
    std::unique_ptr<RecordEngine> database_;
    std::unique_ptr<EngineResultsView> view_;
};

}  // namespace qvfuzz
