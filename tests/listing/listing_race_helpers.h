#pragma once
// The listing tests' race: the tests' open race (support/session_fixture_helpers.h) over
// tests/fixtures/races/listing (or another fixture race), with a helper that runs a listing
// file and reads its output.

#include "listing/display_hand_offs.h"
#include "listing/listing_host.h"
#include "racedb/record_engine.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

// A statement line of a listing: the keyword in columns 1 to 20, the value from column 21.
inline std::string line(const std::string& keyword, const std::string& value = "") {
    std::string text = keyword;
    if (!value.empty()) {
        text.resize(20, ' ');
        text += value;
    }
    return text + "\n";
}

class ListingRace {
public:
    // fixture: the race folder under tests/fixtures to copy.
    explicit ListingRace(const std::string& fixture = "races/listing");
    // Another race, as the options make it (opened).
    explicit ListingRace(RaceOptions options);

    RecordEngine& db() { return race_.db(); }
    const std::string& folder() const { return race_.folder(); }
    std::filesystem::path path(const std::string& name) const { return race_ / name; }
    // The folder around the race folder, and what was written there (TempDir).
    std::filesystem::path sentinel() const { return race_.dir().sentinel(); }
    std::vector<std::string> outside() const { return race_.dir().outside(); }

    // Writes the listing into the race folder and runs it as a local run from the race
    // folder as current folder; returns the file the output went to (its contents).
    std::string run(const std::string& name, const std::string& listing,
                    const std::string& outputFile = "QVTMP$$$.TXT");
    // The same with a host of the test's own (and as the Listings window's editor command
    // runs it).
    std::string runWith(ListingHost& host, const std::string& name, const std::string& listing,
                        const std::string& outputFile = "QVTMP$$$.TXT", bool toEditor = false);

private:
    SessionRace race_;
};

// A host that answers from a script and records what a run said and asked.
class RecordingHost : public ListingHost {
public:
    bool remote = false;
    std::deque<std::optional<int>> numbers;
    std::deque<std::optional<std::string>> texts;
    std::deque<bool> errorAnswers;  // default: go on
    bool confirmAnswer = true;
    std::vector<std::string> said;  // every question, report and message, in order
    std::vector<ListingProblem> errors;

    bool isRemote() const override { return remote; }
    std::string clientName() const override { return remote ? "client" : ""; }
    std::optional<int> askNumber(const std::string& value, const std::string& keyword,
                                 const std::string& prompt) override;
    std::optional<std::string> askText(const std::string& title1, const std::string& title2, const std::string& keyword,
                                       const std::string& value, const std::string& prompt) override;
    bool reportError(const ListingProblem& problem) override;
    void reportWarning(const ListingProblem& problem) override;
    bool confirm(const std::string& text) override;
    bool notice(const std::string& text) override;
    void info(const std::string& text) override;
    void warning(const std::string& text) override;
    void progress(const std::string&) override {}
    bool browseRecords(const std::vector<int>& records) override;
    bool askYesNo(const std::string& text) override;
    bool browseDuplicates(const std::vector<int>& records) override;
    bool openAnnouncer(const AnnouncerHandOff& handOff) override;
    bool openLiveResults(const LiveResultsHandOff& handOff) override;
    std::optional<std::string> askPlaceholder(const std::string& heading, bool& ignore) override;
    ListingRights rights() const override { return grantedRights; }

    std::vector<int> browsed;
    std::vector<int> duplicates;
    bool yesNoAnswer = false;
    ListingRights grantedRights;
    // Answers of the placeholder questions: a placeholder, "\xff" for Ignore, nullopt for Cancel.
    std::deque<std::optional<std::string>> placeholders;
    std::vector<std::string> placeholderHeadings;
    // The announcer and board hand-offs, as the display would copy them.
    struct Announced {
        int flags = 0;
        std::string event, message;
        std::vector<uint8_t> settings;
    };
    std::vector<Announced> announced;
    std::vector<std::vector<uint8_t>> boards;
};

}  // namespace qvtest
