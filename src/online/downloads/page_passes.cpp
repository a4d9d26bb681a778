#include "online/downloads/page_passes.h"

#include <utility>

bool PagePasses::readBefore(const std::string& id) {
    if (id.empty()) return pass_ > 1;
    if (inPass_.insert(id).second) newInPage_ = true;
    if (!read_.insert(id).second) return true;
    newInPass_ = true;
    return false;
}

PagePasses::Next PagePasses::pageRead(int participants, int pageSize, bool listEnded) {
    const bool newInPage = std::exchange(newInPage_, false);
    ++pagesInPass_;
    if (!listEnded && participants >= pageSize) {
        if (!newInPage) return Next::Repeated;
        ++page_;
        return Next::Page;
    }
    // One page cannot have lost a registration between pages; a later pass that brought
    // nothing new found the list as the passes before read it.
    if (pass_ == 1 ? pagesInPass_ == 1 : !newInPass_) return Next::Done;
    if (pass_ == kPagePasses) return Next::Unsure;
    ++pass_;
    page_ = 1;
    pagesInPass_ = 0;
    newInPass_ = false;
    inPass_.clear();
    return Next::Pass;
}
