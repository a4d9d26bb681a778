/*
 * Turns a listing command or a plain path into lines for a LineListBuilder. The loader overrides
 * the steps of IncludeLoader: a file's text is split into a path and arguments, the path is
 * checked or replaced by a variant, and its lines are filtered and expanded with that file's own
 * arguments. Included files receive the including file's arguments through a rebuilt command text.
 * With a client, questions and missing-file warnings travel over its connection instead of the
 * local dialogs. The batch mark is shared by the whole program and outlives a load.
 */
#include "listing/listing_loader.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/text_files.h"
#include "core/text_variables.h"
#include "listing/listing_keywords.h"

#include <atomic>
#include <filesystem>
#include <strings.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Changed only by splitListingCommand, and only for a command that begins with the race folder;
// other loads keep the value they find.
std::atomic<bool> batchMarkSet{false};

constexpr size_t kQueryAnswerLength = 80;
// Behind a keyword padded to 20 columns, 35 bytes of answer give a line of at most 55 characters,
// well within kListingLineLength.
constexpr size_t kPromptAnswerLength = 35;
constexpr size_t kWarnReplyLength = 128;

// The size test comes first because a string_view need not end in a NUL, so strncasecmp could read
// past a short text.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

void rightTrim(std::string& text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
}

// An answer from a client as a value: one line without control characters.
std::string clientValue(std::string_view answer) {
    // The value ends at the first CR, LF or NUL, so an answer cannot add a second line to the
    // listing: "12", a tab, "3 ", CR, LF, "X" gives "123".
    std::string value;
    for (char c : answer) {
        if (c == '\r' || c == '\n' || c == '\0') break;
        // Without the cast, bytes from 128 up would be negative where char is signed and would be
        // dropped as control characters.
        if (static_cast<unsigned char>(c) >= 32) value += c;
    }
    rightTrim(value);
    return value;
}

// Compares resolved paths component by component, so ".." and symbolic links count for where they
// lead and "/race2/a.lst" is not inside "/race". An empty race folder or a path that cannot be
// resolved counts as outside.
bool insideRaceFolder(const std::string& path) {
    if (raceFolder.empty()) return false;
    std::error_code ec;
    fs::path folder = fs::weakly_canonical(fs::path(raceFolder), ec);
    if (ec) return false;
    fs::path file = fs::weakly_canonical(fs::path(path), ec);
    if (ec) return false;
    auto f = folder.begin(), p = file.begin();
    // A trailing separator can leave an empty last component in the folder, which ends the
    // comparison instead of failing it.
    for (; f != folder.end() && !f->empty(); ++f, ++p)
        if (p == file.end() || *f != *p) return false;
    // The race folder itself is not inside: at least one component must follow.
    return p != file.end();
}

// The text behind the race folder, when the text begins with it (without case).
std::optional<std::string_view> behindRaceFolder(std::string_view text) {
    if (raceFolder.empty() || !startsWithNoCase(text, raceFolder)) return std::nullopt;
    return text.substr(raceFolder.size());
}

// A listing file, or a listing command and the files it includes.
class ListingFileLoader : public IncludeLoader {
public:
    ListingFileLoader(bool command, ListingClient* client)
        : IncludeLoader(kListingLineLength, false), command_(command), client_(client) {}

protected:
    std::string beginFile(std::string_view text, bool firstOfLoad) override {
        if (!command_) return std::string(text);
        // Each file of a command load has the arguments of the text that names it.
        arguments_.push_back(splitListingCommand(text, firstOfLoad));
        std::string path = arguments_.back()[0];
        if (!exists(path)) {
            DebugLog("%s doesn't exist. Check color and priority", path.c_str());
            if (std::optional<std::string> variant = findLstVariant(path)) {
                path = raceFolder + *variant;
                DebugLog("Now try %s", path.c_str());
            }
        }
        return path;
    }

    void endFile() override {
        if (command_) arguments_.pop_back();
    }

    // A client may load only files of the race folder.
    FILE* openFile(const std::string& path) override {
        if (client_ && !insideRaceFolder(path)) return nullptr;
        return IncludeLoader::openFile(path);
    }

