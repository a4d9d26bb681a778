// The Edit Events list and the Edit Event form without their windows, driven through their
// response tables: edits reach eventList and Events.xml only on OK, in one step; Cancel
// leaves both as they were; pre-event links never outlive their event.

#include "racedb/events_editor.h"
#include "racedb/events_xml.h"
#include "results_test_race.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

using qvtest::readFile;
using ui::BoxAnswer;

// A race of Start, 5K and 10K in which 5K has Start as its pre-event and holds two results. The
// link and the results let a test tell whether an event kept its object or was replaced by a new
// one. The text of Events.xml is kept in file, for comparing with the file after a dialog closes.
class EventDialogs : public qvtest::OpenRaceTest {
protected:
    void SetUp() override {
        OpenRaceTest::SetUp();
        db.addRecords(20);
        start = addEvent("Start");
        fiveK = addEvent("5K");
        tenK = addEvent("10K");
        fiveK->pre_event = start;
        qvtest::appendResults(*fiveK, {{3, 150000}, {7, 160000}});
        ASSERT_TRUE(EventsTableWrite());
        file = readFile(dir / "Events.xml");
        // Tests compare the complete list of boxes shown, so none from the set-up may remain.
        ui::HeadlessUi::instance().reset();
    }

    // Walks the race's own list. Compared with a dialog's lines, it shows whether an edit has
    // reached the race or is still held in the dialog.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (LocalEventResults* e = eventList; e; e = e->next()) out.push_back(e->name);
        return out;
    }
    // Selects the line and presses the button.
    static void press(EventsTableDialog& d, int line, int id) {
        d.selection = line;
        // A failed ASSERT leaves this helper and not the test that called it, so the test runs on
        // with the button not handled.
        ASSERT_TRUE(d.respond(id)) << "no table entry for " << id;
    }
    // Edit Event answers: the changes to its controls, then OK (or Cancel with a null change).
    static std::function<bool(EventDraft&, std::vector<EventDraft*>)> editWith(
        std::function<void(EventControls&)> change) {
        // Takes the place of showing the form: the dialog works on the list's own draft, and the
        // returned value tells the list whether to accept it. The change is captured by value
        // because the function outlives the call to editWith.
        return [change](EventDraft& draft, std::vector<EventDraft*> list) {
            EventDialog dialog(draft, std::move(list));
            dialog.SetupWindow();
            // A std::function made from nullptr is empty and tests false, so editWith(nullptr)
            // means Cancel.
            if (!change) {
                dialog.respond(DialogModel::kCancel);
            } else {
                change(dialog.controls);
                dialog.respond(DialogModel::kOk);
            }
            // The result is taken from the dialog and not from the button, because OK on a bad
            // name leaves the dialog open.
            return dialog.result() == DialogModel::kOk;
        };
    }

    LocalEventResults* start = nullptr;
    LocalEventResults* fiveK = nullptr;
    LocalEventResults* tenK = nullptr;
    std::string file;
};

