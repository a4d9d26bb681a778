#pragma once
// The Xact service's client: JSON-RPC 2.0 posts to the endpoint of XactConfig.xml (in the
// program's configuration folder), one envelope per call with ids counting up from 1. The
// session id of the sign-in goes only into request bodies: never into a log, a box or a
// file. The client keeps the race's selected Xact event (XactEvent.ini) and the version mark
// of incremental downloads (Xact.ini), both in the race folder.
//
// One process-wide client (xactClient()) serves every Xact command from the first that
// makes it until Logout. Calls on it must not overlap: the commands run one at a time.

#include "online/clients/service_client.h"

#include <json/json.h>

#include <memory>
#include <mutex>
#include <string>

inline constexpr const char* kXactConfigFile = "XactConfig.xml";
inline constexpr const char* kXactEventFile = "XactEvent.ini";
inline constexpr const char* kXactVersionFile = "Xact.ini";

class XactClient : public ServiceClient {
public:
    explicit XactClient(ServiceSettings settings);

    // The endpoint on the third line of XactConfig.xml; without the file, the setting
    // "Xact base URL"; "" when neither names one.
    static std::string configuredEndpoint();

    // One call: Ok with the reply's "result"; Refused with the styled "error" member in
    // `error`; BadReply for a reply that is not JSON; else the transport's status.
    [[nodiscard]] OnlineStatus call(const std::string& method, const Json::Value& params, Json::Value& result,
                                    std::string& error);
    int lastRequestId() const { return requestId_; }

    // session.login with the application token of the key file; the box tells the outcome.
    [[nodiscard]] OnlineStatus signIn(const std::string& login, const std::string& password, bool quiet,
                                      const std::atomic<bool>* cancelled = nullptr) override;
    bool loggedIn() const { return loggedIn_; }
    // session.logout; the client is logged out in every case.
    void logout();

    // The listings; an empty array after a failure (its box shown).
    Json::Value metaEvents();
    Json::Value events(long long metaEventId);
    Json::Value subevents();
    Json::Value waves(long long subeventId);
    Json::Value categories(long long subeventId);
    Json::Value splits(long long subeventId);
    // entrant.prepare_retrieve since the version mark; null after a failure.
    Json::Value prepareRetrieve();
    // One chunk of entrant.retrieve; false after a failure.
    bool retrieveEntrants(const std::string& token, int rowsPerChunk, int chunkIndex, Json::Value& rows);
    // entrant.upsert of an upload document's fieldinfo and entrantdata; false after a failure.
    bool upsertEntrants(const Json::Value& fieldInfo, const Json::Value& entrantData, Json::Value& reply);
    // scoring.upsert_times; false after a failure.
    bool upsertTimes(int timeType, const Json::Value& splitIds, const Json::Value& entrantTimes,
                     const std::string& subeventMapping);

    // The selected event: {"event": ..., "subevents": [...]}, null when none.
    const Json::Value& selectedEvent() const { return selected_; }
    void selectEvent(const Json::Value& event, const Json::Value& subevents);
    long long eventId() const { return eventId_; }
    // XactEvent.ini of the race folder: loaded (null and id 0 when missing) and saved.
    void loadEvent();
    [[nodiscard]] bool saveEvent() const;

    int versionMark() const { return version_; }
    void setVersionMark(int mark) { version_ = mark; }
    // Xact.ini of the race folder: "last_version=%d\r\n". A missing file is written with 0;
    // an unreadable one says so and gives 0.
    void readVersion();
    [[nodiscard]] bool saveVersion() const;

private:
    // A method's call with its box on failure ("<what>: %s"); a failure logs the client out.
    bool callShown(const char* method, const char* what, const Json::Value& params, Json::Value& result);
    Json::Value listing(const char* method, const char* what, Json::Value params);
    Json::Value sessionParams() const;

    std::string endpoint_;
    // Calls of the menu commands' worker and of the sync worker go one at a time.
    std::mutex callMutex_;
    int requestId_ = 0;
    bool loggedIn_ = false;
    Json::Value selected_;
    long long eventId_ = 0;
    int version_ = 0;
};

// While one lives, the failures of the calls made on its thread are logged, not shown (the
// timer-driven sync).
class XactQuietScope {
public:
    XactQuietScope();
    ~XactQuietScope();
    XactQuietScope(const XactQuietScope&) = delete;
    XactQuietScope& operator=(const XactQuietScope&) = delete;
};

// The process-wide client: null until made.
std::shared_ptr<XactClient> xactClient();
// Makes the client when there is none (settings and endpoint read now).
std::shared_ptr<XactClient> makeXactClient();
// Forgets the client (Logout); a worker still holding it finishes with it.
void dropXactClient();
