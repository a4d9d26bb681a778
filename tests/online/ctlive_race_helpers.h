#pragma once
// A race for the ChronoTrack Live tests: entry_id and entry_external_id (search fields),
// first_name, last_name and shirt; record 1 an entrant of entry id 5003. The stand-in's
// answers of one event (77) with its checks of the Basic credentials and the Date header.

#include "core/registry.h"
#include "online/clients/ctlive_client.h"
#include "online/clients/service_keys.h"
#include "support/form_text.h"
#include "support/session_fixture_helpers.h"
#include "support/stand_in_helpers.h"
#include "support/install_key_file.h"

#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace qvtest {

// 45 bytes: the five columns, then CR LF.
inline constexpr int kCTLiveRecordLength = 8 + 6 + 12 + 14 + 3 + 2;
inline constexpr const char* kCTLiveLogin = "timer@example.org";
// Holds a colon and a space on purpose. Basic credentials join login and password with a colon, so
// only the first colon may split them.
inline constexpr const char* kCTLivePassword = "pa:ss word";

inline std::string ctLiveRecord(const std::string& entryId, const std::string& externalId, const std::string& first,
                                const std::string& last, const std::string& shirt = "") {
    return fitted(entryId, 8, false) + fitted(externalId, 6, false) + fitted(first, 12, false) +
           fitted(last, 14, false) + fitted(shirt, 3, false) + "\r\n";
}

// The data begins with a blank record, so the entrant 5003 is the second in the file and has index
// 1 in what readCTLiveRecords() returns.
inline RaceOptions ctLiveRaceOptions() {
    return RaceOptions()
        .copying("")
        .named("CTL")
        .withForm(FormText()
                      .labelled(1, "entry_id", "15", 8, 20)
                      .labelled(2, "entry_external_id", "15", 6, 20)
                      .labelled(3, "first_name", "5", 12, 20)
                      .labelled(4, "last_name", "5", 14, 20)
                      .labelled(5, "shirt", "5", 3, 20)
                      .text())
        .withData(ctLiveRecord("", "", "", "") + ctLiveRecord("5003", "", "Old", "Timer", "S"));
}

struct CTLiveEntrant {
    bool live = false;
    std::string entryId, externalId, first, last, shirt;
};

inline std::string ctLiveTrimmed(const std::string& text) {
    const size_t a = text.find_first_not_of(' ');
    // A text of spaces only must return early, since substr() throws when its start is npos. For "
    // Ann " the first letter is at 2 and the last at 4, which gives a length of 3.
    return a == std::string::npos ? std::string() : text.substr(a, text.find_last_not_of(' ') - a + 1);
}

inline std::vector<CTLiveEntrant> readCTLiveRecords(const std::string& dataFile) {
    const std::string bytes = readFile(dataFile);
    std::vector<CTLiveEntrant> out;
    // Stops before a remainder shorter than a full record, so substr() always gets all 45 bytes.
    for (size_t at = 0; at + kCTLiveRecordLength <= bytes.size(); at += kCTLiveRecordLength) {
        const std::string r = bytes.substr(at, kCTLiveRecordLength);
        // A backslash in the first byte marks a record that is not live. The offsets are running
        // sums of the widths: 8, 14, 26, 40.
        out.push_back({r[0] != '\\', ctLiveTrimmed(r.substr(0, 8)), ctLiveTrimmed(r.substr(8, 6)),
                       ctLiveTrimmed(r.substr(14, 12)), ctLiveTrimmed(r.substr(26, 14)), ctLiveTrimmed(r.substr(40, 3))});
    }
    return out;
}

// The stand-in's script of the answers.
inline Json::Value ctLiveScript(std::initializer_list<Json::Value> list) {
    // Starts as an array, so an empty list still gives [] and not null.
    Json::Value out(Json::arrayValue);
    for (const Json::Value& a : list) out.append(a);
    return out;
}

// An answer of the stand-in that checks the credentials.
inline Json::Value ctLiveAnswer(const std::string& method, const std::string& path, const char* kind,
                                const Json::Value& spec, const std::string& password = kCTLivePassword) {
    Json::Value answer = standInAnswer(method, path, Json::Value());
    answer["ctlive_auth"]["login"] = kCTLiveLogin;
    answer["ctlive_auth"]["password"] = password;
    answer[kind] = spec;
    return answer;
}

// The installation's client id, the login and the stand-in's authorities in the settings.
class CTLiveSettings {
public:
    explicit CTLiveSettings(const ServiceStandIn& standIn) {
        qvtest::ServiceKeyLines() << "ChronoTrack Live client id=0a1b2c3d\n";
        if (openRegKey()) {
            (void)writeRegString("Online CA file", standIn.caFile());
            (void)writeRegString("ChronoTrack Live login", kCTLiveLogin);
            (void)writeRegString("ChronoTrack Live password", kCTLivePassword);
            closeRegKey();
        }
        std::ofstream(CTLiveClient::configPath(), std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CTLiveConfig>\r\n<url>" << standIn.baseUrl("/api/")
            << "</url>\r\n</CTLiveConfig>\r\n";
    }
    // Deletes the stored values and the config file, so that later tests do not call a server that
    // has ended.
    ~CTLiveSettings() {
        qvtest::clearServiceKeys();
        std::filesystem::remove(CTLiveClient::configPath());
        if (openRegKey()) {
            for (const char* name : {"Online CA file", "ChronoTrack Live login", "ChronoTrack Live password"})
                (void)deleteRegValue(name);
            closeRegKey();
        }
    }
    // A copy's destructor would remove the settings while the original is still in use.
    CTLiveSettings(const CTLiveSettings&) = delete;
    CTLiveSettings& operator=(const CTLiveSettings&) = delete;
};

}  // namespace qvtest
