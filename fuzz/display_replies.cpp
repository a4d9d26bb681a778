// The listing displays a workstation reads of a run on the server: the announcer's and the
// board's messages and the count of the board's selection. What the readers give back must
// keep its widths and scroll settings in bounds and its logo a bare file name.

#include "core/protocol/display_replies.h"
#include "core/protocol/file_replies.h"
#include "core/protocol/listing_replies.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

using namespace protocol;

namespace {

void checkWidth(int w) {
    if (w < 0 || w > kDisplayWidthLimit) std::abort();
}

void checkLogo(const std::string& logo) {
    if (logo.empty()) return;
    std::optional<std::string> bare = bareFileName(logo);
    if (!bare || *bare != logo) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ListingMessage m = parseListingMessage(text);
    if (std::optional<AnnouncerMessage> a = parseAnnounceMessage(m.fields)) {
        for (const AnnouncerWireField& f : a->fields) {
            checkWidth(f.width);
            checkWidth(f.timeWidth);
            checkLogo(f.logo);
            if (!std::isfinite(f.paceDistance) || !std::isfinite(f.rateDistance)) std::abort();
            if (f.dataField < 0 || f.placeField < 0 || f.lapsLeftField < 0) std::abort();
        }
    }
    if (std::optional<BoardMessage> b = parseLiveResultsMessage(m.fields)) {
        checkLogo(b->logo);
        if (!std::isfinite(b->scrollSpeed) || b->scrollSpeed < 0) std::abort();
        if (b->scrollSpeed > 0 && 1000 / b->scrollSpeed > 1e6) std::abort();
        if (b->scrollDelay < 0 || b->scrollDelay > 86400) std::abort();
        for (const BoardWireField& f : b->fields) {
            checkWidth(f.width);
            checkWidth(f.timeWidth);
            if (f.dataField < 0) std::abort();
        }
    }
    if (std::optional<int> n = boardSelectionCount(text.substr(0, 4)))
        if (*n < 0 || *n > kBoardSelectionLimit) std::abort();
    return 0;
}
