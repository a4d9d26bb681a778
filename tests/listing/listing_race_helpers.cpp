/*
 * Runs a listing inside a copied race and hands back what it wrote, with a host that answers the
 * run's questions from queues the test fills. runWith puts the listing in the race folder, runs it
 * there and reads the output file afterwards; the run calls back into the host meanwhile.
 * RecordingHost takes answers from the front of its queues and falls back to a default once a
 * queue is empty, so answers must be queued before the run. Many calls leave a prefixed line in
 * said, but record browsing, the display hand-offs and placeholder questions go to lists of their
 * own.
 */
#include "listing_race_helpers.h"

#include "listing/run_listing_file.h"

namespace qvtest {

ListingRace::ListingRace(const std::string& fixture)
    : race_(RaceOptions().copying(fixture).named("RACE").opened()) {}

ListingRace::ListingRace(RaceOptions options) : race_(options.opened()) {}

std::string ListingRace::run(const std::string& name, const std::string& listing, const std::string& outputFile) {
    return runWith(LocalListingHost::instance(), name, listing, outputFile);
}

std::string ListingRace::runWith(ListingHost& host, const std::string& name, const std::string& listing,
                                 const std::string& outputFile, bool toEditor) {
    writeFile(path(name), listing);
    // The runner gets the bare file name, so the race folder has to be current until the output
    // has been read.
    ScopedCurrentDir here(race_.dir().path());
    RunListingFile runner(&host, &race_.db(), nullptr, name, false, toEditor, false);
    runner.RunFile();
    // A name starting with '/' is used as it stands; any other is taken inside the race folder.
    std::filesystem::path out =
        outputFile.empty() || outputFile[0] != '/' ? path(outputFile) : std::filesystem::path(outputFile);
    // The marker lets a test tell a run that left no file from one that left an empty file.
    return std::filesystem::exists(out) ? readFile(out) : std::string("<no output>");
}

std::optional<int> RecordingHost::askNumber(const std::string& value, const std::string& keyword,
                                            const std::string& prompt) {
    said.push_back("number:" + keyword + ":" + value + ":" + prompt);
    if (numbers.empty()) return std::nullopt;
    auto answer = numbers.front();
    numbers.pop_front();
    return answer;
}

std::optional<std::string> RecordingHost::askText(const std::string& title1, const std::string& title2,
                                                  const std::string& keyword, const std::string& value,
                                                  const std::string& prompt) {
    said.push_back("text:" + title1 + "|" + title2 + "|" + keyword + "|" + value + ":" + prompt);
    // Unlike askNumber, an empty queue here answers with an empty text; a test that wants nullopt
    // must queue it.
    if (texts.empty()) return std::string();
    auto answer = texts.front();
    texts.pop_front();
    return answer;
}

bool RecordingHost::reportError(const ListingProblem& problem) {
    errors.push_back(problem);
    said.push_back("error:" + problem.message);
    if (errorAnswers.empty()) return true;
    bool answer = errorAnswers.front();
    errorAnswers.pop_front();
    return answer;
}

void RecordingHost::reportWarning(const ListingProblem& problem) {
    // Warnings share the errors list, so only the "warn:" prefix in said tells them from errors.
    errors.push_back(problem);
    said.push_back("warn:" + problem.message);
}

bool RecordingHost::confirm(const std::string& text) {
    said.push_back("confirm:" + text);
    return confirmAnswer;
}

bool RecordingHost::notice(const std::string& text) {
    said.push_back("notice:" + text);
    return true;
}

void RecordingHost::info(const std::string& text) { said.push_back("info:" + text); }
void RecordingHost::warning(const std::string& text) { said.push_back("warning:" + text); }

bool RecordingHost::browseRecords(const std::vector<int>& records) {
    browsed = records;
    return true;
}

bool RecordingHost::askYesNo(const std::string& text) {
    said.push_back("yesno:" + text);
    return yesNoAnswer;
}

bool RecordingHost::browseDuplicates(const std::vector<int>& records) {
    duplicates = records;
    said.push_back("duplicates");
    return true;
}

bool RecordingHost::openAnnouncer(const AnnouncerHandOff& handOff) {
    auto block = packAnnouncerSettings(handOff.settings);
    announced.push_back(
        {handOff.flags, handOff.event, handOff.message, std::vector<uint8_t>(block.begin(), block.end())});
    return true;
}

bool RecordingHost::openLiveResults(const LiveResultsHandOff& handOff) {
    boards.push_back(handOff.selected);
    return true;
}

std::optional<std::string> RecordingHost::askPlaceholder(const std::string& heading, bool& ignore) {
    placeholderHeadings.push_back(heading);
    ignore = false;
    if (placeholders.empty()) return std::nullopt;
    std::optional<std::string> answer = placeholders.front();
    placeholders.pop_front();
    // Ignore comes back as ignore set plus an empty text, which keeps it apart from Cancel, a
    // nullopt with ignore false.
    if (answer && *answer == "\xff") {
        ignore = true;
        return std::string();
    }
    return answer;
}

}  // namespace qvtest
