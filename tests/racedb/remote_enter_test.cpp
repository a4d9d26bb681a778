// The data-entry cursor of a client workstation, driven by its requests over a stand-in of
// the client's connection (the answers the client would give to "NAK|" messages).

#include "support/session_fixture_helpers.h"

#include "core/app_globals.h"
#include "core/fixed_text.h"
#include "core/settings.h"
#include "racedb/database_lock.h"
#include "racedb/database_state.h"
#include "racedb/entry_index.h"
#include "racedb/put_db.h"
#include "racedb/record_engine.h"
#include "racedb/remote_enter.h"
#include "racedb/work_database.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <set>
#include <thread>

namespace {

using qvtest::fieldOf;
using qvtest::SessionRace;

// Keeps the questions and answers 'Y' at once. whileAsking, when set, runs inside the question, so
// a test can look at the state the server is in while it waits for the client.
class FakeConnection : public RemoteConnection {
public:
    char askClient(const std::string& text) override {
        asked.push_back(text);
        if (whileAsking) whileAsking();
        return 'Y';
    }
    std::string clientName() const override { return "desk 2"; }

    std::vector<std::string> asked;
    std::function<void()> whileAsking;
};

// Splits at the bars and keeps blanks and empty fields, so "CmSearch|5|  105" gives three fields
// with the last one still padded. At the last field bar is npos, and npos - start is a length that
// substr cuts to the end of the text.
std::vector<std::string> split(const std::string& request) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t bar = request.find('|', start);
        fields.push_back(request.substr(start, bar - start));
        if (bar == std::string::npos) return fields;
        start = bar + 1;
    }
}

class RemoteEnterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(race.open());
        // Assigned after open(), so that whatever opening leaves in the setting does not decide
        // the test.
        Settings.useRecordNumberInEnterEdit = true;
        database = newWorkDatabase();
        ASSERT_NE(database, nullptr);
    }

    // Sends one request "Enter|..." and gives the reply ("-" for none).
    std::string request(const std::string& fields) {
        // The cursor starts null and is made by the "Open" request, so a test must send that
        // before it reads through cursor.
        std::optional<std::string> reply = serveEnterRequest(split("Enter|" + fields), cursor, connection, *database);
        return reply.value_or("-");
    }

    // The entry belongs to the field after the label, hence next. Neither pointer is checked, so
    // the label must exist in the race's form.
    int fieldNumber(const char* label) { return database->findField(label)->next->entryNumber; }

    // The client's values of a new runner.
    void enterRunner(const std::string& bib, const std::string& name, const std::string& sex = "M",
                     const std::string& dob = "") {
        // Starts from the defaults, so that fields not set below do not keep values typed for an
        // earlier runner.
        database->copyDefaultsToEntry();
        set("Bib", bib);
        set("Name", name);
        set("Sex", sex);
        set("DOB", dob);
    }

    // Writes into the entry as the client's form would. A right-justified field is padded first:
    // "101" in the five-wide Bib becomes "  101", the same form the searches below use. The value
    // is taken by copy because the padding changes it.
    void set(const char* label, std::string value) {
        FieldDef* field = database->findField(label)->next;
        if (field->rightJustified()) rightJustify(value, static_cast<size_t>(field->length));
        copyToField(field->entryText, value, field->length);
    }

    // Members are destroyed in reverse order, so the cursor goes before the engine and the
    // connection it works with, and the race goes last.
    SessionRace race;
    FakeConnection connection;
    std::unique_ptr<RecordEngine> database;
    std::unique_ptr<RemoteEnter> cursor;
};

TEST_F(RemoteEnterTest, OpenAndMovesThroughTheIndex) {
    EXPECT_EQ(request("CmNext"), "NAK");  // no cursor before "Open"
    EXPECT_EQ(request("Open"), "ACK");
    // -1 means a new record that is not stored yet. The first move on from it gives 1, so record 0
    // is passed over.
    EXPECT_EQ(cursor->curr_record, -1);
    EXPECT_EQ(request("CmNext"), "ACK");
    EXPECT_EQ(cursor->curr_record, 1);
    EXPECT_EQ(request("CmNext"), "ACK");
    EXPECT_EQ(cursor->curr_record, 2);
    EXPECT_EQ(request("CmClear"), "ACK");
    EXPECT_EQ(request("CmPrior"), "ACK");
    EXPECT_EQ(cursor->curr_record, 5);  // from a new record to the last
    EXPECT_EQ(request("CmCtrlHome"), "ACK");
    EXPECT_EQ(cursor->curr_record, 1);
    EXPECT_EQ(fieldOf(database->packRecord(), "Name"), "JOHN SMITH");
    // Four raw bytes, low byte first: 4, for records 1, 2, 3 and 5, since record 4 is a deleted
    // one. The explicit length keeps the null bytes, at which a plain literal would end.
    EXPECT_EQ(request("Assigned"), std::string("\x04\x00\x00\x00", 4));
    EXPECT_EQ(request("Shuffle"), "-");
}

