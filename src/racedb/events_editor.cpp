/*
 * Edits the race's events as drafts and turns them into the live list in one step. The list dialog
 * copies eventList into drafts on construction; its list commands edit, reorder, add or drop
 * drafts and then refill the lines, while the single-event dialog moves one draft into its
 * controls and back. Up to commit() eventList is only read. commit() matches each draft to an
 * event object, copies the fields, relinks the list and deletes the events left out, and CmOk then
 * writes the events table. Drafts link to each other by raw pointer, so links to a draft must be
 * cleared before it is freed.
 */
#include "racedb/events_editor.h"

#include "core/help.h"
#include "core/message_boxes.h"
#include "core/time_text.h"
#include "racedb/events_xml.h"
#include "racedb/results_database_interface.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <strings.h>

namespace {

std::string cut(const std::string& text, size_t limit) { return text.substr(0, limit); }

// Only spaces are removed, not tabs. In "10K  " the last other character is at index 2, so the
// text is resized to 3; a text of blanks alone becomes empty.
std::string trimmedRight(std::string text) {
    size_t end = text.find_last_not_of(' ');
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

// A number as atoi reads it from the field's text.
int number(const std::string& text, size_t limit) { return std::atoi(cut(text, limit).c_str()); }

// Zero shows as an empty field. atoi gives 0 for an empty text, so such a field reads back as 0
// through number().
std::string numberOrEmpty(int value) { return value ? std::to_string(value) : std::string(); }

// Ten spare entries above the record count: 500 records give 510.
int defaultCapacity() { return resultsRecordCount() + 10; }

// Copies the plain fields only. The pre-event link and the array size are left to commit(), which
// needs the event objects of all drafts to exist first.
void applyDraft(const EventDraft& d, EventResults& e) {
    e.name = d.name;
    e.select = d.select;
    e.laps = d.laps;
    e.setFlag(kNumberDefault, d.numberDefault);
    e.type = d.type;
    e.distance_type = d.distanceType;
    e.distance = d.distance;
    e.round = d.round;
    e.mat_1 = d.mat1;
    e.mat_2 = d.mat2;
    e.groupid = d.groupId;
    e.box = d.box;
    e.ear = d.ear;
    e.time_1 = d.time1;
    e.time_2 = d.time2;
    e.lap_difference = d.lapDifference;
    e.pre_event_none = d.preEventNone;
    e.pre_event_earlier = d.preEventEarlier;
    e.pre_event_later = d.preEventLater;
}

}  // namespace

// preEvent stays null here because the event's link names another event, not a draft; the list
// dialog's constructor fills it in. original does not own the event, which must outlive the draft.
EventDraft EventDraft::of(LocalEventResults& e) {
    EventDraft d;
    d.name = e.name;
    d.select = e.select;
    d.laps = e.laps;
    d.numberDefault = e.numberDefault();
    d.capacity = e.getAllocatedMemorySize();
    d.type = e.type;
    d.distanceType = e.distance_type;
    d.distance = e.distance;
    d.round = e.round;
    d.mat1 = e.mat_1;
    d.mat2 = e.mat_2;
    d.groupId = e.groupid;
    d.box = e.box;
    d.ear = e.ear;
    d.time1 = e.time_1;
    d.time2 = e.time_2;
    d.lapDifference = e.lap_difference;
    d.preEventNone = e.pre_event_none;
    d.preEventEarlier = e.pre_event_earlier;
    d.preEventLater = e.pre_event_later;
    d.original = &e;
    return d;
}

// ---- Edit Event ----

EventDialog::EventDialog(EventDraft& draft, std::vector<EventDraft*> list) : draft_(draft), list_(std::move(list)) {}

const CommandTarget::Table& EventDialog::table() {
    static const Table t{{on(kOk, &EventDialog::CmOk), on(kHelp, &EventDialog::CmHelp)}, &DialogModel::dialogTable()};
    return t;
}

void EventDialog::SetupWindow() {
    EventControls& c = controls;
    const EventDraft& d = draft_;
    c.name = d.name;
    c.select = d.select;
    c.laps = d.laps;
    // A value outside the buttons' range checks no button. CmOk ignores -1, so such a value
    // survives an edit unless the user picks a button.
    c.type = d.type >= 0 && d.type <= 3 ? d.type : -1;
    c.distanceType = d.distanceType >= 1 && d.distanceType <= 3 ? d.distanceType : -1;
    c.maxFinishers = d.numberDefault ? "" : std::to_string(std::min(d.capacity, kMaxCapacity));
    c.distance = numberOrEmpty(d.distance);
    c.round = numberOrEmpty(d.round);
    c.groupId = numberOrEmpty(d.groupId);
    c.ear = numberOrEmpty(d.ear);
    // Both a blank and a zero character mean no box. With a box letter the mat fields are shown
    // empty, so CmOk stores 0 for both mats unless something is typed there.
    const bool noBox = d.box == ' ' || d.box == 0;
    c.mat1 = noBox ? numberOrEmpty(d.mat1) : "";
    c.mat2 = noBox ? numberOrEmpty(d.mat2) : "";
    c.box = d.box ? std::string(1, d.box) : " ";
    // INT_MIN and INT_MAX mark the open ends of the time window and show as empty fields; CmOk
    // turns empty fields back into the same values.
    c.time1 = d.time1 == INT_MIN ? "" : eventTimeText(d.time1);
    c.time2 = d.time2 == INT_MAX ? "" : eventTimeText(d.time2);
    c.lapDifference = std::to_string(d.lapDifference);
    c.preEvent = d.preEvent ? d.preEvent->name : "";
    c.preEventItems.clear();
    for (const EventDraft* e : list_) c.preEventItems.push_back(e->name);
    c.preEventItems.push_back("NONE");
    c.preEventNone = d.preEventNone;
    c.preEventEarlier = d.preEventEarlier;
    c.preEventLater = d.preEventLater;
}

// The three name checks come before the first write to the draft, so a refused name leaves it
// untouched. Nothing after them can stop the dialog from ending with OK.
void EventDialog::CmOk() {
    const EventControls& c = controls;
    EventDraft& d = draft_;
    // Trailing blanks go before the test for a blank inside the name: "10K " is accepted as "10K",
    // while " 10K" is refused.
    const std::string name = trimmedRight(cut(c.name, 23));
    if (name.empty()) {
        infoBox("You must specify a name for this event");
        return;
    }
    if (name.find(' ') != std::string::npos) {
        infoBox("An event name cannot contain a blank");
        return;
    }
    if (!isSafeEventName(name)) {
        infoBox("An event name cannot hold a path: %s", name.c_str());
        return;
    }
    d.name = name;
    d.select = c.select;
    // A name that starts with "spill" in any letter case makes a laps event even when the box is
    // not checked.
    d.laps = c.laps || strncasecmp(name.c_str(), "spill", 5) == 0;
    const std::string maximum = trimmedRight(cut(c.maxFinishers, 15));
    if (maximum.empty()) {
        d.capacity = defaultCapacity();
        d.numberDefault = true;
    } else {
        // 600000 is stored as 500000. There is no lower limit here: text without a number gives 0,
        // and commit() raises that to 1 when it creates an event.
        d.capacity = std::min(std::atoi(maximum.c_str()), kMaxCapacity);
        d.numberDefault = false;
    }
    const std::string distance = trimmedRight(cut(c.distance, 15));
    // An empty distance keeps the draft's old value, unlike the round, mat and group fields, where
    // empty means 0.
    if (!distance.empty()) d.distance = std::atoi(distance.c_str());
    d.round = number(c.round, 7);
    // Laps and rounds exclude each other. The message does not stop OK; the round is set to 0 and
    // the rest is still stored.
    if (d.laps && d.round != 0) {
        infoBox("A laps event cannot have rounds");
        d.round = 0;
    }
    if (c.type >= 0 && c.type <= 3) d.type = c.type;
    if (c.distanceType >= 1 && c.distanceType <= 3) d.distanceType = c.distanceType;
    d.mat1 = number(c.mat1, 7);
    d.mat2 = number(c.mat2, 7);
    d.groupId = number(c.groupId, 7);
    d.lapDifference = number(c.lapDifference, 7);
    std::string box = trimmedRight(cut(c.box, 7));
    // When nothing is left, find_first_not_of gives npos and min() turns that into the size, so
    // erase stays in range. " b" becomes "b" and is stored as 'B'.
    box.erase(0, std::min(box.size(), box.find_first_not_of(' ')));
    d.box = box.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(box[0])));
    const std::string time1 = trimmedRight(cut(c.time1, 23));
    const std::string time2 = trimmedRight(cut(c.time2, 23));
    d.time1 = time1.empty() ? INT_MIN : parseTimeText(time1, true);
    d.time2 = time2.empty() ? INT_MAX : parseTimeText(time2, true);
    d.ear = number(c.ear, 15);
    const std::string pre = cut(c.preEvent, 22);
    d.preEvent = nullptr;
    // The comparison is exact, and the first draft of that name wins. Text that matches no event,
    // as "NONE" normally does, leaves the link null.
    for (EventDraft* e : list_)
        if (e->name == pre) {
            d.preEvent = e;
            break;
        }
    d.preEventNone = c.preEventNone;
    d.preEventEarlier = c.preEventEarlier;
    d.preEventLater = c.preEventLater;
    end(kOk);
}