    TextLoad missingFile(const std::string& path) override {
        DebugLog("Could not open: %s", path.c_str());
        // The path is shown without the race folder. "warn|" is the mark for the client; the local
        // box skips these 5 characters.
        std::string message = "warn|Warning! Cannot find file: " + std::string(behindRaceFolder(path).value_or(path));
        if (client_) {
            // The reply is read and dropped so that it is not taken for the answer to the next
            // question.
            if (client_->sendText(message)) client_->receive(kWarnReplyLength);
            return TextLoad::Nothing;
        }
        return okCancelBox("%s", message.c_str() + 5) ? TextLoad::Nothing : TextLoad::Cancelled;
    }

    bool takeLine(std::string& line) override {
        // Comment lines; in a batch file, lines that begin with a blank.
        if (!line.empty() && line[0] == '*' && (line.size() < 2 || line[1] != '/')) return false;
        if (startsWithNoCase(line, "Comment")) return false;
        if (batchMarkSet && !line.empty() && line[0] == ' ') return false;
        if (command_) {
            // Variables are expanded before arguments, so a variable's text may contain %1, while
            // a %name% inside an argument stays as it is.
            line = expandVariables(line);
            substituteArgs(line, arguments_.back());
        }
        return true;
    }

    std::string includeTarget(const std::string& includeText, std::string_view ownText) override {
        if (!command_) return IncludeLoader::includeTarget(includeText, ownText);
        // This listing's own arguments follow the included file's name.
        std::string target = isAbsolutePath(includeText) ? includeText : raceFolder + includeText;
        // The race folder is cut off first because it may contain blanks; the first blank behind
        // it then separates the file name from the arguments. With the folder "/my race/", own
        // text "/my race/a.lst x y" and include "b.lst" give "/my race/b.lst x y".
        std::string_view rest = behindRaceFolder(ownText).value_or(ownText);
        size_t blank = rest.find(' ');
        target += ' ';
        if (blank != std::string_view::npos) target += rest.substr(blank + 1);
        return target;
    }

    // Reports an include that was cancelled or added nothing; only a cancelled one stops the load,
    // an empty one lets it go on.
    bool includeFollowed(TextLoad result, bool added, const std::string& includeText, std::string_view ownText,
                         int lineNumber) override {
        if (result != TextLoad::Cancelled && added) return true;
        std::string own(ownText);
        infoBox("Cannot find .include section:\n  %s \n,in file:\n %s, line %d.", includeText.c_str(), own.c_str(),
                lineNumber);
        return result != TextLoad::Cancelled;
    }

    std::optional<std::string> ask(const std::string& keyword, const std::string& value) override {
        if (!client_) return IncludeLoader::ask(keyword, value);
        std::string request = "querystr|||" + keyword + "|" + value;
        logWrite(LOG_INFO, QV_HERE, __LINE__, request);
        // A failed send or a lost connection counts as an empty answer, so the load goes on.
        if (!client_->sendText(request)) return std::string();
        std::string answer = clientValue(client_->receive(kQueryAnswerLength).value_or(""));
        if (isSecretListingKeyword(keyword))
            logWrite(LOG_INFO, QV_HERE, __LINE__, "Response from client received");
        else
            logWrite(LOG_INFO, QV_HERE, __LINE__, "Response from client: " + answer);
        return answer;
    }

    // A client's answer to a ".prompt" question becomes the value of the listing keyword the
    // question names; nothing when it names no keyword that takes a value.
    std::optional<std::string> promptLine(const std::string& question) override {
        if (!client_) return IncludeLoader::promptLine(question);
        client_->sendText("querystr|||.Prompt|" + question);
        std::string answer = clientValue(client_->receive(kPromptAnswerLength).value_or(""));
        std::string keyword = question.substr(1);
        rightTrim(keyword);
        // At most 19 characters keep a blank in column 20, between the keyword and its value.
        const int number = keyword.size() <= 19 ? findListingKeyword(keyword) : -1;
        // The answer is used only behind a known keyword that takes a value, so a client cannot
        // bring in other kinds of listing lines.
        if (number < 0 || !listingKeywords[number].takesValue) {
            logWrite(LOG_WARNING, QV_HERE, __LINE__,
                     "Prompt answer of a client ignored: " + keyword);
            return std::nullopt;
        }
        // Padding to 20 puts the answer in column 21: a five-letter keyword gets fifteen blanks.
        keyword.resize(20, ' ');
        return keyword + answer;
    }

private:
    const bool command_;
    // Null for a local load. Not owned, so it must outlive the loader.
    ListingClient* const client_;
    // A stack used only in command mode: beginFile pushes, endFile pops, and the last entry
    // belongs to the file being read.
    std::vector<ListingArguments> arguments_;
};

}  // namespace