TEST_F(RemoteEnterTest, MovesSkipRecordsDeletedSinceTheIndexWasBuilt) {
    request("Open");
    ASSERT_EQ(request("DeleteRecord|2"), "ACK");
    EXPECT_EQ(entryIndex()->size(), 4u);  // a deletion leaves the index
    request("CmCtrlHome");
    request("CmNext");
    // The index still lists record 2, so the move from record 1 has to pass over it by itself.
    EXPECT_EQ(cursor->curr_record, 3);
}

TEST_F(RemoteEnterTest, CtrlEndGoesToTheLastRecordWithABib) {
    Settings.useRecordNumberInEnterEdit = false;
    // The engine is dropped before the race closes and its file is rewritten; a new one is made
    // once the race is open again.
    database.reset();
    race.close();
    std::string data = race.file("RUN5K.DTA");
    // Blanks the bib of record 3, the first five bytes of that record. The replacement has the
    // same length, so the records after it keep their offsets.
    data.replace(3 * SessionRace::kRecordLength, 5, "     ");
    race.write("RUN5K.DTA", data);
    ASSERT_TRUE(race.open());
    Settings.useRecordNumberInEnterEdit = false;
    database = newWorkDatabase();
    // Makes the index be built again from the edited file.
    clearEntryIndex();
    request("Open");
    EXPECT_EQ(request("CmCtrlEnd"), "ACK");
    EXPECT_EQ(cursor->curr_record, 5);
    EXPECT_EQ(fieldOf(database->packRecord(), "Bib"), "105");
}

TEST_F(RemoteEnterTest, AddTakesADeletedSlotThenAppendsButNeverRecordZero) {
    request("Open");
    request("CmClear");
    enterRunner("201", "NEW ONE", "F", "1990-06-01");
    EXPECT_EQ(request("CmAdd"), "ACK");
    EXPECT_TRUE(connection.asked.empty());
    // Record 4 is the deleted slot. The add fills it, so the count stays at 6.
    const std::string stored = race.record(4);
    EXPECT_EQ(fieldOf(stored, "Name"), "NEW ONE");
    // The rules ran on the client's record.
    EXPECT_EQ(fieldOf(stored, "Div"), "F0139");
    EXPECT_TRUE(dbState().isLive(4));
    EXPECT_EQ(cursor->curr_record, -1);
    EXPECT_EQ(dbState().n_records, 6);

    // With the bandit record deleted the next runner still goes to the end of the file.
    dbState().setLive(0, false);
    enterRunner("202", "NEW TWO");
    EXPECT_EQ(request("CmAdd"), "ACK");
    EXPECT_EQ(dbState().n_records, 7);
    EXPECT_EQ(fieldOf(race.record(6), "Bib"), "202");
    EXPECT_EQ(fieldOf(race.record(0), "Bib"), "0");
    // Four entries at the start, plus records 4 and 6 from the two adds.
    EXPECT_EQ(entryIndex()->size(), 6u);
}

TEST_F(RemoteEnterTest, RefusedAddsStoreNothing) {
    struct Case {
        const char* bib;
        const char* name;
        const char* message;
    };
    for (const Case& c : {Case{"201", "", "NAK|Required input. Error in field: Name"},
                          Case{"101", "COPY CAT", "NAK|Field 'Bib' must be unique."}}) {
        SCOPED_TRACE(c.message);
        const std::string before = race.file("RUN5K.DTA");
        const int records = dbState().n_records;
        connection.asked.clear();
        request("Open");
        enterRunner(c.bib, c.name);
        // A refused add is still answered with "ACK"; the refusal itself goes out as a question to
        // the client, so the list of questions is what shows it.
        EXPECT_EQ(request("CmAdd"), "ACK");
        EXPECT_EQ(connection.asked, (std::vector<std::string>{c.message}));
        EXPECT_EQ(race.file("RUN5K.DTA"), before);
        EXPECT_EQ(dbState().n_records, records);
        EXPECT_FALSE(dbState().isLive(4));
    }
    // Without a hole the appended slot is given back.
    dbState().setLive(4, true);
    request("Open");
    enterRunner("201", "");
    EXPECT_EQ(request("CmAdd"), "ACK");
    EXPECT_EQ(dbState().n_records, 6);
}

