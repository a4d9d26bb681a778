#pragma once
// The ChronoTrack Live client: Basic authentication and the current HTTP date on every
// request, the client id of this installation (key file, "ChronoTrack Live client id") in
// every query. The base address is the `url` of "CTLiveConfig.xml" in the configuration
// folder (written with the published address when missing). The event chosen for the race
// and its races live in the race folder ("CTLiveEvent.txt", "CTLiveRaces.txt",
// "CTLiveEventMetaColumns.txt"); the download stamps and the last upload time in "CTLive.ini".
// The login and password never reach a log, a box or a file other than the settings.
//
// One client serves the open race (ctLiveClient()); its state is saved whenever it changes
// and it is dropped at race close with the race's other clients.

#include "online/downloads/ctlive_pages.h"
#include "online/clients/service_client.h"

#include <memory>
#include <string>
#include <vector>

inline constexpr const char* kCTLiveConfigFile = "CTLiveConfig.xml";
inline constexpr const char* kCTLiveStateFile = "CTLive.ini";
inline constexpr const char* kCTLiveEventFile = "CTLiveEvent.txt";
inline constexpr const char* kCTLiveRacesFile = "CTLiveRaces.txt";
inline constexpr const char* kCTLiveColumnsFile = "CTLiveEventMetaColumns.txt";
inline constexpr const char* kCTLiveFieldsMapping = "CTLive_fields_mapping.ini";
inline constexpr const char* kCTLiveTeamMapping = "CTLive_team_fields_mapping.ini";
inline constexpr const char* kCTLiveCustomMapping = "CTLive_custom_fields_mapping.ini";
inline constexpr const char* kCTLiveClientIdKey = "ChronoTrack Live client id";

// What a CSV page request asks for.
enum class CTLiveResource { EventEntries, RaceEntries, Teams, Groups };

class CTLiveClient : public ServiceClient {
public:
    enum class Made { Ok, NoLogin, NoConfig };
    // Reads the stored login, the configuration file (made when missing) and the race's
    // event, races and state. A base address holding "qa-" is told once in a box.
    static Made make(std::shared_ptr<CTLiveClient>& client);
    // For tests and the configuration read above.
    CTLiveClient(ServiceSettings settings, std::string login, std::string password);

    // The configuration file's path, and its `url` (empty without one).
    static std::string configPath();
    static std::string configUrl(const std::string& xmlText);

    // The race folder's files.
    [[nodiscard]] bool loadSelectedEvent();
    [[nodiscard]] bool loadRaces();
    [[nodiscard]] bool loadState();
    [[nodiscard]] bool saveState();

    // The event list, every page merged; false after a failed page or a missing page count.
    [[nodiscard]] OnlineStatus fetchEvents(bool futureOnly, std::vector<OnlineEvent>& events);
    // Chooses the event, fetches its details, columns and races into the race folder.
    [[nodiscard]] OnlineStatus selectEvent(const OnlineEvent& event);
    // One CSV page (pages from 1): its body and headers (the service's clock in its Date).
    [[nodiscard]] OnlineStatus fetchPage(CTLiveResource what, const CTLiveRace* race, int page, int max,
                                         long long modifiedSince, platform::HttpReply& reply);
    // Sends the upload document; the reply's JSON text into reply.
    [[nodiscard]] OnlineStatus putRegistrations(const std::string& document, bool async, std::string& reply);
    // Follows an upload job: only an https address on the service's own host is asked.
    [[nodiscard]] OnlineStatus jobProgress(const std::string& progressUrl, std::string& reply);
    // Posts a listing's output as the event's external report; the reply into reply.
    [[nodiscard]] OnlineStatus postExternalReport(const std::string& document, std::string& reply);
    // True when the progress address may be asked with this client's credentials.
    bool trustedProgressUrl(const std::string& url) const;

    std::string eventId;
    std::string eventName;
    std::string eventDate;
    long long eventRegTime = 0;
    std::string lastUpload;
    std::vector<CTLiveRace> races;

private:
    OnlineStatus exchange(platform::HttpRequest& request, const char* contentType, platform::HttpReply& reply,
                          const char* caller);
    std::string clientQuery() const;

    std::string basic_;  // the Base64 credentials; never logged
};

// The open race's client, made on first use; Made::Ok with client set, else why not.
CTLiveClient::Made ctLiveClient(std::shared_ptr<CTLiveClient>& client);