ListingLoad loadListingFile(LineListBuilder& lines, std::string_view text, bool command, ListingClient* client) {
    // The names a listing's prompts speak of are those of this listing.
    clearUnresolvedVariables();
    ListingFileLoader loader(command, client);
    return loader.load(lines, text);
}

ListingArguments splitListingCommand(std::string_view command, bool setBatchMark) {
    ListingArguments items;
    size_t start;
    // Behind the race folder splitting starts right after the folder; otherwise it starts after
    // the last slash or backslash, or at 0 when there is none.
    if (std::optional<std::string_view> rest = behindRaceFolder(command)) {
        start = raceFolder.size();
        if (setBatchMark) batchMarkSet = !rest->empty() && (*rest)[0] == '@';
    } else {
        size_t slash = command.find_last_of("/\\");
        start = slash == std::string_view::npos ? 0 : slash + 1;
    }
    // Item 0 holds the folder part as it is; splitting starts behind it.
    std::string& first = items[0];
    first.assign(command.substr(0, start));
    size_t i = start;
    int item = 0;
    // The first token is appended to the folder in item 0; each later one opens a new item.
    // "/r/a.lst "Men 40" x" with the folder "/r/" gives "/r/a.lst", "Men 40" and "x".
    bool firstToken = true;
    while (i < command.size() && item < kListingArguments) {
        if (!firstToken) {
            while (i < command.size() && command[i] == ' ') ++i;
            // Trailing blanks open no further item.
            if (i >= command.size()) break;
            // Text behind the 36th item is dropped; items not reached stay empty.
            if (++item >= kListingArguments) break;
        }
        firstToken = false;
        std::string& target = items[static_cast<size_t>(item)];
        // A quote groups only at the start of a token; inside one it is an ordinary character.
        // Without a closing quote the token runs to the end of the command.
        if (command[i] == '"') {
            size_t close = command.find('"', i + 1);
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

// With "50%" as argument 1, "%1 of %%" becomes "50% of %": the search goes on behind the inserted
// text, so its own "%" is not read again. An argument that was not given is replaced by nothing.
void substituteArgs(std::string& text, const ListingArguments& arguments) {
    size_t i = 0;
    while ((i = text.find('%', i)) != std::string::npos && i + 1 < text.size()) {
        const char c = text[i + 1];
        int argument = -1;
        if (c >= '0' && c <= '9') argument = c - '0';
        // %a is argument 10 and %z is 35, the last item of the array; capital letters name no
        // argument.
        if (c >= 'a' && c <= 'z') argument = c - 'a' + 10;
        if (argument >= 0) {
            const std::string& value = arguments[static_cast<size_t>(argument)];
            text.replace(i, 2, value);
            i += value.size();
        } else if (c == '%') {
            text.erase(i, 1);
            i += 1;
        } else {
            // A "%" before any other character stays in the text, as does one at its very end.
            i += 1;
        }
    }
}

std::optional<std::string> findLstVariant(const std::string& path) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || strcasecmp(path.c_str() + dot, ".lst") != 0) return std::nullopt;
    // The dot is kept in front of the star, so "results.lst" looks for "results.*.lst" and does
    // not match "results2.lst".
    std::vector<std::string> matches = listFiles(path.substr(0, dot + 1) + "*.lst");
    if (matches.empty()) return std::nullopt;
    return matches.front();
}

bool batchMark() { return batchMarkSet; }
