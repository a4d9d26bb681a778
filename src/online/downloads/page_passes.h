#pragma once
// The passes of a download whose service pages by page number or offset (RaceEntry,
// TheDriven, imATHLETE, GetMeRegistered, ActiveWorks, Pellmark, ChronoTrack Live). A registration that leaves
// the list while its pages are read moves every one after it a place forward, and one of them
// slides into a page already read, unseen. So a pass of more than one page is read again from
// page 1, until a pass brings no registration the run had not read (kPagePasses at most); a
// registration read again is written only when it changed. A full page that holds no
// registration not read before in its pass (the same page again) ends the run; so does a list
// still moving in the last pass. The run cannot be sure then: the timer is told and the
// stamps stay where they were.

#include <string>
#include <unordered_set>

inline constexpr int kPagePasses = 3;

// The registrations a run stored, each counted once however often its pages brought it
// (several events' blocks, or a list read again).
class StoredRegistrations {
public:
    // One stored; a participant without an id ("") counts each time.
    void add(const std::string& id);
    int count() const { return count_; }

private:
    std::unordered_set<std::string> ids_;
    int count_ = 0;
};

class PagePasses {
public:
    enum class Next {
        Page,      // ask for the next page of the pass
        Pass,      // ask for page 1 again: another pass
        Done,      // every registration the list holds was read
        Repeated,  // a full page brought nothing not read before in its pass
        Unsure,    // the list still moved in the last pass
    };
    // The page to ask for (from 1) and the pass it belongs to (from 1).
    int page() const { return page_; }
    int pass() const { return pass_; }
    // Notes a participant of the page by its id ("" none); true when the run read it before
    // (one without an id: in an earlier pass).
    bool readBefore(const std::string& id);
    // After a page of `participants`: a page of fewer than `pageSize`, or one the service ends
    // its list with, ends the pass.
    Next pageRead(int participants, int pageSize, bool listEnded);

private:
    std::unordered_set<std::string> read_;    // by the run
    std::unordered_set<std::string> inPass_;  // by this pass
    bool newInPage_ = false;                  // the page holds an id not read before in its pass
    bool newInPass_ = false;                  // the pass holds an id the run had not read
    int pagesInPass_ = 0;
    int page_ = 1;
    int pass_ = 1;
};

// What a run says that stopped unsure of its pages (Next::Repeated at `pageNumber`, or
// Next::Unsure: 0): the timer's box and the failure's words. It is logged here.
struct PagesNotSure {
    std::string box;
    std::string failure;
};
PagesNotSure pagesNotSure(const std::string& serviceName, int pageNumber);