TEST_F(RemoteEnterTest, UpdateAndAddEndings) {
    request("Open");
    // CmUpdate of a new record stores it and stays on it.
    enterRunner("203", "STAYS HERE");
    EXPECT_EQ(request("CmUpdate"), "ACK");
    EXPECT_EQ(cursor->curr_record, 4);
    // CmAdd on a stored record writes it and goes back to a new record.
    set("Name", "CHANGED");
    EXPECT_EQ(request("CmAdd"), "ACK");
    EXPECT_EQ(cursor->curr_record, -1);
    EXPECT_EQ(fieldOf(race.record(4), "Name"), "CHANGED");
    // Bib was not set again after the update, so this shows that the entry still held the stored
    // record's other values.
    EXPECT_EQ(fieldOf(race.record(4), "Bib"), "203");
}

TEST_F(RemoteEnterTest, UpdateOfAStoredRecordAppliesTheRulesToIt) {
    RecordEngine& main = race.db();
    // Clears the main engine's own entry, so that the last check can show that the rules ran on
    // the client's entry and wrote no division into this one.
    main.copyDefaultsToEntry();
    request("Open");
    EXPECT_EQ(request("CmSearch|" + std::to_string(fieldNumber("Bib")) + "|  105"), "ACK|5");
    database->copyRecordToEntry();
    EXPECT_EQ(request("CmUpdate"), "ACK");
    EXPECT_EQ(fieldOf(race.record(5), "Age"), "23");
    EXPECT_EQ(fieldOf(race.record(5), "Div"), "M0139");
    EXPECT_EQ(std::string(main.findField("Div")->next->entryText, 6), "      ");
}

TEST_F(RemoteEnterTest, AnUpdateThatCannotBeWrittenIsRefusedAndKeepsTheKeys) {
    request("Open");
    ASSERT_EQ(request("CmSearch|" + std::to_string(fieldNumber("Bib")) + "|  105"), "ACK|5");
    database->copyRecordToEntry();
    set("Name", "RENAMED");
    // The data file can be read but not written.
    DatabaseState& db = dbState();
    const int writable = db.dataFileHandle;
    db.dataFileHandle = ::open(race.path("DTA").c_str(), O_RDONLY);
    std::string reply = request("CmUpdate");
    ::close(db.dataFileHandle);
    // Put back before the checks, because an ASSERT that returns early would otherwise leave the
    // race with a closed handle.
    db.dataFileHandle = writable;
    EXPECT_EQ(reply, "ACK");
    ASSERT_EQ(connection.asked.size(), 1u);
    EXPECT_EQ(connection.asked[0], "NAK|Problem updating this record.\nAnother user might be using it.");
    EXPECT_EQ(fieldOf(race.record(5), "Name"), "BOB ADAMS");
    const int name = fieldNumber("Name");
    EXPECT_EQ(cursor->Srch(name, "BOB ADAMS", 0, true), 5) << "the name's key stays the stored one";
    EXPECT_EQ(cursor->Srch(name, "RENAMED", 0, true), -1);
}

TEST_F(RemoteEnterTest, DeletingKeepsTheRecordsOwnValues) {
    request("Open");
    enterRunner("999", "SOMEONE ELSE");
    EXPECT_EQ(request("DeleteRecord|2"), "ACK");
    // The stored record changes in its first byte alone, which becomes a backslash. The runner 999
    // typed into the entry must not reach the file.
    EXPECT_EQ(race.record(2), "\\" + qvtest::sessionRecord("102", "MARY JONES", "F", "1991-03-04", "", "", "CHIP0102",
                                                           "2020-01-01T00:00:00")
                                         .substr(1));
    EXPECT_EQ(cursor->curr_record, 3);
    EXPECT_FALSE(dbState().isLive(2));
    // The six records are numbered 0 to 5, so 6 and -1 are both out of range.
    EXPECT_EQ(request("DeleteRecord|6"), "NAK");
    EXPECT_EQ(request("DeleteRecord|-1"), "NAK");
}

TEST_F(RemoteEnterTest, AfterTheLastRecordIsDeletedNothingMovesOrUpdates) {
    request("Open");
    // Record 4 is deleted already, so these five requests leave no live record.
    for (int r : {0, 1, 2, 3, 5}) ASSERT_EQ(request("DeleteRecord|" + std::to_string(r)), "ACK");
    // The cursor ends one past the last record, and there moves and updates are refused.
    EXPECT_EQ(cursor->curr_record, dbState().n_records);
    EXPECT_EQ(std::string(database->findField("Name")->next->entryText, 20), std::string(20, ' '));
    EXPECT_EQ(request("CmNext"), "NAK");
    EXPECT_EQ(request("CmPrior"), "NAK");
    const std::string before = race.file("RUN5K.DTA");
    EXPECT_EQ(request("CmUpdate"), "NAK");
    EXPECT_EQ(race.file("RUN5K.DTA"), before);
}

