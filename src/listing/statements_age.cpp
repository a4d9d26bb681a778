// Statements of ages and age grading, standard-time tables, personal records, number and time
// assignment, writing results back into the race database, and race simulation.

#include "core/app_globals.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/time_text.h"
#include "listing/header_interpreter.h"
#include "racedb/record_engine.h"
#include "racedb/record_index.h"
#include "racedb/record_store.h"
#include "racedb/search_area.h"
#include "racedb/race_database.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using HI = HeaderInterpreter;

// Both tables hold men at index age and women at 100 + age, for ages up to 99. In the
// standard-time table, 0 and 100 hold the open standards.
constexpr int kTableSize = 200;

// The grading and standard files are looked for in the common folder first.
FILE* openTableFile(const std::string& name) {
    // The name is joined on directly, so homePath must end with a slash. If the common folder has
    // no such file, the name is opened as given; null means neither could be opened.
    std::string common = homePath + "Common/" + name;
    if (FILE* f = std::fopen(common.c_str(), "r")) return f;
    return std::fopen(name.c_str(), "r");
}

// Lines of a table file, each read up to 18 characters.
bool readTableLine(FILE* file, char* line) {
    // The buffer must hold at least 19 characters: 18 of text and the closing zero.
    if (!std::fgets(line, 19, file)) return false;
    // The rest of a longer line is read away, or it would come back as a line of its own. A last
    // line without a newline ends at the end of the file.
    if (!std::strchr(line, '\n')) {
        int c;
        while ((c = std::fgetc(file)) != EOF && c != '\n') {}
    }
    return true;
}

// Reads a grading file with two sorts of line: those with a colon give a sex's open standard time,
// the others the factor of one sex and age. Lines that do not parse are skipped without a message.
void ageGraded(HI& in) {
    // The kind tells a following DATABASE FIELD statement which result it stores. AGE GRADE
    // PERCENT has already set 12, which must survive this call.
    if (in.pendingKind != 12) in.pendingKind = 11;
    ListingField& c = *in.current;
    c.openStandardMale = c.openStandardFemale = 0;
    if (!in.confineName(in.value)) return;
    FILE* file = openTableFile(in.value);
    if (!file) {
        in.errorGoOn("Can't open file", in.value);
        return;
    }
    {
        // Both areas are set anew here, so an AGE FIELD or SEX FIELD statement meant for the same
        // listing field has to come after this one.
        const FieldDef* sex = raceDatabase().standardField(StandardFieldKind::Sex);
        const FieldDef* age = raceDatabase().standardField(StandardFieldKind::Age);
        c.sexArea = sex ? sex->searchArea : nullptr;
        c.ageArea = age ? age->searchArea : nullptr;
    }
    // Ages the file does not mention keep the factor 1.0.
    c.ageGradeFactors.assign(kTableSize, 1.0);
    char line[19];
    while (readTableLine(file, line)) {
        char sex = 0;
        if (std::strchr(line, ':')) {
            int hours = 0, minutes = 0;
            double seconds = 0;
            // Hours are required, even when zero. "M 0:26:30" gives (0 + 1560 + 30) * 100 =
            // 159000, in hundredths of a second.
            if (std::sscanf(line, "%c %d:%d:%lf", &sex, &hours, &minutes, &seconds) != 4) continue;
            int standard = static_cast<int>((hours * 3600 + minutes * 60 + seconds) * 100);
            if (sex == 'M') c.openStandardMale = standard;
            else c.openStandardFemale = standard;
        } else {
            int age = 0;
            double factor = 0;
            if (std::sscanf(line, "%c %d %lf", &sex, &age, &factor) != 3) continue;
            // The limits keep each sex in its own half of the table: "F 45 0.9" goes to index 145,
            // while a man's age of 100 would land among the women.
            if (age < 1 || age > 99) continue;
            c.ageGradeFactors[static_cast<size_t>(age + (sex == 'F' ? 100 : 0))] = factor;
        }
    }
    std::fclose(file);
    c.ageGradeScale = 1.0;
    // A percentage needs the open times of both sexes. If either is missing, the statement is an
    // error and the factors are emptied again.
    if (c.ageGradePercent) {
        c.timeWidth = 7;
        if (c.openStandardMale == 0 || c.openStandardFemale == 0) {
            in.error("No open performance times in age grade file");
            c.ageGradeFactors.clear();
        }
    }
}

// All three settings come before the call: ageGraded reads the percent flag to check the open
// times and leaves the pending kind at 12.
void ageGradePercent(HI& in) {
    in.current->ageGradePercent = 1;
    in.current->sortDirection = -1;
    in.pendingKind = 12;
    ageGraded(in);
}

