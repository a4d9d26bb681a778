/*
 * Reads listing files and update-rule files into the caller's line list. Both entry points fill a
 * LoadContext and hand it to loadFile, which filters or expands each line as the mode asks and
 * comes back to itself through followInclude for ".include" lines. In command mode variables are
 * expanded before arguments, because the first pass leaves argument references standing for the
 * second. The batch mark, the custom variables and the list of collected names belong to the whole
 * process and outlive a load; the last two are each guarded by a mutex of their own.
 */
#include "core/listing_loader.h"

#include "core/dates.h"
#include "core/debug_log.h"
#include "core/dictionary.h"
#include "core/event_log.h"
#include "core/line_reader.h"
#include "core/listing_keyword_shapes.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/text_files.h"
#include "core/ui_host.h"
#include "platform/file_access.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <strings.h>

namespace fs = std::filesystem;

namespace {

// Atomic because it is read and written without a lock. It keeps its value after a load, so later
// loads in any mode still see it.
std::atomic<bool> batchMarkSet{false};

std::mutex variablesMutex;
std::shared_ptr<const Dictionary> currentVariables;

std::mutex unresolvedMutex;
std::vector<std::string> unresolved;

constexpr size_t kQueryAnswerLength = 80;
constexpr size_t kPromptAnswerLength = 35;
constexpr size_t kWarnReplyLength = 128;
constexpr size_t kMaxUnresolvedVariables = 32;

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    // The size test keeps strncasecmp inside the view, which need not end with a NUL.
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// Without a blank, find returns npos and the whole line is the word.
std::string_view firstWord(std::string_view line) { return line.substr(0, line.find(' ')); }

// The text from column 21 on.
std::string_view valueColumn(std::string_view line) { return line.size() > 20 ? line.substr(20) : std::string_view(); }

void rightTrim(std::string& text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
}

// An answer from a client as a value: one line without control characters.
std::string clientValue(std::string_view answer) {
    std::string value;
    for (char c : answer) {
        // "12", a tab, "3", a line feed and "x" give "123": the tab is dropped and the line feed
        // ends the value.
        if (c == '\r' || c == '\n' || c == '\0') break;
        // The cast matters where char is signed: bytes from 128 up would be negative and be
        // dropped as control characters.
        if (static_cast<unsigned char>(c) >= 32) value += c;
    }
    rightTrim(value);
    return value;
}

// The answer to a '?' value: from the client when there is one, else from the user. nullopt
// when the user cancelled (the value then stays as it was).
std::optional<std::string> askQuery(const std::string& keyword, const std::string& value, ListingClient* client) {
    if (client) {
        std::string request = "querystr|||" + keyword + "|" + value;
        logWrite(LOG_INFO, __func__, __LINE__, request);
        // A failed send gives an empty value, not nullopt, so callers replace the '?' text with
        // nothing instead of keeping it.
        if (!client->sendText(request)) return std::string();
        std::string answer = clientValue(client->receive(kQueryAnswerLength).value_or(""));
        // For a secret keyword only the arrival of the answer is logged, not its text.
        if (listingKeywordShapes().isSecret(keyword)) logWrite(LOG_INFO, __func__, __LINE__, "Response from client received");
        else logWrite(LOG_INFO, __func__, __LINE__, "Response from client: " + answer);
        return answer;
    }
    // The value must begin with '?', which both callers check; substr(1) cuts that mark off and
    // would throw on an empty string.
    std::string question = value.substr(1) + "\n\n      \n" + keyword;
    std::optional<std::string> answer =
        ui::uiHost().inputLine(kProductCaption, question, "", static_cast<int>(kQueryAnswerLength));
    if (answer) rightTrim(*answer);
    return answer;
}

// The ".prompt" answer of a client: the question names a listing keyword that takes a value,
// and the client's answer becomes that value. nullopt when there is no such keyword.
std::optional<std::string> clientPromptLine(std::string_view question, ListingClient& client) {
    std::string request = "querystr|||.Prompt|" + std::string(question);
    client.sendText(request);
    std::string answer = clientValue(client.receive(kPromptAnswerLength).value_or(""));
    // As in askQuery, the caller has checked that the question begins with '?'.
    std::string keyword(question.substr(1));
    rightTrim(keyword);
    // At most 19 characters leave at least one blank between the keyword and column 21, where the
    // value starts.
    if (keyword.size() > 19 || !listingKeywordShapes().takesValue(keyword)) {
        logWrite(LOG_WARNING, __func__, __LINE__, "Prompt answer of a client ignored: " + keyword);
        return std::nullopt;
    }
    // If "Title" is a keyword with a value, the question "?Title" and the answer "Results" give
    // "Title", 15 blanks and "Results".
    keyword.resize(20, ' ');
    return keyword + answer;
}

bool insideRaceFolder(const std::string& path) {
    if (raceFolder.empty()) return false;
    std::error_code ec;
    // weakly_canonical resolves links and ".." and accepts a path whose last parts do not exist,
    // so "/race/../x" is compared as "/x".
    fs::path folder = fs::weakly_canonical(fs::path(raceFolder), ec);
    if (ec) return false;
    fs::path file = fs::weakly_canonical(fs::path(path), ec);
    if (ec) return false;
    auto f = folder.begin(), p = file.begin();
    // Comparing whole path components keeps "/race2/x" from counting as inside "/race". A folder
    // path with a slash at its end yields an empty last component, which ends the loop.
    for (; f != folder.end() && !f->empty(); ++f, ++p)
        if (p == file.end() || *f != *p) return false;
    // Something must be left behind the folder: the race folder itself does not count as inside.
    return p != file.end();
}

// The text behind the race folder, when the text begins with it (without case).
std::optional<std::string_view> behindRaceFolder(std::string_view text) {
    if (raceFolder.empty() || !startsWithNoCase(text, raceFolder)) return std::nullopt;
    return text.substr(raceFolder.size());
}

bool isAbsolute(std::string_view path) {
    return !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
}

// Command takes arguments and expands lines, Plain only drops comment lines, and Rules keeps
// comment lines and goes on after a failed include.
enum class LoadMode { Command, Plain, Rules };

// The files of a rules load that are being read, outermost first, so that a file that
// includes itself (directly or through others) is not read again.
struct IncludeStack {
    std::vector<std::string> files;
    bool cycleWarned = false;
};

// Copied for each include level: depth then counts the nesting of that branch alone, while the two
// pointers lead to state that all levels share.
struct LoadContext {
    ListingClient* client = nullptr;
    LoadMode mode = LoadMode::Plain;
    int depth = 0;
    IncludeStack* includes = nullptr;
    int* includesFollowed = nullptr;  // shared by the whole load
};

// The file a path names, for comparing paths of the include stack.
std::string sameFileKey(const std::string& path) {
    std::error_code ec;
    // Two spellings of one file, such as a link and its target, get the same key. If the path
    // cannot be resolved, the path as given serves as the key.
    fs::path canonical = fs::weakly_canonical(fs::path(platform::resolveExistingPath(path)), ec);
    return ec ? path : canonical.string();
}

ListingLoad loadFile(LineListBuilder& lines, std::string_view text, const LoadContext& context);

// The file to load for an include text, as the load's mode builds it: in command mode this
// listing's own arguments follow the included file's name.
std::string includeTarget(const std::string& includeText, std::string_view ownText, LoadMode mode) {
    // The folder and the name are joined without a separator, so raceFolder must end with one.
    std::string target = isAbsolute(includeText) ? includeText : raceFolder + includeText;
    if (mode == LoadMode::Command) {
        // With the own text "/race/a.lst x y" and the include "b.lst", the target becomes
        // "/race/b.lst x y". The race folder is taken off first, so a blank inside its name is not
        // mistaken for the end of the file name.
        std::string_view rest = behindRaceFolder(ownText).value_or(ownText);
        size_t blank = rest.find(' ');
        target += ' ';
        if (blank != std::string_view::npos) target += rest.substr(blank + 1);
        return target;
    }
    // A file name, and optionally a section.
    size_t nameStart = isAbsolute(includeText) ? 0 : raceFolder.size();
    // The search starts behind the race folder for the same reason; everything from the first
    // blank on is cut.
    size_t blank = target.find(' ', nameStart);
    if (blank != std::string::npos) target.erase(blank);
    return target;
}

// Follows a ".include" line; false when the whole load must stop.
bool followInclude(LineListBuilder& lines, std::string includeText, std::string_view ownText, int lineNumber,
                   const LoadContext& context) {
    if (!includeText.empty() && includeText[0] == '?') {
        DebugLog("querystr include %s", includeText.c_str());
        // If the user cancels, the text with its '?' stays and is looked up as a file name.
        if (auto answer = askQuery(".include", includeText, context.client)) includeText = *answer;
    }
    const int before = lines.count;
    // Stays Cancelled when one of the two limits below refuses the include: a listing load then
    // stops, while a rules load skips the include.
    ListingLoad result = ListingLoad::Cancelled;
    if (context.depth + 1 >= kMaxIncludeDepth) {
        logWrite(LOG_ERROR, __func__, __LINE__, "Too many nested .include lines: " + includeText);
    } else if (context.includesFollowed && ++*context.includesFollowed > kMaxIncludes) {
        logWrite(LOG_ERROR, __func__, __LINE__, "Too many .include lines in one load: " + includeText);
    } else {
        LoadContext inner = context;
        ++inner.depth;
        result = loadFile(lines, includeTarget(includeText, ownText, context.mode), inner);
    }
    // A missing include of the rules file has been warned about; the rest still loads.
    if (context.mode == LoadMode::Rules) return true;
    // An include that added no lines is reported as well, but only Cancelled ends the load.
    if (result == ListingLoad::Cancelled || lines.count == before) {
        std::string own(ownText);
        infoBox("Cannot find .include section:\n  %s \n,in file:\n %s, line %d.", includeText.c_str(), own.c_str(),
                lineNumber);
        if (result == ListingLoad::Cancelled) return false;
    }
    return true;
}

// Opens the file of a load. A client may load only files of the race folder.
FILE* openLoadFile(const std::string& path, const LoadContext& context) {
    // The test runs for included files too, as each level opens its file here. A refused path is
    // then handled like a missing file.
    if (context.client && !insideRaceFolder(path)) return nullptr;
    return platform::openFile(path, "r");
}

// What a load does when its file cannot be opened.
ListingLoad missingFile(const std::string& path, const LoadContext& context) {
    if (context.mode == LoadMode::Rules) {
        warningBox("Warning! Cannot find file %s", path.c_str());
        return ListingLoad::Cancelled;
    }
    DebugLog("Could not open: %s", path.c_str());
    std::string message = "warn|Warning! Cannot find file: " + std::string(behindRaceFolder(path).value_or(path));
    if (context.client) {
        // The reply is read and dropped, so that it is not taken for the answer to the next
        // question.
        if (context.client->sendText(message)) context.client->receive(kWarnReplyLength);
        return ListingLoad::Nothing;
    }
    // Skips the five characters of "warn|", which only the client protocol needs. OK leaves this
    // file out and goes on; Cancel ends the load.
    return okCancelBox("%s", message.c_str() + 5) ? ListingLoad::Nothing : ListingLoad::Cancelled;
}

ListingLoad loadFile(LineListBuilder& lines, std::string_view text, const LoadContext& context) {
    const bool command = context.mode == LoadMode::Command;
    ListingArguments arguments;
    std::string path(text);
    if (command) {
        // Only the outermost file, loaded into an empty list, may change the batch mark; includes
        // and listings added behind others leave it alone.
        arguments = splitListingCommand(text, lines.count == 0 && context.depth == 0);
        path = arguments[0];
        if (!exists(path)) {
            DebugLog("%s doesn't exist. Check color and priority", path.c_str());
            if (std::optional<std::string> variant = findLstVariant(path)) {
                // findLstVariant returns a bare file name, so the folder has to be put in front
                // again.
                path = raceFolder + *variant;
                DebugLog("Now try %s", path.c_str());
            }
        }
    }
    std::string fileKey;
    if (context.includes) {
        // Only a rules load has an include stack; in the other modes the depth and count limits
        // end a cycle.
        fileKey = sameFileKey(path);
        IncludeStack& stack = *context.includes;
        if (std::find(stack.files.begin(), stack.files.end(), fileKey) != stack.files.end()) {
            if (!stack.cycleWarned) warningBox("Warning! %s includes itself; the include is skipped.", path.c_str());
            stack.cycleWarned = true;
            // Nothing rather than Cancelled, so the files that are still open go on loading. The
            // warning appears once per load.
            return ListingLoad::Nothing;
        }
    }
    FILE* file = openLoadFile(path, context);
    if (!file) return missingFile(path, context);
    // Pushed only after the file is open, so each push has its pop behind the read loop.
    if (context.includes) context.includes->files.push_back(fileKey);

    const bool skipComments = context.mode != LoadMode::Rules;
    // One more than the line length, because readLine stores at most size - 1 characters.
    const size_t lineSize = (context.mode == LoadMode::Rules ? kRulesLineLength : kListingLineLength) + 1;
    const int before = lines.count;
    std::string line;
    int lineNumber = 0;
    bool stopped = false;
    while (!stopped && readLine(line, lineSize, file)) {
        ++lineNumber;
        // The comment tests see the raw line, before any expansion: a variable whose value begins
        // with '*' does not turn its line into a comment.
        if (skipComments) {
            if (!line.empty() && line[0] == '*' && (line.size() < 2 || line[1] != '/')) continue;
            if (startsWithNoCase(line, "Comment")) continue;
            if (batchMarkSet && !line.empty() && line[0] == ' ') continue;
        }
        if (command) {
            // "%%1" passes through here unchanged and becomes "%1" in substituteArgs. An argument
            // reference inside a custom variable's value is also filled in by that second step.
            line = expandVariables(line);
            substituteArgs(line, arguments);
        }
        std::string_view word = firstWord(line);
        // The size test makes the whole first word count, so ".includes" is an ordinary line.
        if (word.size() == 8 && strncasecmp(word.data(), ".include", 8) == 0) {
            // Lines already added stay in the list when the load stops here; the caller learns of
            // it by Cancelled.
            stopped = !followInclude(lines, std::string(valueColumn(line)), text, lineNumber, context);
            continue;
        }
        if (word.size() == 7 && strncasecmp(word.data(), ".prompt", 7) == 0) {
            std::string question(valueColumn(line));
            // Without a leading '?' the ".prompt" line is added like any other line.
            if (!question.empty() && question[0] == '?') {
                if (context.client) {
                    // A prompt that names no fitting keyword adds no line at all.
                    if (auto prompted = clientPromptLine(question, *context.client))
                        lines.append(*prompted, lineNumber);
                } else {
                    // Here the user's answer itself becomes the line; after a cancel the question
                    // text, with its '?', takes that place.
                    lines.append(askQuery(".Prompt", question, nullptr).value_or(question), lineNumber);
                }
                continue;
            }
        }
        // Moving the string away is fine because readLine clears it before filling it again; word
        // points into it and must not be used after this.
        lines.append(std::move(line), lineNumber);
    }
    std::fclose(file);
    // With the entry gone, the same file may be included again later; only a file that is still
    // being read is skipped.
    if (context.includes) context.includes->files.pop_back();
    if (stopped) return ListingLoad::Cancelled;
    return lines.count > before ? ListingLoad::Added : ListingLoad::Nothing;
}

}  // namespace

