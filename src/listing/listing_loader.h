#pragma once
// Loading listing files into line lists: a listing command is split into its arguments, colour
// and priority variants of a missing listing are found, comment lines dropped, %variables% and
// %arguments% expanded, ".include" lines followed into other files and ".prompt" lines asked
// (core/include_loader.h reads the files). A listing loaded for a client workstation asks its
// questions over the client's connection.

#include "core/include_loader.h"
#include "core/line_list.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The connection of a client workstation for which a listing is loaded.
class ListingClient {
public:
    virtual ~ListingClient() = default;
    // False when the text could not be sent.
    virtual bool sendText(std::string_view text) = 0;
    // One reply of at most maxBytes; nullopt when the connection is lost.
    virtual std::optional<std::string> receive(size_t maxBytes) = 0;
    // Whether the workstation may read the file at the path: one it may not is not loaded.
    virtual bool mayRead(const std::string& path) = 0;
};

using ListingLoad = TextLoad;

// Arguments of a listing command: item 0 is the listing file's path.
inline constexpr int kListingArguments = 36;
using ListingArguments = std::array<std::string, kListingArguments>;

// Longest line of a listing file.
inline constexpr size_t kListingLineLength = 510;

// Loads a listing file behind the lines already built. With `command` set, text is a listing
// command (the file's path and blank-separated arguments, double quotes grouping); otherwise
// it is a path. With a client, every file loaded must lie inside the race folder and be one
// the client may read; questions go to the client and its answers are taken as values only.
ListingLoad loadListingFile(LineListBuilder& lines, std::string_view text, bool command, ListingClient* client);

// Splits a listing command into its arguments (as loadListingFile does).
ListingArguments splitListingCommand(std::string_view command, bool setBatchMark);

// Replaces %0..%9 and %a..%z by arguments 0 to 35 and "%%" by "%"; inserted texts are not
// scanned again.
void substituteArgs(std::string& text, const ListingArguments& arguments);

// For a path ending in ".lst": the file name (without folder) of the first file of its
// folder named like the path's base name, a dot, anything and ".lst" ("results.*.lst").
std::optional<std::string> findLstVariant(const std::string& path);

// Set by a command-mode load of a batch file ('@' behind the race folder); while it is set,
// lines that begin with a blank are skipped.
bool batchMark();
