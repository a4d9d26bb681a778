/*
 * Reduces a keyword file to two flags, with the last look-up line deciding.
 */
#include "racedb/look_up_marker.h"

#include "core/line_reader.h"
#include "platform/file_access.h"
#include "racedb/race_keywords.h"

#include <cstdio>

LookUpMarker readLookUpMarker(const std::string& path) {
    LookUpMarker marker;
    FILE* file = platform::openFile(path, "rb");
    if (!file) return marker;
    std::string line;
    while (readLine(line, kKeywordLineLength + 1, file)) {
        const KeywordLine k = splitKeywordLine(line);
        // Replacing the whole marker clears autoAdd, so an AUTO ADD counts only for the look-up
        // line before it.
        if (k.keyword == "ZIP" || k.keyword.rfind("LOOK", 0) == 0) marker = {true, false};
        else if (k.keyword == "AUTO ADD" && marker.present) marker.autoAdd = true;
    }
    std::fclose(file);
    return marker;
}