ListingArguments splitListingCommand(std::string_view command, bool setBatchMark) {
    ListingArguments items;
    size_t start;
    if (std::optional<std::string_view> rest = behindRaceFolder(command)) {
        start = raceFolder.size();
        // Assigned both ways: a command inside the race folder without '@' clears the mark that an
        // earlier batch file set.
        if (setBatchMark) batchMarkSet = !rest->empty() && (*rest)[0] == '@';
    } else {
        size_t slash = command.find_last_of("/\\");
        start = slash == std::string_view::npos ? 0 : slash + 1;
    }
    // Item 0 holds the folder part as it is; splitting starts behind it.
    std::string& first = items[0];
    // With the race folder "/race/", the command /race/my.lst "a b" c gives item 0 "/race/my.lst",
    // item 1 "a b" and item 2 "c". The folder part is copied unsplit, so it may contain blanks.
    first.assign(command.substr(0, start));
    size_t i = start;
    int item = 0;
    bool firstToken = true;
    while (i < command.size() && item < kListingArguments) {
        if (!firstToken) {
            while (i < command.size() && command[i] == ' ') ++i;
            if (i >= command.size()) break;
            // Text behind the 36th item is dropped; items that are not given stay empty.
            if (++item >= kListingArguments) break;
        }
        firstToken = false;
        std::string& target = items[static_cast<size_t>(item)];
        if (command[i] == '"') {
            size_t close = command.find('"', i + 1);
            // A quote that is never closed takes the rest of the command. A closing quote ends the
            // item even when no blank follows.
            size_t end = close == std::string_view::npos ? command.size() : close;
            target.append(command.substr(i + 1, end - i - 1));
            i = close == std::string_view::npos ? command.size() : close + 1;
        } else {
            size_t end = command.find(' ', i);
            if (end == std::string_view::npos) end = command.size();
            target.append(command.substr(i, end - i));
            i = end;
        }
    }
    return items;
}