TEST_F(EventDialogs, OkAppliesEveryEditAndWritesTheFileTheEngineReads) {
    EventsTableDialog d;
    d.SetupWindow();
    EXPECT_EQ(d.lines, (std::vector<std::string>{"Start", "5K", "10K"}));
    // Add "Half" after 5K; edit 10K into a select event; move Half up; cut Start, paste it last.
    d.editEvent = editWith([](EventControls& c) {
        c.name = "Half  ";
        c.distance = "21";
        c.distanceType = 2;
    });
    press(d, 1, EventsTableDialog::IDC_ADD);
    d.editEvent = editWith([](EventControls& c) { c.select = true; });
    press(d, 3, EventsTableDialog::kListDoubleClick);
    press(d, 2, EventsTableDialog::IDC_MOVE_UP);
    EXPECT_EQ(d.selection, 1);
    press(d, 0, EventsTableDialog::IDC_CUT);
    press(d, 2, EventsTableDialog::IDC_PASTE);
    EXPECT_EQ(d.lines, (std::vector<std::string>{"Half", "5K", "10K <-Select", "Start"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Start", "5K", "10K"})) << "nothing reaches the race before OK";
    EXPECT_EQ(readFile(dir / "Events.xml"), file);

    press(d, 0, DialogModel::kOk);
    EXPECT_EQ(d.result(), DialogModel::kOk);
    EXPECT_EQ(names(), (std::vector<std::string>{"Half", "5K", "10K", "Start"}));
    EXPECT_EQ(eventList->next(), fiveK) << "an event that stays keeps its object";
    EXPECT_EQ(fiveK->getN_bibs(), 2) << "and its results";
    EXPECT_EQ(eventList->next()->next()->next(), start) << "a cut event pasted once is the event itself";
    // The link outlives a cut as long as the event is pasted back before OK.
    EXPECT_EQ(fiveK->pre_event, start);
    EXPECT_TRUE(tenK->select);
    // The set-up added 20 records, and a new event's capacity leaves at least 10 places beyond
    // them.
    EXPECT_GE(eventList->getAllocatedMemorySize(), 30);

    // What the engine reads back from the file.
    ASSERT_TRUE(EventsTableRead());
    // Reading builds the list anew, so the checks from here on go through eventList and not
    // through start, fiveK or tenK.
    ASSERT_EQ(names(), (std::vector<std::string>{"Half", "5K", "10K", "Start"}));
    EXPECT_EQ(eventList->distance, 21);
    EXPECT_EQ(eventList->distance_type, kKilometers);
    EXPECT_TRUE(eventList->next()->next()->select);
    // 5K stands before Start in the file and yet names it as pre-event, so the link can be made
    // only after the later event has been read as well.
    EXPECT_EQ(eventList->next()->pre_event, eventList->next()->next()->next());
}

TEST_F(EventDialogs, CancelLeavesTheRaceAsItWas) {
    EventsTableDialog d;
    d.SetupWindow();
    d.editEvent = editWith([](EventControls& c) { c.name = "Changed"; });
    ui::HeadlessUi::instance().scriptAnswer(BoxAnswer::Yes);
    press(d, 0, EventsTableDialog::IDC_DELETE);
    press(d, 0, EventsTableDialog::IDC_EDIT);
    press(d, 0, EventsTableDialog::IDC_ADD);
    press(d, 1, EventsTableDialog::IDC_CUT);
    EXPECT_EQ(d.lines, (std::vector<std::string>{"Changed", "10K"}));
    press(d, 0, DialogModel::kCancel);
    EXPECT_EQ(d.result(), DialogModel::kCancel);
    EXPECT_EQ(names(), (std::vector<std::string>{"Start", "5K", "10K"}));
    // The same objects are compared by pointer: a list rebuilt with equal names would not be
    // enough.
    EXPECT_EQ(eventList, start);
    EXPECT_EQ(fiveK->pre_event, start);
    EXPECT_EQ(fiveK->getN_bibs(), 2);
    EXPECT_EQ(readFile(dir / "Events.xml"), file);
}

TEST_F(EventDialogs, DeletingAPreEventClearsTheLinkToIt) {
    for (int button : {EventsTableDialog::IDC_DELETE, EventsTableDialog::IDC_CUT}) {
        SCOPED_TRACE(button == EventsTableDialog::IDC_DELETE ? "Delete" : "Cut");
        EventsTableDialog d;
        d.SetupWindow();
        // Delete uses this answer. Cut does not ask, so in its round the answer stays unused.
        ui::HeadlessUi::instance().scriptAnswer(BoxAnswer::Yes);
        press(d, 0, button);
        ASSERT_EQ(d.lines, (std::vector<std::string>{"5K", "10K"}));
        // Delete drops the link in the draft at once. After a cut the event may still be pasted
        // back with its link, so there the link is checked only after OK.
        if (button == EventsTableDialog::IDC_DELETE) {
            EXPECT_EQ(d.drafts()[0]->preEvent, nullptr);
        }
        press(d, 0, DialogModel::kOk);
        EXPECT_EQ(names(), (std::vector<std::string>{"5K", "10K"}));
        EXPECT_EQ(eventList->pre_event, nullptr);
        EXPECT_EQ(readFile(dir / "Events.xml").find("pre_event"), std::string::npos);
        // Back as it was for the next round.
        ASSERT_TRUE(EventsTableRead());
        // The read gave a list without Start, so one is put in front by hand. setNext has to come
        // before eventList is changed, or Start would be linked to itself. Only the list in memory
        // is restored; the file gets its next content from the OK of the following round.
        start = new LocalEventResults("Start", 30);
        start->setNext(eventList);
        eventList = start;
        // The read made new objects and did not touch fiveK, so 5K is reached through the list
        // here.
        eventList->next()->pre_event = start;
    }
}

// One run of the list dialog: the buttons are pressed in order, the answers are used up in order,
// and both the final lines and the texts of all boxes must match.
struct ListCase {
    const char* name;
    std::vector<std::pair<int, int>> presses;  // line, button
    std::vector<BoxAnswer> answers;
    std::vector<std::string> lines;
    std::vector<std::string> boxes;
    bool attached = false;
};

TEST_F(EventDialogs, ListButtons) {
    using D = EventsTableDialog;
    const ListCase cases[] = {
        {"Move Up on the first line and Move Down on the last change nothing",
         {{0, D::IDC_MOVE_UP}, {2, D::IDC_MOVE_DOWN}},
         {},
         {"Start", "5K", "10K"},
         {}},
        {"Delete asks first",
         {{1, D::IDC_DELETE}},
         {BoxAnswer::No},
         {"Start", "5K", "10K"},
         {"Do you want to delete event \"5K\"?"}},
        {"cut twice, then paste: the second cut event",
         {{0, D::IDC_CUT}, {0, D::IDC_CUT}, {0, D::IDC_PASTE}},
         {},
         {"10K", "5K"},
         {}},
        {"paste twice after one cut: two copies and the warning",
         {{0, D::IDC_CUT}, {0, D::IDC_PASTE}, {0, D::IDC_PASTE}},
         {},
         {"5K", "Start", "Start", "10K"},
         {"Two events have the same name:\n Start"}},
        {"paste without a cut", {{0, D::IDC_PASTE}}, {}, {"Start", "5K", "10K"}, {"Nothing to paste\nMust cut first."}},
        {"a button without a selected line",
         {{-1, D::IDC_DELETE}, {-1, D::IDC_ADD}, {-1, D::IDC_MOVE_UP}},
         {},
         {"Start", "5K", "10K"},
         {}},
        {"a client attached: no delete, no cut, a warning on add",
         {{0, D::IDC_DELETE}, {0, D::IDC_CUT}, {0, D::IDC_ADD}},
         {},
         {"Start", "untitled", "5K", "10K"},
         {"You cannot delete when\na client is attached.", "You cannot cut when\na client is attached.",
          "Warning:\nA client is attached. It will not\nbe able see a new event until the\nclient closes and reopens "
          "the event"},
         true},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui::HeadlessUi::instance().reset();
        for (BoxAnswer a : c.answers) ui::HeadlessUi::instance().scriptAnswer(a);
        EventsTableDialog d;
        d.clientAttached = [&c] { return c.attached; };
        // The form is accepted just as it opened, which is why an added event is called
        // "untitled".
        d.editEvent = editWith([](EventControls&) {});
        d.SetupWindow();
        for (auto [line, button] : c.presses) press(d, line, button);
        EXPECT_EQ(d.lines, c.lines);
        std::vector<std::string> shown;
        for (const auto& b : ui::HeadlessUi::instance().boxes()) shown.push_back(b.text);
        // Comparing the whole list also catches a box that nobody expected.
        EXPECT_EQ(shown, c.boxes);
    }
    // The only event cannot go.
    ui::HeadlessUi::instance().reset();
    EventsTableDialog d;
    d.SetupWindow();
    ui::HeadlessUi::instance().scriptAnswer(BoxAnswer::Yes);
    ui::HeadlessUi::instance().scriptAnswer(BoxAnswer::Yes);
    press(d, 0, D::IDC_DELETE);
    press(d, 0, D::IDC_DELETE);
    // The two answers above were for deleting Start and 5K. With one event left, Delete and Cut
    // refuse without asking, so the four boxes are two questions followed by two refusals.
    press(d, 0, D::IDC_DELETE);
    press(d, 0, D::IDC_CUT);
    EXPECT_EQ(d.lines, std::vector<std::string>{"10K"});
    const auto boxes = ui::HeadlessUi::instance().boxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[2].text, "You cannot delete since\nthere is only one event.");
    EXPECT_EQ(boxes[3].text, "You cannot cut since\nthere is only one event.");
}

TEST_F(EventDialogs, AddThenCancelAddsNothing) {
    EventsTableDialog d;
    d.editEvent = editWith(nullptr);
    d.SetupWindow();
    // The list has to drop the draft it made for the new event when editEvent returns false.
    press(d, 2, EventsTableDialog::IDC_ADD);
    EXPECT_EQ(d.lines, (std::vector<std::string>{"Start", "5K", "10K"}));
}

// One change to the form for 5K followed by OK. closes tells whether OK is accepted; a message may
// appear either way. check looks at the draft afterwards, also when OK was refused.
struct EditCase {
    const char* name;
    std::function<void(EventControls&)> change;
    bool closes;
    std::vector<std::string> boxes;
    std::function<void(const EventDraft&)> check;
};

TEST_F(EventDialogs, EditEventRules) {
    // These starting values differ from what an empty control gives, so a case can tell a kept
    // value from a cleared one.
    fiveK->distance = 5;
    fiveK->ear = 4;
    fiveK->time_1 = 900000;
    const EditCase cases[] = {
        {"a blank inside the name",
         [](EventControls& c) { c.name = "Five K"; },
         false,
         {"An event name cannot contain a blank"},
         [](const EventDraft& d) { EXPECT_EQ(d.name, "5K"); }},
        {"an empty name",
         [](EventControls& c) { c.name = "   "; },
         false,
         {"You must specify a name for this event"},
         [](const EventDraft&) {}},
        {"a name that is a path",
         [](EventControls& c) { c.name = "../5K"; },
         false,
         {"An event name cannot hold a path: ../5K"},
         [](const EventDraft&) {}},
        {"trailing blanks",
         [](EventControls& c) { c.name = "5K-A   "; },
         true,
         {},
         [](const EventDraft& d) { EXPECT_EQ(d.name, "5K-A"); }},
        {"a number above 500000",
         [](EventControls& c) { c.maxFinishers = "750000"; },
         true,
         {},
         [](const EventDraft& d) {
             // 750000 is cut to the form's limit without a message, and typing a number turns the
             // default capacity off.
             EXPECT_EQ(d.capacity, 500000);
             EXPECT_FALSE(d.numberDefault);
         }},
        {"a laps event with rounds",
         [](EventControls& c) {
             c.laps = true;
             c.round = "2";
         },
         true,
         {"A laps event cannot have rounds"},
         [](const EventDraft& d) {
             // The conflict is settled in favour of laps: the box is shown, the round falls back
             // to 0 and the dialog still closes.
             EXPECT_TRUE(d.laps);
             EXPECT_EQ(d.round, 0);
         }},
        {"a spill event is a laps event",
         [](EventControls& c) { c.name = "Spill3"; },
         true,
         {},
         [](const EventDraft& d) { EXPECT_TRUE(d.laps); }},
        {"an empty distance keeps the old one, an empty ear is 0",
         [](EventControls& c) {
             c.distance = "";
             c.ear = "";
         },
         true,
         {},
         [](const EventDraft& d) {
             // The two empty fields are treated differently: distance stays 5, while ear goes from
             // 4 to 0.
             EXPECT_EQ(d.distance, 5);
             EXPECT_EQ(d.ear, 0);
         }},
        {"empty times have no window",
         [](EventControls& c) {
             c.time1 = "";
             c.time2 = "";
         },
         true,
         {},
         [](const EventDraft& d) {
             // An open side of the window is held as the extreme int, so a comparison with either
             // bound lets any time through.
             EXPECT_EQ(d.time1, INT_MIN);
             EXPECT_EQ(d.time2, INT_MAX);
         }},
        {"a time window and a box",
         [](EventControls& c) {
             // Times count hundredths of a second from midnight: 10:30:00 is 37800 seconds, hence
             // 3780000. In the same way the 900000 of time_1 is shown as 2:30:00.00.
             c.time2 = "10:30:00";
             // The blanks are dropped and the letter is made a capital before it is stored.
             c.box = "  c ";
         },
         true,
         {},
         [](const EventDraft& d) {
             EXPECT_EQ(d.time1, 900000);
             EXPECT_EQ(d.time2, 3780000);
             EXPECT_EQ(d.box, 'C');
         }},
        {"NONE clears the pre-event",
         [](EventControls& c) { c.preEvent = "NONE"; },
         true,
         {},
         [](const EventDraft& d) { EXPECT_EQ(d.preEvent, nullptr); }},
        {"the pre-event by exact name",
         [](EventControls& c) { c.preEvent = "10K"; },
         true,
         {},
         [](const EventDraft& d) {
             ASSERT_NE(d.preEvent, nullptr);
             EXPECT_EQ(d.preEvent->name, "10K");
         }},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui::HeadlessUi::instance().reset();
        // Each case takes new drafts from the race. The list dialog never gets an OK here, so
        // fiveK itself stays unchanged and the next case starts from the same values.
        EventsTableDialog list;
        std::vector<EventDraft*> drafts = list.drafts();
        EventDialog dialog(*drafts[1], drafts);
        dialog.SetupWindow();
        EXPECT_EQ(dialog.controls.preEvent, "Start");
        EXPECT_EQ(dialog.controls.preEventItems, (std::vector<std::string>{"Start", "5K", "10K", "NONE"}));
        EXPECT_EQ(dialog.controls.time1, " 2:30:00.00");
        EXPECT_EQ(dialog.controls.time2, "");
        EXPECT_EQ(dialog.controls.distance, "5");
        c.change(dialog.controls);
        dialog.respond(DialogModel::kOk);
        // A refused OK must leave the dialog open, so that the user can correct the entry.
        EXPECT_EQ(dialog.ended(), c.closes);
        std::vector<std::string> shown;
        for (const auto& b : ui::HeadlessUi::instance().boxes()) shown.push_back(b.text);
        EXPECT_EQ(shown, c.boxes);
        c.check(*drafts[1]);
    }
    // A window cleared by OK shows empty when the dialog opens again.
    EventDraft draft = EventDraft::of(*fiveK);
    draft.time1 = INT_MIN;
    EventDialog reopened(draft, {&draft});
    reopened.SetupWindow();
    // The stored INT_MIN must come back as empty text, not as a formatted time.
    EXPECT_EQ(reopened.controls.time1, "");
}

}  // namespace
