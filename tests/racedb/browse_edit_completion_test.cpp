// An in-place edit of the browser stores more than the typed value: the age from a changed
// birth date and the modification stamp when an online-mapped field changed; the data-entry
// window's values in the same database are left as they were.

#include "support/session_fixture_helpers.h"

#include "core/fixed_text.h"
#include "racedb/browse_edit_completion.h"
#include "racedb/browse_model.h"
#include "racedb/local_record_store.h"
#include "racedb/record_engine.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using qvtest::fieldOf;
using qvtest::SessionRace;

struct EditCase {
    const char* name;
    const char* column;  // the edited field
    const char* typed;
    const char* age;  // afterwards, from the birth date on the race date
    bool stamped;     // the modification stamp changed
};

TEST(BrowseEditCompletion, AnEditGetsItsAgeAndStampAndLeavesTheEntryScreenAlone) {
    const EditCase cases[] = {
        {"a new birth date gives the age on the race date", "DOB", "2000-06-01", "24", false},
        {"an online-mapped field stamps the record", "Name", "SMITH JANE", "44", true},
        {"a field that is not mapped leaves the stamp", "Sex", "F", "44", false},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRace race;
        ASSERT_TRUE(race.open());
        RecordEngine& db = race.db();
        std::vector<BrowseColumn> columns = browseColumns(db.form);
        int edited = -1;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].name == "Name") columns[i].tracked = true;
            if (columns[i].name == c.column) edited = static_cast<int>(i);
        }
        ASSERT_GE(edited, 0);
        LocalRecordStore store;
        BrowseModel model(store, columns);
        ASSERT_EQ(model.open(nullptr, -1), RecordStatus::Ok);
        model.completeEdit = [&db](int record, std::string& image, bool trackedChanged) {
            completeBrowseEdit(db, record, image, trackedChanged);
        };
        // What the data-entry window shows meanwhile.
        FieldDef* screenName = db.findField("Name")->next;
        copyToField(screenName->entryText, "ON THE SCREEN", screenName->length);

        const std::string before = race.record(1);
        ASSERT_EQ(model.commitEdit(1, edited, c.typed), BrowseModel::EditResult::Ok);
        const std::string after = race.record(1);
        EXPECT_EQ(fieldOf(after, c.column), c.typed);
        EXPECT_EQ(fieldOf(after, "Age"), c.age);
        EXPECT_EQ(fieldOf(after, "Modified") != fieldOf(before, "Modified"), c.stamped)
            << fieldOf(before, "Modified") << " -> " << fieldOf(after, "Modified");
        EXPECT_EQ(std::string(screenName->entryText, 13), "ON THE SCREEN");
    }
}

}  // namespace