ListingLoad loadListingFile(LineListBuilder& lines, std::string_view text, bool command, ListingClient* client) {
    // The names a listing's prompts speak of are those of this listing.
    clearUnresolvedVariables();
    LoadContext context;
    context.client = client;
    context.mode = command ? LoadMode::Command : LoadMode::Plain;
    // Lives on this stack frame while the contexts of all levels point to it, so each load starts
    // counting at zero.
    int followed = 0;
    context.includesFollowed = &followed;
    return loadFile(lines, text, context);
}

bool loadTextWithIncludes(LineListBuilder& lines, const std::string& path) {
    LoadContext context;
    context.mode = LoadMode::Rules;
    IncludeStack includes;
    context.includes = &includes;
    int followed = 0;
    context.includesFollowed = &followed;
    // A missing include of the file is warned about and skipped; only the file itself counts.
    return loadFile(lines, path, context) != ListingLoad::Cancelled;
}

std::string expandVariables(std::string_view text) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The shared pointer keeps this set alive until the expansion ends, even if another thread
    // installs a new one meanwhile.
    std::shared_ptr<const Dictionary> variables = customVariables();
    return expandVariables(text, variables.get(), local);
}

std::string expandVariables(std::string_view text, const Dictionary* variables, const std::tm& now) {
    std::string out;
    out.reserve(text.size() + 16);
    size_t i = 0;
    while (i < text.size()) {
        size_t percent = text.find('%', i);
        if (percent == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, percent - i));
        size_t close = text.find('%', percent + 1);
        if (close == std::string_view::npos) {
            // A '%' without a partner is ordinary text.
            out += '%';
            i = percent + 1;
            continue;
        }
        if (close == percent + 1) {
            // Both signs are kept, because substituteArgs has to tell "%%" from an argument
            // reference.
            out += "%%";
            i = percent + 2;
            continue;
        }
        std::string_view name = text.substr(percent + 1, close - percent - 1);
        if (variables) {
            if (std::optional<std::string> value = variables->get(name)) {
                // The value is not scanned for variables again. As this lookup comes first, a
                // custom variable called "date" replaces the built-in one.
                out += *value;
                i = close + 1;
                continue;
            }
        }
        {
            // Only the first names matter (the number prompt names the first); rules applied
            // record after record must not grow the list without end.
            std::lock_guard lock(unresolvedMutex);
            if (unresolved.size() < kMaxUnresolvedVariables &&
                std::find(unresolved.begin(), unresolved.end(), name) == unresolved.end())
                unresolved.emplace_back(name);
        }
        auto is = [&name](const char* word) {
            return name.size() == std::strlen(word) && strncasecmp(name.data(), word, name.size()) == 0;
        };
        const int year = now.tm_year + 1900, month = now.tm_mon + 1, day = now.tm_mday;
        char buffer[64];
        // The names the program knows come first, so "%date%" is a date, not an argument.
        if (is("date")) {
            out += formatDateAs(year, month, day, Settings.dateFormat);
        } else if (is("ISO Date")) {
            out += formatDateAs(year, month, day, 4);
        } else if (is("long date")) {
            static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                                  "May",       "June",     "July",     "August",
                                                  "September", "October",  "November", "December"};
            std::snprintf(buffer, sizeof buffer, "%s %d, %d", kMonths[now.tm_mon % 12], day, year);
            out += buffer;
        } else if (is("time")) {
            std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
            out += buffer;
        } else if (is("iso time")) {
            std::snprintf(buffer, sizeof buffer, "%02d%02d%02d", now.tm_hour, now.tm_min, now.tm_sec);
            out += buffer;
        } else if (is("race path")) {
            out += raceFolder;
        } else {
            // The text up to the next '%' need not be a name. In "%1 to %date%" the first pair
            // encloses "1 to "; only "%1" is copied and the scan goes on behind it, so that
            // "%date%" is still found.
            const char c = text[percent + 1];
            if ((c >= 'a' && c <= 'j') || (c >= '0' && c <= '9')) {
                // Argument references and printf-like codes stay for later.
                out += '%';
                out += c;
                i = percent + 2;
                continue;
            }
            // In "5 %  of x%" the two blanks show that no name was meant. Scanning resumes right
            // behind the dropped sign, so the second '%' can still open a name.
            if (name.find("  ") != std::string_view::npos) {
                // Not a name: the '%' is dropped.
                i = percent + 1;
                continue;
            }
        }
        // An unknown name that gets here leaves nothing behind: "Sum %total% km" becomes "Sum  km"
        // with two blanks.
        i = close + 1;
    }
    rightTrim(out);
    return out;
}

