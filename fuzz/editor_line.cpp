// Lines typed in the results editor: each line of the input is split and, when it is a block
// command, carried out on an event of 30 finishers in the mode of the first byte; entry lines
// are read as times. The arrays must stay consistent with their counts.

#include "fuzz_support.h"

#include "racedb/editor_line.h"
#include "racedb/results_store.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int mode = data[0] % 5;
    LocalEventResults event("5K", 40);
    for (int i = 1; i <= 30; ++i) {
        event.setFin(i);
        event.setTime(i * 100);
    }
    const std::string text(qvfuzz::textOf(data + 1, size - 1));
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const EditorLine line = splitEditorLine(std::string_view(text).substr(start, end - start));
        if (line.kind == EditorLine::Kind::Block) {
            const BlockLine block = blockLineOf(line, mode);
            if (block.outcome == BlockOutcome::Done) (void)event.changeBlock(block.change);
        }
        if (line.kind == EditorLine::Kind::Entry) entryTime(line.tokens, mode == kEditBoth ? 1 : 0, event.getTime(1));
        if (event.getN_bibs() < 0 || event.getN_bibs() > 30 || event.getN_times() < 0 || event.getN_times() > 30)
            std::abort();
        start = end + 1;
    }
    return 0;
}
