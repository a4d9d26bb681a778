#pragma once
// The race's main database as windows and the server reach it: the record engine over the
// race's form that the data-entry window edits, the browsers take their columns from and
// instant prints read. QVServer's is the main database of the open race (LocalRaceDatabase);
// QVClient installs its own engine, whose records come over the link. UI thread only.

class RecordEngine;
struct FieldDef;

// The fields of the main form that the program knows by what they hold.
enum class StandardFieldKind { Sex, Age };

class RaceDatabase {
public:
    virtual ~RaceDatabase() = default;

    // The main database; null while no race is open.
    virtual RecordEngine* mainDatabase() = 0;
    // The main database's form (its first field); null while no race is open.
    FieldDef* mainForm();
    // The main form's field taken as the runner's sex or age; null when the form has none.
    virtual FieldDef* standardField(StandardFieldKind kind) = 0;
};

// The main database of the race open in this program.
class LocalRaceDatabase : public RaceDatabase {
public:
    RecordEngine* mainDatabase() override;
    FieldDef* standardField(StandardFieldKind kind) override;
};

// The installed race database; a LocalRaceDatabase until another is installed. Not owned.
RaceDatabase& raceDatabase();
void installRaceDatabase(RaceDatabase* database);
