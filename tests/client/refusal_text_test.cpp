// What a workstation says when the server refuses a request: what was refused and, when the
// role lacks it, the right the request needs; a role that holds the right hears of the
// refusal without a right named.

#include "client/core/refusal_text.h"

#include <gtest/gtest.h>

namespace {

using protocol::RoleRecord;

RoleRecord viewer() {
    RoleRecord role = RoleRecord::withoutRights("Viewer");
    role.results.access = 1;
    role.enter.access = 1;
    return role;
}

TEST(RefusalText, NamesTheRightTheRoleLacks) {
    struct Case {
        const char* name;
        const char* request;
        RoleRecord role;
        const char* text;
    };
    const Case cases[] = {
        {"a typed finisher", "Results|5K|setFinEnd|3", viewer(),
         "Refused: the role \"Viewer\" lacks the right Results: Edit (a change of the results of 5K)."},
        {"a line typed in the results editor", "Results|5K|storeEntry|0|0|1|3|0|0|0", viewer(),
         "Refused: the role \"Viewer\" lacks the right Results: Edit (a change of the results of 5K)."},
        {"F2 in the results editor", "Results|5K|editPlaces|0|2|15|3|360000|0|0", viewer(),
         "Refused: the role \"Viewer\" lacks the right Results: Edit (a change of the results of 5K)."},
        {"a block command", "Results|5K|changeBlock|4|2|0|1|0|-100|0|0|0|0|0|0|0", viewer(),
         "Refused: the role \"Viewer\" lacks the right Results: Edit (a change of the results of 5K)."},
        {"a whole place put in", "Results|5K|insertPlace|1|3|360000|0", viewer(),
         "Refused: the role \"Viewer\" lacks the right Results: Edit (a change of the results of 5K)."},
        {"an emptied event", "Results|5K|setN_bibs|0", viewer(),
         "Refused: the role \"Viewer\" lacks the right Initialize results (emptying the results of 5K)."},
        {"a device read", "Results|10K|storeRead|0|4|360000", viewer(),
         "Refused: the role \"Viewer\" lacks the right Results: Edit or Initialize timers (a timing read for 10K)."},
        {"a saved entrant", "WriteRec|7", viewer(),
         "Refused: the role \"Viewer\" lacks the right Data entry or Browse: Create, Edit or Delete (a change to an "
         "entrant)."},
        {"a text message", "sendSMS|Runner 12 finished|5551234", RoleRecord(),
         "Refused: the role \"Default\" lacks the right Send text messages (a right set on the server) (the text "
         "message)."},
        {"a record read", "ReadRec|4", RoleRecord::withoutRights("Idle"),
         "Refused: the role \"Idle\" lacks the right Access in Data entry, Browse, Listings or Results (reading the "
         "race's records)."},
        {"a new runner", "put_db|9876||", viewer(),
         "Refused: the role \"Viewer\" lacks the right Data entry: Create, Results: Edit or Initialize timers (a new "
         "runner)."},
        // A saved file needs the right of its kind.
        {"a listing saved", "sendFile|RESULTS.lst|40|", viewer(),
         "Refused: the role \"Viewer\" lacks the right Listings: Edit or Create (or Race set-up) (saving "
         "RESULTS.lst)."},
        {"the location mapping saved", "sendFile|events_mapping.ini|12|", viewer(),
         "Refused: the role \"Viewer\" lacks the right Results: Edit or Initialize timers (or Race set-up) (saving "
         "events_mapping.ini)."},
        {"the race's form saved", "sendFile|RUN5K.frm|100|", viewer(),
         "Refused: the role \"Viewer\" lacks the right Race set-up (saving RUN5K.frm)."},
        // Held: the server refused it for a reason of its own.
        {"a change the role may make", "Results|5K|setFin|9|3", RoleRecord(),
         "The server refused a change of the results of 5K."},
        {"an unknown request", "Something|1", viewer(), "The server refused the request Something."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusalText(c.request, c.role), c.text);
    }
    EXPECT_EQ(missingRight("Results|5K|getFin|1", viewer()), "");
    EXPECT_EQ(missingRight("Results|5K|getFin|1", RoleRecord::withoutRights("None")), "Results: Access");
}

}  // namespace
