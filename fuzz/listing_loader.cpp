// Listing files as a listing command loads them: arguments, comments, %variables%,
// ".include" lines (a file may include itself or the other) and ".prompt" lines. The input
// is two files split at the first form feed: main.lst and part.lst.

#include "fuzz_support.h"

#include "core/line_list.h"
#include "listing/listing_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::Race race;
    std::string_view text = qvfuzz::textOf(data, size);
    size_t split = text.find('\f');
    race.write("main.lst", text.substr(0, split));
    race.write("part.lst", split == std::string_view::npos ? std::string_view() : text.substr(split + 1));
    LineListBuilder lines;
    loadListingFile(lines, race.path("main.lst") + " A \"B C\" 5", true, nullptr);
    LineListBuilder rules;
    loadTextWithIncludes(rules, race.path("main.lst"));
    return 0;
}
