#pragma once
// Reloads of an event's result files while the race is open: the results editor's F9
// ("Reload numbers and times") and its siblings that reload the finish order or the times, and
// a workstation's "load", "loadBibs" and "loadTimes". A load alone would drop every read
// stored in the event since its files were written; the read journal holds each of them (a
// device read as it was stored, a workstation's read as it was sent, each with its serial), and
// the places the reload gives keep them (reload_places.h): the files' places, each read since
// with the partner it has, what was typed since gone; or, for one list, that list from its file
// with its halves of the reads since, the other list as it is. It is worked out and set in one
// step under the event's lock that no read comes between, and the journal notes it as one
// change. A reload is judged by the places it would give: where a place whose runner and time
// came from one read would part, or a runner would take another runner's read time, it is
// refused, naming the first such place, and changes nothing. A workstation's read that cannot
// be stored again answers "stored" no more (sent_reads.h).
//
// For that the journal knows, for each event and each of its two lists, up to which of its
// reads the files hold: every write of result files notes it (result_files.h: a save of the
// whole race, of one event or of one list).

#include <cstdint>
#include <optional>
#include <string>

class EventResults;

// What a reload reads: both lists, the finish order or the times.
enum class ResultsLoad { Both, FinishOrder, Times };

// A record of the read journal as a reload takes it (RaceParts::journalledReads): a read of
// the event, what it was (a ResultsStore::ReadKind, or a chip checker's read, which only
// brings an earlier place up to date), its runner and time, and the serial it was stored with
// (place_tags.h; 0 from an older journal).
struct JournalledRead {
    bool read = false;
    int kind = 0;
    bool check = false;
    int record = 0;
    int time = 0;
    uint32_t serial = 0;
};

// Why a reload was refused (nothing changed): at `refusedAt`, a place whose runner and time
// came from one read would part, or a runner would take another runner's read time.
enum class ReloadRefusal { None = 0, Parts = 1, TakesTime = 2 };

// What a reload did: the reads since the files were written kept, or not stored again
// (logged); the places typed since that went; the times of reads whose typed runner went with
// them, which now wait in their places for a runner. With `refusedAt` above 0 it was refused
// and changed nothing.
struct ReadsKept {
    int kept = 0;
    int lost = 0;
    int typedGone = 0;
    int timesWaiting = 0;
    int refusedAt = 0;
    ReloadRefusal refusal = ReloadRefusal::None;
    bool refused() const { return refusedAt > 0; }
    bool operator==(const ReadsKept&) const = default;
};

// What the desk that asked for the reload is told (the status line, a notice): `what` names
// what was reloaded ("the results of 5K"); no reads when the load failed. reloadNoteText is
// what the results editor's own line keeps in sight: the same, or, for a refusal and for what
// else a reload did (typed entries gone, times that wait, reads not stored again), a short
// line that says where to read it whole.
std::string reloadStatusText(const std::string& what, const std::optional<ReadsKept>& reads);
std::string reloadNoteText(const std::string& what, const std::optional<ReadsKept>& reads);
// "the results of 5K", "the bib numbers of 5K", "the times of 5K".
std::string reloadedText(const std::string& event, ResultsLoad what);

// The reload of one of the race's own events (LocalRaceEvents::reloadResults): the places the
// files and the journal's reads since give (reload_places.h) set whole; what the journal's
// records are comes from the devices' part of the race (RaceParts::journalledReads). nullopt
// when the journal cannot tell which reads the files lack; refused (ReadsKept::refusedAt) with
// nothing changed where the places would part a read.
std::optional<ReadsKept> reloadWithReads(EventResults& event, ResultsLoad what);