// Gives whole seconds, not hundredths: "3:10:00" is 11400. Text without all three parts gives -1,
// which makes standardTable skip the line.
int readStandardTime(const char* text) {
    int h = 0, m = 0, s = 0;
    if (std::sscanf(text, "%d:%d:%d", &h, &m, &s) != 3) return -1;
    return h * 3600 + m * 60 + s;
}

// Fills the table of standard times from three forms of line: "F OPEN 2:50:00" sets index 100 to
// 10200, "M 40 44 3:20:00" sets ages 40 to 44 to 12000, and "M 35 3:10:00" sets one age.
void standardTable(HI& in) {
    if (!in.confineName(in.value)) return;
    FILE* file = openTableFile(in.value);
    if (!file) {
        in.errorGoOn("Can't open file", in.value);
        return;
    }
    ListingField& c = *in.current;
    // Zero stands for an age without a standard, as each entry starts that way.
    c.tacTable.assign(kTableSize, 0);
    char line[19];
    while (readTableLine(file, line)) {
        char sex = 0;
        char a[19] = {}, b[19] = {};
        int first = 0, last = 0, seconds = -1;
        char third[19] = {};
        int n = std::sscanf(line, "%c %18s %18s %18s", &sex, a, b, third);
        // OPEN is tested before the number of words, so a word after its time is not taken for the
        // time of an age range.
        if (n >= 3 && std::strcmp(a, "OPEN") == 0) {
            seconds = readStandardTime(b);
            first = last = 0;
        } else if (n == 4) {
            first = std::atoi(a);
            last = std::atoi(b);
            seconds = readStandardTime(third);
        } else if (n == 3) {
            first = last = std::atoi(a);
            seconds = readStandardTime(b);
        }
        // Catches lines with fewer than three words, which keep the starting -1, as well as times
        // that do not parse.
        if (seconds < 0) continue;
        for (int age = first; age <= last; ++age) {
            int index = age + (sex == 'F' ? 100 : 0);
            // The age itself is checked, not just the index, because a man's age of 100 would be a
            // valid index in the women's half. A bad age is reported and the rest of the range
            // still goes in.
            if (age < 0 || age > 99 || index < 0 || index >= kTableSize) {
                in.errorGoOn("Problem in TAC file", std::to_string(age));
                continue;
            }
            c.tacTable[static_cast<size_t>(index)] = seconds;
        }
    }
    std::fclose(file);
}

// The member pointer says which date field of the listing to set. An unknown name is an error and
// leaves the earlier choice in place.
void dateField(HI& in, FieldDef* ListingDef::*member) {
    FieldDef* field = in.findField(in.value);
    if (!field) in.error("Can't find field");
    else in.def.*member = field;
}

void ageOrSexField(HI& in, bool age) {
    FieldDef* field = in.findField(in.value);
    if (!field) {
        in.error(age ? "Can't find age field." : "Can't find sex field.");
        return;
    }
    // Set before the search-area check: a field that is not a search field still supplies its text
    // here, while the current field's area stays unchanged.
    withListingProcessValues([&](ListingProcessValues& v) { (age ? v.ageValue : v.sexValue) = field->text; });
    if (!field->searchArea) {
        in.error("Not a search field");
        return;
    }
    (age ? in.current->ageArea : in.current->sexArea) = field->searchArea;
}

// Ties a database field to the result named last: earlier statements leave its number in
// pendingKind, and the switch turns that into the member to set. After AGE GRADED, for example,
// the kind is 11 and the field receives the age-graded result.
void databaseField(HI& in) {
    FieldDef* field = in.findField(in.text());
    if (!field) {
        in.error("Can't find field");
        return;
    }
    ListingField& c = *in.current;
    DivisionSpec* d = in.currentDivision;
    // Kinds 7 to 9 belong to the current division and do nothing without one; 21 belongs to the
    // whole listing, the rest to the current field. Other kinds are ignored, so a statement with a
    // new kind needs its case here.
    switch (in.pendingKind) {
    case 1: c.eventDatabaseField = field; break;
    case 2: c.pointsDatabaseField = field; break;
    case 3: c.placeDatabaseField = field; break;
    case 4: c.paceDatabaseField = field; break;
    case 5: c.rateDatabaseField = field; break;
    case 6: c.performanceDatabaseField = field; break;
    case 7:
        if (d) d->placeDatabaseField = field;
        break;
    case 8:
        if (d) d->totalDatabaseField = field;
        break;
    case 9:
        if (d) d->winningTimeDatabaseField = field;
        break;
    case 10: c.teamPlaceDatabaseField = field; break;
    case 11: c.ageGradedDatabaseField = field; break;
    case 12: c.ageGradePercentDatabaseField = field; break;
    case 13: c.lapsCompletedDatabaseField = field; break;
    case 14: c.distanceCompletedDatabaseField = field; break;
    case 15: c.timeDifferenceDatabaseField = field; break;
    case 16: c.totalDifferenceDatabaseField = field; break;
    case 21: in.def.totalDatabaseField = field; break;
    case 22: c.teamTotalDatabaseField = field; break;
    case 23: c.teamPositionDatabaseField = field; break;
    case 24: c.packTimeDatabaseField = field; break;
    default: break;
    }
}

