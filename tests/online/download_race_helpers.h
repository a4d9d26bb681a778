#pragma once
// A race made for the registration downloads: Bib (unique, right-justified search field),
// registration_id (search field), first_name, last_name and event_name; record 0 the bandit
// record and record 1 an entrant keyed 123. Its records are read back from the data file by
// the test itself, not through the program.

#include "support/form_text.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"

#include <json/json.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace qvtest {

struct DownloadedEntrant {
    bool live = false;
    std::string bib, registrationId, firstName, lastName, eventName;
};

inline constexpr int kDownloadRecordLength = 5 + 8 + 12 + 14 + 10 + 2;

inline std::string downloadFormText() {
    return FormText()
        .labelled(1, "Bib", "39", 5, 20)
        .labelled(2, "registration_id", "15", 8, 20)
        .labelled(3, "first_name", "5", 12, 20)
        .labelled(4, "last_name", "5", 14, 20)
        .labelled(5, "event_name", "5", 10, 20)
        .text();
}

inline std::string downloadRecord(const std::string& bib, const std::string& id, const std::string& first,
                                  const std::string& last, const std::string& event = "") {
    return fitted(bib, 5, true) + fitted(id, 8, false) + fitted(first, 12, false) + fitted(last, 14, false) +
           fitted(event, 10, false) + "\r\n";
}

inline RaceOptions downloadRaceOptions() {
    return RaceOptions()
        .copying("")
        .named("REG")
        .withForm(downloadFormText())
        .withData(downloadRecord("", "", "", "") + downloadRecord("900", "123", "Old", "Timer"));
}

inline std::string trimmedField(const std::string& text) {
    const size_t a = text.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return text.substr(a, text.find_last_not_of(' ') - a + 1);
}

// Every record of the data file.
inline std::vector<DownloadedEntrant> readDownloadedRecords(const std::string& dataFile) {
    const std::string bytes = readFile(dataFile);
    std::vector<DownloadedEntrant> out;
    for (size_t at = 0; at + kDownloadRecordLength <= bytes.size(); at += kDownloadRecordLength) {
        const std::string r = bytes.substr(at, kDownloadRecordLength);
        out.push_back({r[0] != '\\', trimmedField(r.substr(0, 5)), trimmedField(r.substr(5, 8)),
                       trimmedField(r.substr(13, 12)), trimmedField(r.substr(25, 14)), trimmedField(r.substr(39, 10))});
    }
    return out;
}

// The chosen RunSignUp race of the race folder: race 7 with the events 5K (11) and 10K (12).
inline std::string chosenRunSignUpRace() {
    return R"({"race":{"race_id":7,"name":"Lake Run","next_date":"10/31/2026",)"
           R"("events":[{"event_id":11,"name":"5K","start_time":"10/31/2026 09:00"},)"
           R"({"event_id":12,"name":"10K","start_time":"10/31/2026 09:30"}]}})";
}

// The stand-in's answers as its script takes them.
inline Json::Value downloadAnswers(std::initializer_list<Json::Value> list) {
    Json::Value out(Json::arrayValue);
    for (const Json::Value& a : list) out.append(a);
    return out;
}

}  // namespace qvtest
