#pragma once
// Editing the race's list of events without its windows: the Edit Events list (add, edit,
// delete, reorder, cut and paste) and the Edit Event form of one event.
//
// The list dialog works on drafts: copies of the events' definitions in the order shown.
// Nothing reaches eventList until OK, which applies the drafts in one step (the events that
// stay keep their results and their objects, new ones start empty, a pasted copy carries the
// cut event's results, deleted ones are freed) and then writes Events.xml. Cancel leaves
// eventList and the file as they were. A pre-event link always names an event of the list:
// deleting or cutting an event clears the links to it.

#include "core/response_table.h"

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class EventResults;
class LocalEventResults;

// One event of the list as the dialogs edit it.
struct EventDraft {
    std::string name;
    bool select = false;
    bool laps = false;
    bool numberDefault = true;  // capacity follows the record count
    int capacity = 0;           // the arrays' size; the requested number when numberDefault is clear
    int type = 0;
    int distanceType = 1;
    int distance = 0;
    int round = 0;
    int mat1 = 0, mat2 = 0;
    int groupId = 0;
    char box = 0;
    int ear = 0;
    int time1 = INT_MIN, time2 = INT_MAX;
    int lapDifference = 0;
    bool preEventNone = false, preEventEarlier = false, preEventLater = false;
    EventDraft* preEvent = nullptr;  // a draft of the same list, or null
    // The event of eventList it stands for; null for an added or pasted one.
    LocalEventResults* original = nullptr;
    // A pasted copy: the event whose results it carries (null for an event added since).
    LocalEventResults* resultsFrom = nullptr;

    // The definition of an event, with no pre-event.
    static EventDraft of(LocalEventResults& event);
};

// What the Edit Event dialog's controls show.
struct EventControls {
    std::string name;
    bool select = false, laps = false;
    int type = -1;          // the checked type button 0..3; -1 none
    int distanceType = -1;  // the checked unit button 1..3; -1 none
    std::string maxFinishers, distance, round, mat1, mat2, groupId, box, ear, time1, time2, lapDifference;
    std::string preEvent;                    // the combo box's text
    std::vector<std::string> preEventItems;  // its list: every event name, then "NONE"
    bool preEventNone = false, preEventEarlier = false, preEventLater = false;
};

class EventsTableDialog;

// "Edit Event": one draft of the list.
class EventDialog : public DialogModel {
public:
    static constexpr int IDC_NAME = 132, IDC_SELECT = 128, IDC_LAPS = 109, IDC_TYPE_DEFAULT = 102, IDC_TYPE_START = 103,
                         IDC_TYPE_SPLIT = 104, IDC_TYPE_FINISH = 105, IDC_METERS = 1031, IDC_KILOMETERS = 1030,
                         IDC_MILES = 1001, IDC_MAX_FINISHERS = 113, IDC_DISTANCE = 114, IDC_ROUND = 123,
                         IDC_MAT_1 = 107, IDC_MAT_2 = 108, IDC_GROUP_ID = 2115, IDC_BOX = 119, IDC_EAR = 111,
                         IDC_TIME_1 = 125, IDC_TIME_2 = 127, IDC_LAP_DIFFERENCE = 133, IDC_PRE_EVENT = 1021,
                         IDC_PRE_NONE = 1022, IDC_PRE_EARLIER = 1023, IDC_PRE_LATER = 1024;
    static constexpr int kHelpTopic = 1054;
    static constexpr int kMaxCapacity = 500000;

    EventDialog(EventDraft& draft, std::vector<EventDraft*> list);

    EventControls controls;

    void SetupWindow();
    // Checks and stores the controls into the draft, then ends with OK; a name that is empty,
    // holds a blank or names a path keeps the dialog open.
    void CmOk();
    void CmHelp();

    static const Table& table();
    const Table& responseTable() const override { return table(); }

private:
    EventDraft& draft_;
    std::vector<EventDraft*> list_;
};

// "Edit Events": the list of drafts.
class EventsTableDialog : public DialogModel {
public:
    static constexpr int IDC_LIST = 101, IDC_EDIT = 103, IDC_ADD = 105, IDC_MOVE_UP = 102, IDC_MOVE_DOWN = 106,
                         IDC_DELETE = 104, IDC_CUT = 702, IDC_PASTE = 706;
    // The list box's double click, which answers as Edit.
    static constexpr int kListDoubleClick = -101;

    // Drafts of eventList in its order.
    EventsTableDialog();
    ~EventsTableDialog() override;

    // The Edit Event dialog on a draft (true for OK); without one every edit counts as
    // cancelled.
    std::function<bool(EventDraft& draft, std::vector<EventDraft*> list)> editEvent;
    // True while the multi-user server has a client connected; unset means none.
    std::function<bool()> clientAttached;

    // The list box's lines (an event's name, " <-Select" after a select event) and the line
    // the window selects after each command; -1 none. The window sets `selection` to the
    // line the user selected before each command.
    std::vector<std::string> lines;
    int selection = -1;

    void SetupWindow();
    // Refills the lines from the drafts; warns about two events of one name.
    void fillList();

    void CmEdit();
    void CmAdd();
    void CmMoveUp();
    void CmMoveDown();
    void CmDelete();
    void CmCut();
    void CmPaste();
    // Applies the drafts to eventList, writes Events.xml and ends with OK.
    void CmOk();
    void CmHelp();

    static const Table& table();
    const Table& responseTable() const override { return table(); }

    std::vector<EventDraft*> drafts() const;
    const EventDraft* cutEvent() const { return cut_.get(); }

    // Makes eventList the drafts' list. Events that stay keep their objects and results.
    void commit();

private:
    bool attached() const { return clientAttached && clientAttached(); }
    void clearLinksTo(const EventDraft* draft);

    std::vector<std::unique_ptr<EventDraft>> drafts_;
    std::unique_ptr<EventDraft> cut_;
    int remembered_ = 0;
};
