#pragma once
// Loading listing files and the race's update-rule file into line lists: a listing command is
// split into its arguments, colour and priority variants of a missing listing are found,
// comment lines dropped, %variables% and %arguments% expanded, ".include" lines followed
// into other files and ".prompt" lines asked. A listing loaded for a client workstation asks
// its questions over the client's connection.

#include "core/line_list.h"

#include <array>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Dictionary;

// The connection of a client workstation for which a listing is loaded.
class ListingClient {
public:
    virtual ~ListingClient() = default;
    // False when the text could not be sent.
    virtual bool sendText(std::string_view text) = 0;
    // One reply of at most maxBytes; nullopt when the connection is lost.
    virtual std::optional<std::string> receive(size_t maxBytes) = 0;
};

enum class ListingLoad {
    Added,      // lines were added
    Nothing,    // nothing was added
    Cancelled,  // the user cancelled at a missing file, or an include failed
};

// Arguments of a listing command: item 0 is the listing file's path.
inline constexpr int kListingArguments = 36;
using ListingArguments = std::array<std::string, kListingArguments>;

// Loads a listing file behind the lines already built. With `command` set, text is a listing
// command (the file's path and blank-separated arguments, double quotes grouping); otherwise
// it is a path. With a client, every file loaded must lie inside the race folder, questions
// go to the client and its answers are taken as values only.
ListingLoad loadListingFile(LineListBuilder& lines, std::string_view text, bool command, ListingClient* client);

// Loads the race's update-rule file: ".include" and ".prompt" lines are followed, every other
// line is kept as it is. False (after a warning) when the file cannot be read.
bool loadTextWithIncludes(LineListBuilder& lines, const std::string& path);

// Splits a listing command into its arguments (as loadListingFile does).
ListingArguments splitListingCommand(std::string_view command, bool setBatchMark);

// Replaces %name% variables: custom variables first, then date, ISO Date, long date, time,
// iso time and race path; "%%", argument references (%0..%9, %a..%j) and unknown names are
// handled as the listing language expects. Trailing blanks are removed.
std::string expandVariables(std::string_view text);
// The same with the given custom variables (may be null) and the given local time.
std::string expandVariables(std::string_view text, const Dictionary* variables, const std::tm& now);

// Replaces %0..%9 and %a..%z by arguments 0 to 35 and "%%" by "%"; inserted texts are not
// scanned again.
void substituteArgs(std::string& text, const ListingArguments& arguments);

// For a path ending in ".lst": the file name (without folder) of the first file of its
// folder named like the path's base name, a dot, anything and ".lst" ("results.*.lst").
std::optional<std::string> findLstVariant(const std::string& path);

// The race's custom variables, defined by its update rules; null while none are loaded.
// The rules replace the whole set at once.
std::shared_ptr<const Dictionary> customVariables();
void setCustomVariables(std::shared_ptr<const Dictionary> variables);

// Names that expandVariables could not resolve since the last listing load began, oldest
// first, each once, at most 32.
std::vector<std::string> unresolvedVariables();
void clearUnresolvedVariables();

// Set by a command-mode load of a batch file ('@' behind the race folder); while it is set,
// lines that begin with a blank are skipped.
bool batchMark();

// Deepest nesting of ".include" lines.
inline constexpr int kMaxIncludeDepth = 16;
// Most ".include" lines one load follows in all: a file that includes itself more than once
// would otherwise multiply its loads at every level.
inline constexpr int kMaxIncludes = 256;
// Longest lines: listing files and update-rule files.
inline constexpr size_t kListingLineLength = 510;
inline constexpr size_t kRulesLineLength = 271;
