#pragma once
// The RaceIt service's client: XML documents posted to the endpoint of RaceItConfig.xml (in
// the program's configuration folder), signed by the stored RaceIt login and password, which
// go escaped into the document and never into a log or a file. The race's chosen event
// (RaceItEvent.xml) and the first registration id of the next incremental download
// (RaceItRaceStartID.xml) are kept in the race folder.

#include "online/online_event_record.h"
#include "online/clients/service_client.h"

#include <memory>
#include <string>

inline constexpr const char* kRaceItConfigFile = "RaceItConfig.xml";
inline constexpr const char* kRaceItEventFile = "RaceItEvent.xml";
inline constexpr const char* kRaceItStartFile = "RaceItRaceStartID.xml";

// The request documents.
std::string raceItEventsRequest(const std::string& login, const std::string& password);
std::string raceItRegistrationsRequest(const std::string& login, const std::string& password,
                                       const std::string& eventId, int pageSize, long long from);

class RaceItClient : public ServiceClient {
public:
    RaceItClient(ServiceSettings settings, std::string login, std::string password);

    // The endpoint on the third line of RaceItConfig.xml; without the file, the setting
    // "RaceIt base URL"; "" when neither names one.
    static std::string configuredEndpoint();

    // The event list and one page of registrations from the id `from` on; the reply in memory.
    [[nodiscard]] OnlineStatus getEvents(std::string& reply);
    [[nodiscard]] OnlineStatus getRegistrations(const std::string& eventId, int pageSize, long long from,
                                                std::string& reply);

private:
    OnlineStatus post(const std::string& document, std::string& reply, const char* caller);

    std::string endpoint_;
    std::string login_;
    std::string password_;
};

// A client with the stored login; null after the box that asks to store one.
std::shared_ptr<RaceItClient> makeRaceItClient();

// RaceItEvent.xml of the race folder; an event of empty texts when missing.
OnlineEvent loadRaceItEvent();
[[nodiscard]] bool saveRaceItEvent(const OnlineEvent& event);
// RaceItRaceStartID.xml: written with 0 when missing; 0 when it does not read.
long long readRaceItStartId();
[[nodiscard]] bool writeRaceItStartId(long long start);