void EventDialog::CmHelp() { showHelpTopic(kHelpTopic); }

// ---- Edit Events ----

EventsTableDialog::EventsTableDialog() {
    // Links need two passes, since an event can name a pre-event further down the list whose draft
    // does not exist yet. A null pre_event is not in the map and gives a null link.
    std::map<const EventResults*, EventDraft*> byEvent;
    for (LocalEventResults* e = eventList; e; e = e->next()) {
        drafts_.push_back(std::make_unique<EventDraft>(EventDraft::of(*e)));
        byEvent[e] = drafts_.back().get();
    }
    for (auto& d : drafts_) {
        auto found = byEvent.find(d->original->pre_event);
        d->preEvent = found == byEvent.end() ? nullptr : found->second;
    }
}

EventsTableDialog::~EventsTableDialog() = default;

const CommandTarget::Table& EventsTableDialog::table() {
    static const Table t{
        {on(kOk, &EventsTableDialog::CmOk), on(kHelp, &EventsTableDialog::CmHelp),
         on(IDC_EDIT, &EventsTableDialog::CmEdit), on(IDC_ADD, &EventsTableDialog::CmAdd),
         on(IDC_DELETE, &EventsTableDialog::CmDelete), on(IDC_CUT, &EventsTableDialog::CmCut),
         on(IDC_MOVE_UP, &EventsTableDialog::CmMoveUp), on(IDC_MOVE_DOWN, &EventsTableDialog::CmMoveDown),
         on(IDC_PASTE, &EventsTableDialog::CmPaste), on(kListDoubleClick, &EventsTableDialog::CmEdit)},
        &DialogModel::dialogTable()};
    return t;
}

