/*
 * Holds the parts of the runner that surround a listing run: its set-up and end, questions to the
 * user, problem reports, event look-up and the checks on where output may go. Questions and
 * reports go through the host, which is either the caller's or the shared local one, and a
 * cancelled question is passed back through runStatus rather than by the return value. Output
 * paths are collected during the run and noted when it ends. The free functions decide whether a
 * destination is a connection or a file, and whether a path is allowed.
 */
#include "listing/listing_runner.h"

#include "core/function_name.h"
#include "listing/listing_keywords.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/text_variables.h"
#include "listing/listing_loader.h"
#include "core/app_globals.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "listing/listing_def.h"
#include "racedb/event_results.h"
#include "racedb/listing_output_files.h"
#include "racedb/race_events.h"
#include "racedb/race_files.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace {

// Rows are picked by language number and the words follow the field order of HeadingWords. Adding
// a row means raising both the array size and the bound in headingWordsFor.
const HeadingWords kHeadingWords[5] = {
    {"Pace", "Place", "Rank", "Rate", "Laps", "Number of records", "Number listed"},
    {"Moy", "Place", "Rang", "km/h", "Tours", "Nombre de dossiers imprimes", "Nombre de la liste"},
    {"Ritmo", "Puesto", "Puesto", "km/h", "Vueltas", "Numero de Registros", "Numeros listados"},
    {"Ritmo", "Coloc", "Col", "km/h", "Voltas", "Numero de Registros", "Numeros listados"},
    // Shift-JIS
    {"\x83\x70\x81\x5B\x83\x58", "\x8F\x87\x88\xCA", "Rank", "km/h ", "\x8E\xFC\x89\xF1",
     "\x83\x8C\x83\x52\x81\x5B\x83\x68\x90\x94", "Number listed"},
};

// Skips leading blanks and accepts one sign, but a digit must follow it. "  12abc" gives 12 and
// "-5" gives -5, while "+ 5", "?" and an empty value give false and leave number untouched.
bool beginsWithInteger(const std::string& value, int& number) {
    const char* p = value.c_str();
    while (*p == ' ') ++p;
    const char* digits = p;
    if (*digits == '+' || *digits == '-') ++digits;
    if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
    number = static_cast<int>(std::strtol(p, nullptr, 10));
    return true;
}

}  // namespace

// A language outside 0 to 4 falls back to the first row, so the reference returned is valid for
// any number.
const HeadingWords& headingWordsFor(int language) {
    return kHeadingWords[language >= 0 && language < 5 ? language : 0];
}

// Call this only while holding listingProcessValuesMutex, as withListingProcessValues does. The
// static is built on first use, so it doesn't depend on the initialization order of other files.
ListingProcessValues& listingProcessValuesUnlocked() {
    static ListingProcessValues values;
    return values;
}

// Not recursive: a function passed to withListingProcessValues must not call
// withListingProcessValues again, or the thread would lock a mutex it already holds.
std::mutex& listingProcessValuesMutex() {
    static std::mutex mutex;
    return mutex;
}

// A null host selects the shared local one. The host and the database are kept as plain pointers
// and not deleted here, so both must outlive the runner.
ListingRunner::ListingRunner(ListingHost* host, RecordEngine* database)
    : host_(host ? host : &LocalListingHost::instance()), database_(database), prtCtl_(std::make_unique<PrtCtl>()) {
    logWrite(4, QV_HERE, __LINE__,
             "PrtCtl allocated at address " + std::to_string(reinterpret_cast<uintptr_t>(prtCtl_.get())));
}

ListingRunner::~ListingRunner() {
    // Notes the outputs named since the last explicit call, so a run that ends early still has its
    // files noted.
    noteOutputsWritten();
    if (prtCtl_) {
        logWrite(4, QV_HERE, __LINE__,
                 "PrtCtl freed at address " + std::to_string(reinterpret_cast<uintptr_t>(prtCtl_.get())));
        prtCtl_.reset();
    } else {
        // Reached when setPrtCtl was given a null pointer, which leaves no print control to free.
        logWrite(1, QV_HERE, __LINE__, "The pointer is already deleted.");
    }
}

std::string ListingRunner::getOutputFile() const {
    std::string destination = prtCtl_ ? prtCtl_->destination : std::string();
    DebugLog("prtctl->destination: %s, tmpfilename: %s", destination.c_str(), tmpFileName_.c_str());
    return destination.empty() ? tmpFileName_ : destination;
}

