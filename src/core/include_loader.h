#pragma once
// Reading a text file into a line list, following ".include" lines into other files and asking
// ".prompt" lines. The race's update-rule file is read this way as it stands; the listing
// loader (listing/listing_loader.h) builds on it for listing files and commands.

#include "core/line_list.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TextLoad {
    Added,      // lines were added
    Nothing,    // nothing was added
    Cancelled,  // the user cancelled at a missing file, or an include failed
};

// Deepest nesting of ".include" lines.
inline constexpr int kMaxIncludeDepth = 16;
// Most ".include" lines one load follows in all: a file that includes itself more than once
// would otherwise multiply its loads at every level.
inline constexpr int kMaxIncludes = 256;
// Longest line of an update-rule file.
inline constexpr size_t kRulesLineLength = 271;

// One load: a loader object reads one text (and what it includes) and is then dropped. What a
// kind of file does differently, it overrides.
class IncludeLoader {
public:
    virtual ~IncludeLoader() = default;
    IncludeLoader(const IncludeLoader&) = delete;
    IncludeLoader& operator=(const IncludeLoader&) = delete;

    // Loads the file the text names behind the lines already built.
    TextLoad load(LineListBuilder& lines, std::string_view text);

protected:
    // skipRepeats: a file being read is not included again (it is warned about once).
    IncludeLoader(size_t lineLength, bool skipRepeats) : lineLength_(lineLength), skipRepeats_(skipRepeats) {}

    // The path of the file a text names. Every call is followed by one endFile() when that
    // file's load ends; firstOfLoad for the outermost text of a load into an empty list.
    virtual std::string beginFile(std::string_view text, bool firstOfLoad);
    virtual void endFile() {}
    virtual FILE* openFile(const std::string& path);
    // What the load of a file that cannot be opened gives.
    virtual TextLoad missingFile(const std::string& path);
    // A line as read, before ".include" and ".prompt" are looked for; false drops it.
    virtual bool takeLine(std::string& line);
    // The text naming the file an include text loads (ownText names the including file):
    // by default a path in the race folder unless absolute, a section behind a blank cut.
    virtual std::string includeTarget(const std::string& includeText, std::string_view ownText);
    // After an include was followed (or refused); false stops the whole load as cancelled. By
    // default a missing include has been warned about and the rest still loads.
    virtual bool includeFollowed(TextLoad result, bool added, const std::string& includeText,
                                 std::string_view ownText, int lineNumber);
    // The answer to a '?' value of a keyword; nullopt when the user cancelled.
    virtual std::optional<std::string> ask(const std::string& keyword, const std::string& value);
    // The line a ".prompt" question (beginning with '?') becomes; nullopt drops it.
    virtual std::optional<std::string> promptLine(const std::string& question);

    static bool isAbsolutePath(std::string_view path);
    // The text from column 21 on.
    static std::string_view valueColumn(std::string_view line);

private:
    TextLoad loadFile(LineListBuilder& lines, std::string_view text, int depth);
    bool followInclude(LineListBuilder& lines, std::string includeText, std::string_view ownText, int lineNumber,
                       int depth);

    const size_t lineLength_;
    const bool skipRepeats_;
    std::vector<std::string> reading_;  // files being read, outermost first (skipRepeats_)
    bool repeatWarned_ = false;
    int includesFollowed_ = 0;
};

// Loads the race's update-rule file: ".include" and ".prompt" lines are followed, every other
// line is kept as it is. False (after a warning) when the file cannot be read.
bool loadTextWithIncludes(LineListBuilder& lines, const std::string& path);