void substituteArgs(std::string& text, const ListingArguments& arguments) {
    size_t i = 0;
    // A '%' as the last character has nothing behind it to name an argument and stays.
    while ((i = text.find('%', i)) != std::string::npos && i + 1 < text.size()) {
        const char c = text[i + 1];
        int argument = -1;
        if (c >= '0' && c <= '9') argument = c - '0';
        // 'a' is 10 and 'z' is 35, the last index of the array, so the lookup below stays in
        // range. Capital letters are not arguments.
        if (c >= 'a' && c <= 'z') argument = c - 'a' + 10;
        if (argument >= 0) {
            const std::string& value = arguments[static_cast<size_t>(argument)];
            text.replace(i, 2, value);
            i += value.size();
        } else if (c == '%') {
            text.erase(i, 1);
            // Stepping over the '%' that is left keeps it from pairing with the next character:
            // "%%1" ends as "%1", not as argument 1.
            i += 1;
        } else {
            i += 1;
        }
    }
}

std::optional<std::string> findLstVariant(const std::string& path) {
    size_t dot = path.rfind('.');
    // npos has to be ruled out before it is used as an offset. The whole rest from the last dot
    // must be ".lst", in either case.
    if (dot == std::string::npos || strcasecmp(path.c_str() + dot, ".lst") != 0) return std::nullopt;
    std::vector<std::string> matches = listFiles(path.substr(0, dot + 1) + "*.lst");
    if (matches.empty()) return std::nullopt;
    return matches.front();
}

std::shared_ptr<const Dictionary> customVariables() {
    std::lock_guard lock(variablesMutex);
    return currentVariables;
}

void setCustomVariables(std::shared_ptr<const Dictionary> variables) {
    std::lock_guard lock(variablesMutex);
    // Readers that still hold the old set keep it; it is destroyed when the last of them lets go.
    currentVariables = std::move(variables);
}

std::vector<std::string> unresolvedVariables() {
    std::lock_guard lock(unresolvedMutex);
    return unresolved;
}

void clearUnresolvedVariables() {
    std::lock_guard lock(unresolvedMutex);
    unresolved.clear();
}

bool batchMark() { return batchMarkSet; }
