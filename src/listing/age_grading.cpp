// Age grading: an AGE GRADED column turns each runner's time into the open-class time of the
// same performance; an AGE GRADE PERCENT column into the performance as a percentage of the
// open standard (hundredths of a per cent).

#include "listing/key_copies.h"
#include "listing/listing_run.h"
#include "racedb/field_def.h"
#include "racedb/search_area.h"

#include <cstdlib>
#include <string>

namespace {

// Rounds to the nearest ten up to 72000 and to the nearest hundred above it: 71994 gives 71990,
// 72049 gives 72000 and 72050 gives 72100.
int roundGraded(int s) { return s <= 72000 ? (s + 5) / 10 * 10 : (s + 50) / 100 * 100; }

// The copy ends the text after length characters, since strtol reads on to the first character
// that is no digit. A blank key reads as 0.
int leadingInt(const char* key, int length) {
    std::string text(key, static_cast<size_t>(length));
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

bool ListingRun::gradeAges() {
    for (auto& field : def.fields) {
        ListingField& c = *field;
        if (c.ageGradeFactors.empty() || c.ageGradedDatabaseField || c.ageGradePercentDatabaseField) continue;
        if (!c.sexArea || !c.ageArea) {
            runner.host().warning("Need SEX and AGE fields to do Age Graded Results.");
            continue;
        }
        if (c.values.empty()) {
            runner.host().info("You must specify an event before\ndoing age grade scoring.");
            return false;
        }
        KeyCopies copies;
        const SearchArea* sexArea = copies.of(c.sexArea);
        const SearchArea* ageArea = copies.of(c.ageArea);
        for (int r : candidates) {
            // A record beyond either copy has no sex or age to read and keeps its value ungraded.
            if (r >= sexArea->capacity() || r >= ageArea->capacity()) continue;
            const int sexOffset = *sexArea->key(r) == 'F' ? 100 : 0;
            const int age = leadingInt(ageArea->key(r), ageArea->searchLength);
            if (age > 99 || age < 0) {
                runner.host().info("You have an age of " + std::to_string(age) + " for entry " + std::to_string(r));
                return false;
            }
            // The factors for 'F' start at 100, those for any other key at 0: age 45 reads entry
            // 145 or 45.
            size_t index = static_cast<size_t>(age + sexOffset);
            double factor = c.ageGradeFactors[index];
            int& value = c.values[static_cast<size_t>(r)];
            // A factor of 0 leaves the value as it is and keeps the division below from dividing
            // by zero.
            if (factor == 0) continue;
            // Rounds up to a whole hundred before grading: 123401 becomes 123500.
            int whole = static_cast<int>((static_cast<long long>(value) + 99) / 100 * 100);
            if (c.ageGradePercent) {
                if (value == 0) continue;
                int standard = index > 100 ? c.openStandardFemale : c.openStandardMale;
                int s = roundGraded(static_cast<int>(standard / factor + 0.5));
                // With s at 90000 and whole at 120000 the value becomes 7500, which is 75.00 per
                // cent.
                value = whole > 0 ? static_cast<int>(static_cast<double>(s) * 10000 / whole + 0.5) : 0;
            } else {
                value = roundGraded(static_cast<int>(static_cast<unsigned>(whole * factor)));
            }
        }
    }
    return true;
}