// The pointers follow the shown order and own nothing; each is good only until its draft is
// erased.
std::vector<EventDraft*> EventsTableDialog::drafts() const {
    std::vector<EventDraft*> out;
    for (const auto& d : drafts_) out.push_back(d.get());
    return out;
}

void EventsTableDialog::SetupWindow() {
    remembered_ = 0;
    fillList();
}

void EventsTableDialog::fillList() {
    lines.clear();
    for (size_t i = 0; i < drafts_.size(); ++i) {
        // Each pair is tested, so three events of one name give three warnings, and they come
        // again after every command until a name changes.
        for (size_t j = i + 1; j < drafts_.size(); ++j)
            if (sameEventName(drafts_[i]->name, drafts_[j]->name))
                warningBox("Two events have the same name:\n %s", drafts_[i]->name.c_str());
        lines.push_back(drafts_[i]->name + (drafts_[i]->select ? " <-Select" : ""));
    }
    const int count = static_cast<int>(lines.size());
    // Clamping keeps a line selected when the list shrinks: deleting the last of five lines
    // remembers 4 and selects 3.
    selection = count == 0 ? -1 : std::clamp(remembered_, 0, count - 1);
}

// Call this before the draft is freed. It covers the listed drafts and the held cut draft, which
// can be pasted later with its link.
void EventsTableDialog::clearLinksTo(const EventDraft* target) {
    for (auto& d : drafts_)
        if (d->preEvent == target) d->preEvent = nullptr;
    if (cut_ && cut_->preEvent == target) cut_->preEvent = nullptr;
}