TEST_F(RemoteEnterTest, Searches) {
    request("Open");
    const std::string bib = std::to_string(fieldNumber("Bib"));
    const std::string name = std::to_string(fieldNumber("Name"));
    const std::string sex = std::to_string(fieldNumber("Sex"));
    EXPECT_EQ(request("CmSearch|" + name + "|BOB"), "ACK|5");
    EXPECT_EQ(fieldOf(database->packRecord(), "Bib"), "105");
    // A field that exists but holds no match gives "ACK|-1"; the field numbers 0 and 99 below give
    // "NAK".
    EXPECT_EQ(request("CmSearch|" + name + "|NOBODY"), "ACK|-1");
    EXPECT_EQ(request("CmSearch|0|BOB"), "NAK");
    EXPECT_EQ(request("CmSearch|99|BOB"), "NAK");
    EXPECT_EQ(request("Srch|" + bib + "|0|  102|0"), "ACK|2");
    // Record 2 lies before the start at 3. With the last field 0 the search stops at the end, with
    // 1 it goes on from the top and finds it.
    EXPECT_EQ(request("Srch|" + bib + "|3|  102|0"), "ACK|-1");
    EXPECT_EQ(request("Srch|" + bib + "|3|  102|1"), "ACK|2");
    EXPECT_EQ(request("Srch|" + sex + "|0|F|1"), "ACK|-1");  // no search area
    // A search of a field without an area gives it one.
    EXPECT_EQ(request("CmSearch|" + sex + "|F"), "ACK|2");
    // Record 2 matches too, but the search begins after the given record and so gives 3.
    EXPECT_EQ(request("Srch|" + sex + "|2|F|1"), "ACK|3");
}

TEST_F(RemoteEnterTest, TheLockIsFreeWhileTheClientAnswers) {
    bool lockFree = false;
    connection.whileAsking = [&] {
        // A second thread makes the attempt, because the thread that asks might itself hold the
        // lock and its own try would prove nothing. The join makes the result ready before the
        // answer returns.
        std::thread other([&] {
            lockFree = globalLock.try_lock();
            if (lockFree) globalLock.unlock();
        });
        other.join();
    };
    request("Open");
    enterRunner("101", "DUPLICATE");
    request("CmAdd");
    ASSERT_EQ(connection.asked.size(), 1u);
    EXPECT_TRUE(lockFree);
}

TEST_F(RemoteEnterTest, ConcurrentAddsAndRunnersByNumberTakeDistinctRecords) {
    constexpr int kPerWriter = 40;
    std::vector<std::thread> writers;
    std::vector<std::unique_ptr<RecordEngine>> engines;
    std::vector<std::unique_ptr<FakeConnection>> connections;
    for (int w = 0; w < 3; ++w) {
        // Each writer gets an engine and a connection of its own, built before the first thread
        // starts; what they compete for is the race's records.
        engines.push_back(newWorkDatabase());
        connections.push_back(std::make_unique<FakeConnection>());
    }
    for (int w = 0; w < 3; ++w) {
        writers.emplace_back([&, w] {
            RecordEngine& db = *engines[static_cast<size_t>(w)];
            RemoteEnter enter(-1, *connections[static_cast<size_t>(w)], db);
            for (int i = 0; i < kPerWriter; ++i) {
                db.copyDefaultsToEntry();
                // The writers' bibs do not overlap: 1000-1039, 1100-1139, 1200-1239 and 5000-5039
                // for put_db. A bib missing at the end therefore means a lost or overwritten
                // record, not a refused duplicate.
                std::string bib = std::to_string(1000 + w * 100 + i);
                rightJustify(bib, 5);
                copyToField(db.findField("Bib")->next->entryText, bib, 5);
                copyToField(db.findField("Name")->next->entryText, "CLIENT " + std::to_string(w), 20);
                enter.CmAdd();
            }
        });
    }
    writers.emplace_back([&] {
        for (int i = 0; i < kPerWriter; ++i) {
            std::string bib = std::to_string(5000 + i);
            put_db(bib, "");
        }
    });
    for (std::thread& t : writers) t.join();

    // 6 records and 4 * 40 = 160 new ones, less the one that takes the deleted slot 4, make 165.
    EXPECT_EQ(dbState().n_records, 6 + 4 * kPerWriter - 1);
    std::set<std::string> bibs;
    for (int r = 1; r < dbState().n_records; ++r) {
        if (r == 4 && !dbState().isLive(4)) continue;
        bibs.insert(fieldOf(race.record(r), "Bib"));
    }
    // Records 1 to 164 must hold 164 different bibs; two writers in one slot would leave fewer.
    EXPECT_EQ(bibs.size(), static_cast<size_t>(dbState().n_records - 1));
    EXPECT_EQ(fieldOf(race.record(0), "Bib"), "0");
    for (auto& c : connections) EXPECT_TRUE(c->asked.empty());
}

}  // namespace