void personalRecord(HI& in) {
    FieldDef* field = in.findField(in.value);
    if (!field) {
        in.error("Can't find field");
        return;
    }
    // The field's text and the name it was asked for are kept together; an unknown field changes
    // neither.
    in.current->personalRecordValue = field->text;
    in.current->personalRecordName = in.value;
}

void lookUp(HI& in, bool replace) {
    // Set ahead of the client check, so on a client the replace flag can be on while the look-up
    // itself is not requested.
    if (replace) in.def.lookUpReplace = true;
    if (in.runner.isRemote()) {
        in.clientWarning("Cannot do LOOK UP from client");
        return;
    }
    in.def.lookUp = true;
    in.def.lookUpFile = HI::tildePath(in.text());
}

// Pairs each statement's name with its handler; alternative spellings share one. Handlers leave
// their settings in the listing definition, the current field or pendingKind, where later
// statements find them, so the order of statements in a listing matters. Those that use the
// current field follow its pointer without a check and need one to be set.
const StatementEntry kRules[] = {
    {"AGE",
     [](HI& in) {
         in.runner.runStatus = 1;
         // This stands as the age field until the named one is found, and remains if the name is
         // unknown.
         in.def.ageField = in.db.form;
         if (in.runner.isRemote()) {
             in.clientWarning("Cannot update ages from client");
             return;
         }
         if (FieldDef* field = in.findField(in.value)) in.def.ageField = field;
         else in.error("Can't find field");
         // The date parts are looked up under their usual names, and a missing one is no error.
         // Those found replace earlier choices, so MONTH FIELD and its like take effect when they
         // follow AGE.
         if (FieldDef* f = in.findField("MM")) in.def.monthField = f;
         if (FieldDef* f = in.findField("DD")) in.def.dayField = f;
         if (FieldDef* f = in.findField("YY")) in.def.yearField = f;
         if (FieldDef* f = in.findField("BIRTHDATE")) in.def.birthDateField = f;
     }},
    {"MONTH FIELD", [](HI& in) { dateField(in, &ListingDef::monthField); }},
    {"DAY FIELD", [](HI& in) { dateField(in, &ListingDef::dayField); }},
    {"YEAR FIELD", [](HI& in) { dateField(in, &ListingDef::yearField); }},
    {"BIRTH DATE FIELD", [](HI& in) { dateField(in, &ListingDef::birthDateField); }},
    {"DATE OF BIRTH FIELD", [](HI& in) { dateField(in, &ListingDef::birthDateField); }},
    {"AGE FIELD", [](HI& in) { ageOrSexField(in, true); }},
    {"SEX FIELD", [](HI& in) { ageOrSexField(in, false); }},
    {"AGE GRADED", ageGraded},
    {"AGE GRADE PERCENT", ageGradePercent},
    {"TEAM SCORE AGEGRADE",
     [](HI& in) {
         in.def.teamScoreAgeGrade = true;
         ageGradePercent(in);
     }},
    {"TACSTATS", standardTable},
    {"USATF", standardTable},
    {"USAT&F", standardTable},
    {"TACSTATS OPEN MSG", [](HI& in) { in.def.openGuidelineMsg = in.value; }},
    {"USATF OPEN MSG", [](HI& in) { in.def.openGuidelineMsg = in.value; }},
    {"USAT&F OPEN MSG", [](HI& in) { in.def.openGuidelineMsg = in.value; }},
    {"TACSTATS AGE MSG", [](HI& in) { in.def.ageGuidelineMsg = in.value; }},
    {"USATF AGE MSG", [](HI& in) { in.def.ageGuidelineMsg = in.value; }},
    {"USAT&F AGE MSG", [](HI& in) { in.def.ageGuidelineMsg = in.value; }},
    {"FEMALE ADJUSTMENT",
     [](HI& in) {
         in.runner.host().warning(
             "The Female adjustment factor is no longer supported\nInstead you should use Age Grade Percent and Sort "
             "Down\nSee Help/Age Graded.");
     }},
    {"PERSONAL RECORD", personalRecord},
    {"PERSONAL BEST", personalRecord},
    // Numbers and times.
    {"ASSIGN NUMBERS",
     [](HI& in) {
         if (in.runner.isRemote()) {
             in.clientWarning("Can not do ASSIGN NUMBERS from client");
             return;
         }
         FieldDef* field = in.findField(in.value);
         if (!field) {
             in.error("Can't find field");
             return;
         }
         in.def.numberField = field;
         // Zero means no starting number was given. One set by an earlier STARTING NUMBER is kept,
         // and a later one replaces this default.
         if (in.def.startingNumber == 0) in.def.startingNumber = 1;
     }},
    {"STARTING NUMBER",
     [](HI& in) {
         int n = in.number();
         // going() is asked after number() has read the value; if it says no, -1 is stored instead
         // of the number.
         in.def.startingNumber = in.going() ? n : -1;
     }},
    {"ENDING NUMBER",
     [](HI& in) {
         int n = in.number();
         in.def.endingNumber = in.going() ? n : -1;
     }},
    {"ASSIGN TIMES", [](HI& in) { in.def.assignTime = parseTimeText(in.text(), true) + 1; }},
    {"INITIALIZE TIMES", [](HI& in) { in.def.initializeTimes = true; }},
    {"TIME INCREMENT",
     [](HI& in) {
         int n = in.number();
         // Kept in hundredths, so 5 becomes 500; without a usable number the old increment stays.
         if (in.going()) in.def.timeIncrement = n * 100;
     }},
    {"TIMES/WAVE",
     [](HI& in) {
         int n = in.number();
         if (in.going()) in.def.timesPerWave = n;
     }},
    // Writing into the database.
    {"EVENT TO DATABASE", [](HI& in) { in.def.eventToDatabase = true; }},
    {"DATABASE TO EVENT", [](HI& in) { in.def.databaseToEvent = true; }},
    {"DATABASE FIELD", databaseField},
    {"EVENT FIELD",
     [](HI& in) {
         // Kind 1 is the event, which makes this a DATABASE FIELD statement that needs no result
         // named before it.
         in.pendingKind = 1;
         databaseField(in);
     }},
    {"UPDATE ALL ENTRIES", [](HI& in) { in.def.updateAllEntries = true; }},
    {"LOOK UP", [](HI& in) { lookUp(in, false); }},
    {"LOOK UP REPLACE", [](HI& in) { lookUp(in, true); }},
    {"PROCESS INI FILE",
     [](HI& in) {
         std::string path = raceFolder + in.text();
         // A path that confinePath refuses leaves the earlier file setting as it was.
         if (in.confinePath(path)) in.def.iniFile = path;
     }},
    {"SET AS CHIP TIME", [](HI& in) { in.def.setAsChipTime = true; }},
    {"DQ FIELD",
     [](HI& in) {
         FieldDef* field = in.findField(in.value);
         if (!field) in.error("Can't find DQ field.");
         else if (!field->searchArea) in.error("DQ field must be a search field.");
         else in.def.dqField = field;
     }},
    // Simulation.
    {"SIMULATE DISTANCE",
     [](HI& in) {
         int n = in.number();
         if (!in.going()) return;
         // Either simulation statement works alone: a distance without a number takes the count of
         // keyed records, and a number without a distance takes 10. Zero marks the one not given
         // yet, so a value set earlier is kept.
         if (in.def.simulateNumber == 0) in.def.simulateNumber = countKeyedRecords();
         in.def.simulateDistance = n;
     }},
    {"SIMULATE NUMBER",
     [](HI& in) {
         if (in.runner.isRemote()) {
             in.clientWarning("Cannot simulate a race from client");
             return;
         }
         int n = in.number();
         if (!in.going()) return;
         if (in.def.simulateDistance == 0) in.def.simulateDistance = 10;
         in.def.simulateNumber = n;
     }},
    {"SIMULATE APPEND", [](HI& in) { in.def.simulateAppend = true; }},
    {"SIMULATE TOD",
     [](HI& in) {
         std::string text = in.text();
         // Without a text the time of day is 0, and the parser is not called.
         in.def.simulateTimeOfDay = text.empty() ? 0 : parseTimeText(text, false);
     }},
};

}  // namespace

// The span views a static table, so it stays valid for the whole run of the program.
std::span<const StatementEntry> ageStatements() { return kRules; }