void EventsTableDialog::CmEdit() {
    const int k = selection;
    if (k >= 0 && k < static_cast<int>(drafts_.size())) {
        remembered_ = k;
        if (editEvent) editEvent(*drafts_[static_cast<size_t>(k)], drafts());
    }
    fillList();
}

void EventsTableDialog::CmAdd() {
    const int k = selection;
    if (k >= 0 && k < static_cast<int>(drafts_.size())) {
        if (attached())
            infoBox(
                "Warning:\nA client is attached. It will not\nbe able see a new event until the\nclient closes and "
                "reopens the event");
        remembered_ = k;
        auto added = std::make_unique<EventDraft>();
        added->name = "untitled";
        added->capacity = defaultCapacity();
        // The raw pointer is taken before the move leaves added empty; the draft itself stays at
        // the same address inside the vector.
        EventDraft* draft = added.get();
        drafts_.insert(drafts_.begin() + k + 1, std::move(added));
        // The draft is already in the list while it is edited, so the editor receives it among the
        // others. If the edit is cancelled, or no editor is set, it is taken out again.
        if (!editEvent || !editEvent(*draft, drafts())) {
            clearLinksTo(draft);
            drafts_.erase(drafts_.begin() + k + 1);
        }
    }
    fillList();
}

void EventsTableDialog::CmDelete() {
    const int k = selection;
    // The last event cannot be deleted, so a list that had events never becomes empty.
    if (drafts_.size() <= 1) {
        infoBox("You cannot delete since\nthere is only one event.");
    } else if (attached()) {
        infoBox("You cannot delete when\na client is attached.");
    } else if (k >= 0 && k < static_cast<int>(drafts_.size())) {
        remembered_ = k;
        EventDraft* draft = drafts_[static_cast<size_t>(k)].get();
        if (yesNoBox("Do you want to delete event \"%s\"?", draft->name.c_str()) == 'Y') {
            // The links must go first, as erase frees the draft they point to.
            clearLinksTo(draft);
            drafts_.erase(drafts_.begin() + k);
        }
    }
    fillList();
}

void EventsTableDialog::CmCut() {
    const int k = selection;
    if (drafts_.size() <= 1) {
        infoBox("You cannot cut since\nthere is only one event.");
    } else if (attached()) {
        infoBox("You cannot cut when\na client is attached.");
    } else if (k >= 0 && k < static_cast<int>(drafts_.size())) {
        remembered_ = k;
        // Moving the unique_ptr keeps the draft's address, so links to the cut event still point
        // at a live draft and commit() can resolve them.
        std::unique_ptr<EventDraft> taken = std::move(drafts_[static_cast<size_t>(k)]);
        drafts_.erase(drafts_.begin() + k);
        // An event cut before and not pasted goes, and the links to it with it. Links to the
        // held event stay: its first paste is the event itself.
        if (cut_) clearLinksTo(cut_.get());
        cut_ = std::move(taken);
    }
    fillList();
}

void EventsTableDialog::CmPaste() {
    const int k = selection;
    if (!cut_) {
        infoBox("Nothing to paste\nMust cut first.");
    } else if (k >= 0 && k < static_cast<int>(drafts_.size())) {
        // The held draft is copied, not moved, so it can be pasted again.
        auto copy = std::make_unique<EventDraft>(*cut_);
        // A draft that was itself pasted has no original, so its own source is passed on. For an
        // event added in this dialog both are null, and the paste becomes a new, empty event.
        copy->resultsFrom = cut_->original ? cut_->original : cut_->resultsFrom;
        copy->original = nullptr;
        drafts_.insert(drafts_.begin() + k + 1, std::move(copy));
    }
    fillList();
}

void EventsTableDialog::CmMoveUp() {
    const int k = selection;
    if (k > 0 && k < static_cast<int>(drafts_.size())) {
        // Only the owning pointers change places; the drafts stay where they are in memory and
        // links to them hold.
        std::swap(drafts_[static_cast<size_t>(k)], drafts_[static_cast<size_t>(k - 1)]);
        remembered_ = k - 1;
    }
    fillList();
}

