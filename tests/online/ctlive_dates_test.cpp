// Dates of a ChronoTrack Live download: a year-month-day text is stored in the date format of
// the settings; any other text, or one whose month or day cannot be, leaves the field as it was.

#include "core/settings.h"
#include "core/ui_host.h"
#include "online/downloads/ctlive_download.h"
#include "online/race_online_clients.h"
#include "racedb/field_def.h"
#include "racedb/race_database.h"
#include "ctlive_race_helpers.h"

#include <gtest/gtest.h>

namespace {

// entry_id (search field), first_name, birthdate (a date field).
constexpr int kDatedRecordLength = 8 + 12 + 10 + 2;

// Pads each text to its column, 8 + 12 + 10, and ends with CR LF, which makes the 32 bytes of
// kDatedRecordLength. The form in the test below must keep the same widths.
std::string datedRecord(const std::string& entryId, const std::string& first, const std::string& birthdate) {
    return qvtest::fitted(entryId, 8, false) + qvtest::fitted(first, 12, false) +
           qvtest::fitted(birthdate, 10, false) + "\r\n";
}

TEST(CTLiveDates, DownloadedDatesTakeTheDateFormatOfTheSettings) {
    // A stored value of OLD means that the download left the field alone, as the entrant's record
    // starts out with that text.
    struct Case {
        int format;
        const char* sent;
        const char* stored;
    } cases[] = {
        {1, "1990-03-07", "03/07/90"},
        {3, "1990-03-07", "90/03/07"},
        {4, "1990-3-7", "1990-03-07"},
        {6, "1990-03-07", "07/03/1990"},
        {5, "2001-12-31T08:00:00Z", "12/31/2001"},
        {5, "03/07/1990", "OLD"},
        {5, "", "OLD"},
        {5, "07-03-1990", "OLD"},  // day first: no month 3 of a year 7 on day 1990
        {5, "1990-13-01", "OLD"},
        {5, "1990-02-00", "OLD"},
    };
    // Built once for all cases; each case then rewrites the data file and opens the race again.
    qvtest::SessionRace race{qvtest::RaceOptions()
                                 .copying("")
                                 .named("DTS")
                                 .withForm(qvtest::FormText()
                                               .labelled(1, "entry_id", "15", 8, 20)
                                               .labelled(2, "first_name", "5", 12, 20)
                                               .labelled(3, "birthdate", "5", 10, 20)
                                               .text())
                                 .withData(datedRecord("", "", ""))};
    const int savedFormat = Settings.dateFormat;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sent) + " in format " + std::to_string(c.format));
        ui::HeadlessUi::instance().reset();
        closeRaceOnlineClients();
        race.close();
        // The data file is replaced while the race is closed. The first record is blank and the
        // entrant comes second, at byte 32.
        race.write("DTS.DTA", datedRecord("", "", "") + datedRecord("5001", "Ann", "OLD"));
        ASSERT_TRUE(race.open());
        // The date mark is set on the form in memory, so it has to be set again after every
        // open().
        for (FieldDef* f = raceDatabase().mainForm(); f; f = f->next)
            if (f->name && std::string(f->name) == "birthdate") f->isDate = 1;
        // Event 77 is the one whose entries the scripted path below answers.
        race.write("CTLiveEvent.txt", R"({"event":{"event_id":"77","event_name":"Lake Run","event_start_time":"0"}})");
        Json::Value spec;
        spec["count"] = 1;
        spec["birthdates"].append(c.sent);
        qvtest::ServiceStandIn standIn(
            qvtest::ctLiveScript({qvtest::ctLiveAnswer("GET", "/api/event/77/entry", "ctlive_entries", spec)}));
        ASSERT_TRUE(standIn.started());
        qvtest::CTLiveSettings settings(standIn);
        std::shared_ptr<CTLiveClient> client;
        ASSERT_EQ(ctLiveClient(client), CTLiveClient::Made::Ok);
        ASSERT_TRUE(client->loadSelectedEvent());
        // Changed only around the download and put back at once, so a fatal check further down
        // cannot leave the wrong format behind.
        Settings.dateFormat = c.format;
        // Passes over any downloaded field it is asked about, so no choice is needed from a user.
        const auto ignore = [](const std::string&) { return ImportFieldChoice{ImportFieldChoice::Kind::Ignore, nullptr}; };
        const std::atomic<bool> cancelled{false};
        const CTLiveOutcome o = downloadCTLive(*client, CTLiveDownload{}, raceDatabase().mainForm(), ignore, cancelled);
        Settings.dateFormat = savedFormat;
        EXPECT_EQ(o.written, 1);
        const std::string bytes = qvtest::readFile(race.path("DTA"));
        ASSERT_EQ(bytes.size(), 2u * kDatedRecordLength) << "the entrant's record is the one rewritten";
        // The date starts at byte 32 + 8 + 12 = 52 of the file and is 10 bytes wide; the padding
        // is trimmed before comparing.
        EXPECT_EQ(qvtest::ctLiveTrimmed(bytes.substr(kDatedRecordLength + 20, 10)), c.stored);
    }
    closeRaceOnlineClients();
}

}  // namespace