// A value that starts with an integer is returned at once and leaves runStatus as it was.
// Otherwise the host is asked: an answer sets runStatus to 1, a cancel sets it to 0. A returned 0
// may therefore be a real number or a cancel, and only runStatus tells them apart.
int ListingRunner::askNumber(const std::string& value, const std::string& keyword) {
    int number = 0;
    if (beginsWithInteger(value, number)) return number;
    std::string prompt;
    // A value beginning with '?' is a deliberate question, so unresolved variables are looked up
    // only for other values. "?Bib" prompts with the keyword and "(Bib)"; a lone "?" prompts with
    // the keyword only.
    std::vector<std::string> unresolved =
        value.empty() || value[0] != '?' ? unresolvedVariables() : std::vector<std::string>();
    if (value.size() > 1 && value[0] == '?') {
        prompt = keyword + " \r\n(" + value.substr(1) + ")";
    } else if (unresolved.empty()) {
        prompt = keyword;
    } else {
        // The variable is named once; the rest of the queue goes with it.
        clearUnresolvedVariables();
        // unresolved is a copy of the queue, so its first name can still be read after the queue
        // is cleared.
        prompt = "Unable to find variable " + unresolved.front() + " in Entries.ini file for the command " + keyword +
                 ". Would you like to enter it manually?";
    }
    std::optional<int> answer = host_->askNumber(value, keyword, prompt);
    if (!answer) {
        runStatus = 0;
        return 0;
    }
    runStatus = 1;
    return *answer;
}

// Only a leading '?' asks; any other value, empty included, comes back unchanged. The text after
// the '?' opens the prompt. Without an answer the result is empty and runStatus is 0, so check
// runStatus before using an empty text.
std::string ListingRunner::askText(const std::string& title1, const std::string& title2, const std::string& keyword,
                                   const std::string& value) {
    if (value.empty() || value[0] != '?') return value;
    std::string prompt = value.substr(1) + "\n\n" + title1 + "      " + title2 + "\n" + keyword;
    std::optional<std::string> answer = host_->askText(title1, title2, keyword, value, prompt);
    if (!answer) {
        runStatus = 0;  // the client's connection was lost
        return {};
    }
    return *answer;
}

bool ListingRunner::reportProblem(const std::string& message, const std::string& keyword, const std::string& value,
                                  const std::string& source, const LineList* line, bool warning) {
    ListingProblem problem;
    problem.message = message;
    problem.keyword = keyword;
    // A secret is never shown, sent or logged with a problem.
    problem.value = isSecretListingKeyword(keyword) && !value.empty() ? std::string("********") : value;
    // The source is attached only when both the name and the line are known. The name is cut at
    // its first blank to drop arguments: "team.lst 5k" becomes "team.lst", and a name without a
    // blank is kept whole.
    if (!source.empty() && line) {
        problem.hasSource = true;
        problem.source = source.substr(0, source.find(' '));
        problem.line = line->lineNumber;
        problem.statement = keyword;
    }
    if (warning) {
        host_->reportWarning(problem);
        return false;
    }
    return host_->reportError(problem);
}

// Takes the name by value because it trims it. Blanks are trimmed only from the name asked for,
// and the first match in the order of raceEvents() wins.
EventResults* ListingRunner::findEvent(std::string name) {
    while (!name.empty() && name.back() == ' ') name.pop_back();
    for (EventResults* e : raceEvents().all()) {
        if (sameEventName(e->name, name)) return e;
    }
    return nullptr;
}

// The path is rewritten only on success, so after false the caller still has the name it passed
// in, for instance to show in a message.
bool confineToRaceFolder(std::string& path, bool relativeToCurrentFolder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path p(path);
    if (p.is_relative() && relativeToCurrentFolder) p = fs::absolute(p, error);
    std::optional<std::string> real = pathInsideRaceOrCommon(p.string());
    if (real) path = *real;
    return real.has_value();
}

// Only the first colon counts, and a digit must follow it. "printer:9100" is a connection;
// "C:\out.txt" is not, because a colon in second position is taken as a drive letter. For the same
// reason a one-letter host name is never recognized.
bool isTcpDestination(const std::string& d) {
    const size_t colon = d.find(':');
    return colon != std::string::npos && !(d.size() > 1 && d[1] == ':') && colon + 1 < d.size() &&
           std::isdigit(static_cast<unsigned char>(d[colon + 1]));
}

// Connections and absolute paths pass through unchanged. An empty answer from pathForWriting also
// returns the name as given, so the result doesn't always lie in the race folder.
std::string destinationInRaceFolder(const std::string& destination) {
    if (isTcpDestination(destination) || !std::filesystem::path(destination).is_relative()) return destination;
    const std::string path = raceFiles().pathForWriting(destination);
    return path.empty() ? destination : path;
}

bool confineListingOutput(std::string& path, bool& others) {
    std::optional<std::string> real = workstationOutputTarget(path, others);
    if (real) path = *real;
    return real.has_value();
}

void ListingRunner::noteOutputsWritten() {
    std::vector<std::string> outputs;
    // Swapping empties the member first, so a second call, such as the destructor's, doesn't note
    // the same files again.
    outputs.swap(outputs_);
    if (!outputs.empty()) noteListingOutputs(outputs);
}