void EventsTableDialog::CmMoveDown() {
    const int k = selection;
    const int count = static_cast<int>(drafts_.size());
    if (count > 1 && k >= 0 && k < count) {
        if (k < count - 1) {
            std::swap(drafts_[static_cast<size_t>(k)], drafts_[static_cast<size_t>(k + 1)]);
            remembered_ = k + 1;
        } else {
            remembered_ = k;
        }
    }
    fillList();
}

void EventsTableDialog::CmOk() {
    // The drafts must reach eventList before the write, which is given no drafts.
    commit();
    EventsTableWrite();
    end(kOk);
}

void EventsTableDialog::CmHelp() { showHelpTopic(EventDialog::kHelpTopic); }

void EventsTableDialog::commit() {
    // The code below uses front() and back(), which need at least one draft. With none, eventList
    // stays as it is.
    if (drafts_.empty()) return;
    // Events that a draft still stands for; a paste may not take one of these over.
    std::set<LocalEventResults*> kept;
    for (const auto& d : drafts_)
        if (d->original) kept.insert(d->original);
    std::set<LocalEventResults*> before;
    for (LocalEventResults* e = eventList; e; e = e->next()) before.insert(e);

    // The first paste of a cut event takes the event itself; later ones are copies.
    std::map<const EventDraft*, LocalEventResults*> target;
    std::set<LocalEventResults*> reused;
    for (const auto& d : drafts_) {
        LocalEventResults* e = d->original;
        // If A is cut and pasted twice, the first paste in list order gets A itself. The second
        // finds A in reused and gets a copy made from it.
        if (!e && d->resultsFrom && before.count(d->resultsFrom) && !kept.count(d->resultsFrom) &&
            !reused.count(d->resultsFrom)) {
            e = d->resultsFrom;
            reused.insert(e);
        } else if (!e && d->resultsFrom && before.count(d->resultsFrom)) {
            e = new LocalEventResults(d->resultsFrom, nullptr, false, false);
            // The copy is a separate event and starts with no editor window, whatever its source
            // had open.
            e->setEditorWindow(nullptr);
            e->setFlag(kEditorOpen, false);
        } else if (!e) {
            e = new LocalEventResults(d->name, std::max(d->capacity, 1));
        }
        target[d.get()] = e;
    }
    // A link names an event of the new list, or the held cut event once its first paste took
    // it; any other link is cleared.
    auto resolve = [&](const EventDraft* p) -> EventResults* {
        if (!p) return nullptr;
        if (auto found = target.find(p); found != target.end()) return found->second;
        // If B links to A and A is cut and pasted, B still points at the held draft, which has no
        // entry in target. The link then leads to A's own event, now back in the list.
        if (p == cut_.get() && p->original && reused.count(p->original)) return p->original;
        return nullptr;
    };
    // This is a second loop because resolve() needs target filled for all drafts.
    for (const auto& d : drafts_) {
        LocalEventResults* e = target[d.get()];
        applyDraft(*d, *e);
        e->pre_event = resolve(d->preEvent);
        e->preEventName.clear();
        // Arrays only grow: asking for 100 on an event that holds 510 leaves 510.
        if (d->capacity > e->getAllocatedMemorySize()) (void)e->AllocateNewMemorySize(d->capacity);
    }
    // One relink; the events that are no longer listed go afterwards.
    for (size_t i = 0; i + 1 < drafts_.size(); ++i) target[drafts_[i].get()]->setNext(target[drafts_[i + 1].get()]);
    // The new last event may still have a successor from the old order. Turning A, B into B, A
    // would otherwise leave A pointing at B and the walk below would not end.
    target[drafts_.back().get()]->setNext(nullptr);
    eventList = target[drafts_.front().get()];
    std::set<LocalEventResults*> now;
    for (LocalEventResults* e = eventList; e; e = e->next()) now.insert(e);
    // By now neither the list nor a pre-event link of a listed event leads to the events deleted
    // here.
    for (LocalEventResults* e : before)
        if (!now.count(e)) delete e;
    // The drafts now stand for the events they became.
    for (auto& d : drafts_) {
        // A further commit() thus keeps these events instead of creating them again, and no draft
        // points at a deleted source.
        d->original = target[d.get()];
        d->resultsFrom = nullptr;
    }
    // The held draft's event is now deleted or belongs to a pasted draft. A later paste of it
    // therefore starts as a new event without results.
    if (cut_) cut_->original = cut_->resultsFrom = nullptr;
}
