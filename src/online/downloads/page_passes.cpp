#include "online/downloads/page_passes.h"

#include "core/event_log.h"
#include "core/function_name.h"

#include <utility>

void StoredRegistrations::add(const std::string& id) {
    if (id.empty() || ids_.insert(id).second) ++count_;
}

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

PagesNotSure pagesNotSure(const std::string& name, int pageNumber) {
    PagesNotSure out;
    if (pageNumber > 0) {
        out.failure = "page " + std::to_string(pageNumber) + " from " + name +
                      " held no registration that was not on its pages before";
        out.box = "Page " + std::to_string(pageNumber) + " from " + name +
                  " held no registration that was not on its pages before, so the download stopped there.\nSome "
                  "registrations may be missing: download again.";
    } else {
        out.failure = "the registrations at " + name + " kept moving between pages while they were read";
        out.box = "The registrations at " + name +
                  " kept moving between pages while they were read, so some may be missing.\nDownload again.";
    }
    logWrite(LOG_WARNING, QV_HERE, __LINE__, "Not sure every registration was read: " + out.failure);
    return out;
}
