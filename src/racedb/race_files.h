#pragma once
// How the engine and the windows reach a file of the open race (its rules, layout, field
// definitions, event mapping, listings): by its name inside the race folder. QVServer works
// on the race folder itself (LocalRaceFiles); QVClient fills the same interface with its
// server link, fetching a file it does not have and sending back a file it saved.
//
// Names are relative to the race folder and may hold sub-folders; a name that is absolute
// or leads out of the race folder is refused.
//
// Who uses it: windows and listings that read or save a race file, and the engine's loaders
// of the race's rules and definitions, through raceFiles() (installed by the program's wiring).

#include <string>
#include <string_view>

class RaceFiles {
public:
    virtual ~RaceFiles() = default;

    // The local path of the race file, ready to be read: empty when the file does not exist
    // (nor, for a client, on the server) or the name is refused.
    virtual std::string openForReading(std::string_view name) = 0;
    // The local path to write the race file to; empty when the name is refused.
    virtual std::string pathForWriting(std::string_view name) = 0;
    // The file at pathForWriting(name) is complete: a client sends it to the server. False
    // when that failed.
    virtual bool save(std::string_view name) = 0;
    // The local path of the race file as it is now, for a person to view or edit (it need not
    // exist): a client fetches it again over an older copy, so none is shown of a file the server
    // no longer has. Empty when the name is refused.
    virtual std::string pathToEdit(std::string_view name) { return pathForWriting(name); }
};

// The race folder of the open race.
class LocalRaceFiles : public RaceFiles {
public:
    std::string openForReading(std::string_view name) override;
    std::string pathForWriting(std::string_view name) override;
    bool save(std::string_view name) override;
};

// The installed race files; a LocalRaceFiles until another is installed. Not owned.
RaceFiles& raceFiles();
void installRaceFiles(RaceFiles* files);

// True for a name that stays inside the race folder: not empty, not absolute, no ".."
// part, no drive letter.
bool isRaceFileName(std::string_view name);
