/*
 * Reads a text file into a line list, putting the content of included files where their ".include"
 * lines stood and answers in place of ".prompt" questions. load resets the counters and starts
 * loadFile at depth 0; for an include, loadFile calls followInclude, which calls loadFile again
 * one level deeper with the same list. Virtual methods decide how a name becomes a path, what a
 * missing file means and whether a failed include ends the load. The nesting and include limits,
 * and optionally the list of files being read, keep circular includes from running on.
 */
#include "core/include_loader.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/line_reader.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/ui_host.h"
#include "platform/file_access.h"

#include <algorithm>
#include <filesystem>
#include <strings.h>

namespace fs = std::filesystem;

namespace {

constexpr size_t kQueryAnswerLength = 80;

// The file a path names, for comparing the paths of the files being read.
std::string sameFileKey(const std::string& path) {
    std::error_code ec;
    // Resolves symbolic links and dot segments, so that two spellings of one file give the same
    // key. With the error code a failure does not throw; the path as given then serves as the key.
    fs::path canonical = fs::weakly_canonical(fs::path(platform::resolveExistingPath(path)), ec);
    return ec ? path : canonical.string();
}

bool isWord(std::string_view word, std::string_view keyword) {
    // The sizes are compared first because a string_view has no terminator to stop strncasecmp.
    // Case is ignored: ".INCLUDE" matches ".include", ".includes" does not.
    return word.size() == keyword.size() && strncasecmp(word.data(), keyword.data(), keyword.size()) == 0;
}

// Ends the load of one file however it returns.
struct FileEnd {
    IncludeLoader* loader;
    // endFile is protected, so this struct cannot call it; loadFile passes in a lambda that,
    // written inside a member, may.
    void (*end)(IncludeLoader*);
    ~FileEnd() { end(loader); }
};

}  // namespace

bool IncludeLoader::isAbsolutePath(std::string_view path) {
    return !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
}

std::string_view IncludeLoader::valueColumn(std::string_view line) {
    // ".include" takes 8 columns, so 12 blanks must follow before the value starts. A line of 20
    // characters or fewer has an empty value.
    return line.size() > 20 ? line.substr(20) : std::string_view();
}

std::string IncludeLoader::beginFile(std::string_view text, bool) { return std::string(text); }

FILE* IncludeLoader::openFile(const std::string& path) { return platform::openFile(path, "r"); }

TextLoad IncludeLoader::missingFile(const std::string& path) {
    warningBox("Warning! Cannot find file %s", path.c_str());
    return TextLoad::Cancelled;
}

bool IncludeLoader::takeLine(std::string&) { return true; }

std::string IncludeLoader::includeTarget(const std::string& includeText, std::string_view) {
    // A file name, and optionally a section.
    const bool absolute = isAbsolutePath(includeText);
    std::string target = absolute ? includeText : raceFolder + includeText;
    // For a relative name the search starts behind the race folder, so that a blank in the
    // folder's own path does not cut it: "rules.txt A" gives the race folder plus "rules.txt".
    size_t blank = target.find(' ', absolute ? 0 : raceFolder.size());
    if (blank != std::string::npos) target.erase(blank);
    return target;
}

bool IncludeLoader::includeFollowed(TextLoad, bool, const std::string&, std::string_view, int) { return true; }

std::optional<std::string> IncludeLoader::ask(const std::string& keyword, const std::string& value) {
    // Drops the leading '?'. substr(1) throws on an empty string, so callers check for the '?'
    // first.
    std::string question = value.substr(1) + "\n\n      \n" + keyword;
    std::optional<std::string> answer =
        ui::uiHost().inputLine(kProductCaption, question, "", static_cast<int>(kQueryAnswerLength));
    // An answer of blanks only becomes an empty text, which still differs from a cancelled
    // question.
    if (answer)
        while (!answer->empty() && answer->back() == ' ') answer->pop_back();
    return answer;
}

std::optional<std::string> IncludeLoader::promptLine(const std::string& question) {
    // On cancel the question itself, '?' included, becomes the line, so this default never drops
    // one.
    return ask(".Prompt", question).value_or(question);
}

TextLoad IncludeLoader::load(LineListBuilder& lines, std::string_view text) {
    reading_.clear();
    repeatWarned_ = false;
    includesFollowed_ = 0;
    return loadFile(lines, text, 0);
}

