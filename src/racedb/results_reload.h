#pragma once
// Reloads of an event's result files while the race is open: the results editor's F9
// ("Reload numbers and times") and its siblings that reload the finish order or the times, and
// a workstation's "load", "loadBibs" and "loadTimes". A load alone would drop every read
// stored in the event since its files were written; the read journal holds each of them (a
// device read as it was stored, a workstation's read as it was sent), and they are stored
// again right after the load, in one step under the event's lock that no read comes between,
// as an opening after a crash puts the journal's reads back. A workstation's read put back
// keeps its id; one that cannot be stored again answers "stored" no more (sent_reads.h).
//
// For that the journal knows, for each event and each of its two lists, up to which of its
// reads the files hold: every write of result files notes it (result_files.h: a save of the
// whole race, of one event or of one list). Where the two lists were written at different
// points with reads of the event between them, the files no longer pair those reads' runners
// with their times: the reload is refused, saying how many, and changes nothing.

#include <optional>
#include <string>

class EventResults;

// What a reload reads: both lists, the finish order or the times.
enum class ResultsLoad { Both, FinishOrder, Times };

// What became of the reads a reload stored again: kept, or not stored again (logged); or,
// with `apart` above 0, the reload was refused: that many reads are in one list's file only.
struct ReadsKept {
    int kept = 0;
    int lost = 0;
    int apart = 0;
    bool operator==(const ReadsKept&) const = default;
};

// What the desk that asked for the reload shows: `what` names what was reloaded ("the results
// of 5K"); no reads when the load failed.
std::string reloadStatusText(const std::string& what, const std::optional<ReadsKept>& reads);
// "the results of 5K", "the bib numbers of 5K", "the times of 5K".
std::string reloadedText(const std::string& event, ResultsLoad what);

// The reload of one of the race's own events (LocalRaceEvents::reloadResults): the load, which
// sets the event's places whole from the files, then the reads the journal holds since the
// files were written go back into the event through the devices' part of the race
// (RaceParts::storeReadsAgain). After a load of one list the reads go into a copy of the event
// as its files hold it, and the event's places are set whole to the list read as the copy then
// holds it and the other list as it was. nullopt when the load failed; refused (ReadsKept's
// apart) with nothing changed when the two files were written at points with reads between.
std::optional<ReadsKept> reloadWithReads(EventResults& event, ResultsLoad what);