bool IncludeLoader::followInclude(LineListBuilder& lines, std::string includeText, std::string_view ownText,
                                  int lineNumber, int depth) {
    if (!includeText.empty() && includeText[0] == '?') {
        DebugLog("querystr include %s", includeText.c_str());
        if (auto answer = ask(".include", includeText)) includeText = *answer;
    }
    const int before = lines.count;
    TextLoad result = TextLoad::Cancelled;
    // The outermost file has depth 0, so with a limit of 16 the deepest file loaded has depth 15.
    // An include refused here does not count towards kMaxIncludes.
    if (depth + 1 >= kMaxIncludeDepth) {
        logWrite(LOG_ERROR, __func__, __LINE__, "Too many nested .include lines: " + includeText);
    } else if (++includesFollowed_ > kMaxIncludes) {
        logWrite(LOG_ERROR, __func__, __LINE__, "Too many .include lines in one load: " + includeText);
    } else {
        result = loadFile(lines, includeTarget(includeText, ownText), depth + 1);
    }
    // A refused include arrives here as Cancelled, just like a missing file, and the hook decides
    // whether reading goes on.
    return includeFollowed(result, lines.count > before, includeText, ownText, lineNumber);
}

TextLoad IncludeLoader::loadFile(LineListBuilder& lines, std::string_view text, int depth) {
    const std::string path = beginFile(text, depth == 0 && lines.count == 0);
    // Declared right after beginFile so that endFile also runs on the early returns for a repeated
    // or missing file.
    FileEnd fileEnd{this, [](IncludeLoader* loader) { loader->endFile(); }};
    std::string fileKey;
    if (skipRepeats_) {
        fileKey = sameFileKey(path);
        // Holds only the files still open above this one: A including B including A is caught,
        // while A including B twice in a row loads it both times.
        if (std::find(reading_.begin(), reading_.end(), fileKey) != reading_.end()) {
            if (!repeatWarned_) warningBox("Warning! %s includes itself; the include is skipped.", path.c_str());
            repeatWarned_ = true;
            return TextLoad::Nothing;
        }
    }
    FILE* file = openFile(path);
    if (!file) return missingFile(path);
    // Added only once the file is open, so the missing-file return leaves no entry behind; the pop
    // after the loop matches it.
    if (skipRepeats_) reading_.push_back(fileKey);

    const int before = lines.count;
    std::string line;
    int lineNumber = 0;
    bool stopped = false;
    while (!stopped && readLine(line, lineLength_ + 1, file)) {
        // Counted before takeLine may drop the line, so dropped lines do not shift the numbers of
        // those that follow.
        ++lineNumber;
        if (!takeLine(line)) continue;
        // Without a blank the whole line is the word. A line that starts with a blank gives an
        // empty word and is kept as ordinary text.
        std::string_view word = std::string_view(line).substr(0, line.find(' '));
        if (isWord(word, ".include")) {
            stopped = !followInclude(lines, std::string(valueColumn(line)), text, lineNumber, depth);
            continue;
        }
        // Only a value starting with '?' is asked; any other ".prompt" line falls through and is
        // appended unchanged.
        if (isWord(word, ".prompt")) {
            std::string question(valueColumn(line));
            if (!question.empty() && question[0] == '?') {
                if (std::optional<std::string> prompted = promptLine(question)) lines.append(*prompted, lineNumber);
                continue;
            }
        }
        lines.append(std::move(line), lineNumber);
    }
    std::fclose(file);
    if (skipRepeats_) reading_.pop_back();
    // Lines appended before the stop remain in the list.
    if (stopped) return TextLoad::Cancelled;
    return lines.count > before ? TextLoad::Added : TextLoad::Nothing;
}

namespace {

class RulesFileLoader : public IncludeLoader {
public:
    RulesFileLoader() : IncludeLoader(kRulesLineLength, true) {}
};

}  // namespace

bool loadTextWithIncludes(LineListBuilder& lines, const std::string& path) {
    // A missing include of the file is warned about and skipped; only the file itself counts.
    RulesFileLoader loader;
    // An empty file gives Nothing, which counts as success.
    return loader.load(lines, path) != TextLoad::Cancelled;
}
