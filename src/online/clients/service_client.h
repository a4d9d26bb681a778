#pragma once
// The online services' clients. One object per service behind ServiceClient: it signs in,
// tells whether its token has expired, and gives the race list and a race's details where
// the service has them (later operations add methods beside these). The open race owns one
// OnlineClients; workers hold a client by shared ownership, so closing the race never frees
// a client under a running request. A request for one service never goes through another's
// client.
//
// Each service's base address is the setting "<Service> base URL" (its published address
// when unset). Passwords, tokens and keys never reach a log, a box or a file.

#include "core/url_encoding.h"
#include "platform/http_request.h"

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

enum class OnlineStatus {
    Ok,
    NotSignedIn,    // the operation needs a sign-in first
    KeyMissing,     // this installation has no key for the service; nothing was sent
    Insecure,       // a secret would have gone over plain http; nothing was sent
    NetworkFailed,  // no reply (not connected, TLS refused, timed out, garbage)
    Refused,        // the service answered with a status other than 2xx
    BadReply,       // the reply could not be read
    SignInRefused,  // the service refused the login
    NotAvailable,   // this service has no such operation (yet)
    Cancelled,      // the user stopped waiting; nothing was kept or shown
    NoAddress,      // the service's address is not set; the user was told, nothing was sent
    TooLarge,       // the reply passed the size no service sends; it was not read
};

enum class OnlineService {
    RunSignUp,
    QuoravelResults,  // the product's results service: RunSignUp's login and address
    RaceEntry,
    TheDriven,
    ZapEvent,
    SignMeUp,
    ImAthlete,
    MyLaps,
    Lightbox,
    Pellmark,
    Rtrt,
    Eseo,
    Tfrrs,
    // Token services: the token the user pasted stands for a sign-in.
    Eventbrite,
    GetMeRegistered,
    ActiveWorks,
    // Basic authentication on every request; its own client (ctlive_client.h).
    ChronoTrackLive,
    // Services of their own protocols: Xact (JSON-RPC) and RaceIt (XML posts).
    Xact,
    RaceIt,
};

// The number of services: the last one's plus one.
inline constexpr size_t kOnlineServiceCount = static_cast<size_t>(OnlineService::RaceIt) + 1;

// How a service takes a sign-in (ServiceClient::signIn).
enum class SignInKind {
    Form,       // POST "email" and "password", a form, to the sign-in path
    Query,      // GET the sign-in path followed by "username" and "password"
    Json,       // POST "user_name" and "password" in a JSON body
    AppKeys,    // the login and the installation's application id and token in the query (RTRT)
    ClientKeys, // the login with the installation's client id and secret, a form (Pellmark)
    Challenge,  // a client key, its validation with the installation's secret, then the login (TFRRS)
    Token,      // the token the user stored stands for a sign-in
    OwnClient,  // its own client signs in (ChronoTrack Live, Xact, RaceIt)
};

// What the registration download commands fetch.
enum class ServiceDownloads {
    None,
    EventRuns,  // one run per chosen event
    WholeRace,  // the whole race in one run
};

// The stamp a downloaded participant carries, from which the next incremental run asks.
enum class ServiceStamp {
    None,           // the service's run keeps its own (a marker, a timestamp of the race)
    Text,           // a text stamp, compared as text
    UtcText,        // a UTC text stamp, kept a little before the service's clock at the run's start
    UnixSeconds,    // a Unix time, kept a little before the service's clock at the run's start
    UnixMs,         // a Unix time in milliseconds
    ServiceClock,   // none in the participant: the service's clock a little before the run's first page
    ParticipantId,  // the race's highest participant id: one run takes every event after it
};

// How the participant pages of service_participant_pages.h follow each other.
enum class ParticipantPaging {
    None,          // the service has none of these pages
    One,           // one reply holds every participant
    Number,        // by page number or offset: read again until the list stands still (page_passes.h)
    Continuation,  // the token of each page's "pagination" asks for the next (Eventbrite)
    Marker,        // each page starts after the marker of the one before (RTRT)
};

// The page size of the participant pages when the run's own is taken.
inline constexpr int kAskedPageSize = -1;

// What the service takes from the program, beside what its own commands send.
enum ServiceUploads : unsigned {
    kUploadsNone = 0,
    kUploadsCustomResults = 1,  // the custom results report of a listing
};

// One row per service: everything the program decides by the service. A new service adds its
// row to kServices (service_client.cpp) and, where its protocol differs, its own client file.
struct OnlineServiceInfo {
    OnlineService service;
    int regSystem;               // the RegSystem code (the init data and stamps are kept by it)
    int platform;                // its number among the online platforms (core/platform_names.h)
    const char* name;            // as in "<name> base URL" and "<name> login"
    const char* baseUrl = "";      // the published API address (empty: none published)
    const char* testBaseUrl = "";  // the test site's (empty: none)
    const char* credentialName = "";  // whose stored login and password the service uses
    const char* webUrl = "";       // the published web site, where its pages are (empty: none)
    // The sign-in: how, where (after the base address), the caption of its login dialog (empty:
    // no login dialog), the text of the success box (on the test site: testSiteSignedIn when
    // set), followed by the user's name when namesUser.
    SignInKind signIn = SignInKind::Form;
    const char* signInPath = "";
    const char* signInCaption = "";
    const char* signedIn = "";
    const char* testSiteSignedIn = nullptr;
    bool namesUser = false;
    // The race list and the chosen race's file in the race folder (empty: none); the list's
    // page size (0: one reply); the chosen race taken from the list instead of asked for; the
    // list shown newest first; the box when no race is chosen.
    const char* raceListFile = "";
    const char* chosenRaceFile = "";
    int raceListPageSize = 0;
    bool raceListAtSignIn = false;     // the sign-in reply brings the race list
    bool chosenRaceFromList = false;
    bool racesByDate = false;
    bool futureByDate = false;         // "future races" keeps those of the last week on

    const char* noChosenRace = "You have not\nselected a race.";
    // The chosen race's details: a format of its name, date and id (its description, and no
    // events after it, when headingDescribes); empty: the service has none.
    const char* raceHeading = "";
    bool headingDescribes = false;
    // The registration download: what it fetches; the participant pages of
    // service_participant_pages.h (how they follow each other, their size, the participant's
    // id member); the stamp of a participant (its member).
    ServiceDownloads downloads = ServiceDownloads::None;
    ParticipantPaging participantPaging = ParticipantPaging::None;
    int participantPageSize = kAskedPageSize;
    const char* participantId = "id";
    ServiceStamp stamp = ServiceStamp::None;
    const char* stampMember = "";
    // The service itself keeps which registrations changed since the last run it counted
    // (imATHLETE's "since_last_run"): only the first pass of a run asks for those, and only
    // when the last run ended whole (its stamp kept); a run clears the stamp before it asks.
    bool countsRuns = false;
    unsigned uploads = kUploadsNone;
};

const OnlineServiceInfo& onlineServiceInfo(OnlineService service);
// The service's number in the table of online platforms (core/platform_names.h), the
// numbering of the race's online system and of the race platform store.
int onlinePlatformOf(OnlineService service);
// The services signed in by a stored token (Eventbrite, GetMeRegistered, ActiveWorks).
bool isTokenService(OnlineService service);
const std::array<OnlineServiceInfo, kOnlineServiceCount>& onlineServices();

// A reply no service sends: a larger one is not read.
inline constexpr size_t kOnlineReplyLimit = 16u << 20;

// How a client reaches its service.
struct ServiceSettings {
    std::string baseUrl;  // scheme, host and path prefix ending in '/'
    std::string caFile;   // certificate authorities to trust instead of the system's
    int connectTimeoutSeconds = 20;
    int timeoutSeconds = 60;
    size_t maxReplyBytes = kOnlineReplyLimit;
    // A request the service answers 429 is sent again after the wait its Retry-After names,
    // up to this many seconds (a longer wait fails the request), at most kRateLimitRetries times.
    int retryAfterLimitSeconds = 60;
};
inline constexpr int kRateLimitRetries = 3;

// The seconds a Retry-After header asks to wait (a number, or an HTTP date from `now`); -1
// when it says neither.
long long retryAfterSeconds(const std::string& header, long long now);

// The settings "<Service> base URL" (the published address, or the test site's with
// testSite, when unset), "Online CA file", "Online connect time-out" and "Online time-out".
// The base URL is empty for a service that publishes no address and has none set.
ServiceSettings loadServiceSettings(OnlineService service, bool testSite);
// The service's web site: the setting "<Service> web URL", else its published site; ends in
// '/', empty when neither is known.
std::string serviceWebAddress(OnlineService service);
// What the user is told when the service has no address: "Set <Service> base URL in the
// settings" (or "web URL" for its web site).
std::string missingAddressText(OnlineService service, bool web = false);

// What a sign-in reply says.
struct SignInReply {
    bool ok = false;
    std::string accessKey;     // tmp_key, access_token or apikey
    std::string accessSecret;  // tmp_secret, refresh_token or secret
    std::string customerId;    // SignMeUp's customerid
    long long expiresIn = 0;   // seconds (Pellmark)
    std::string userName;      // "first_name last_name" of the user record
    std::string appId;         // RTRT's "appid" of the user
    std::string raceList;      // imATHLETE's "ima_events", TFRRS's "meets" (JSON text)
    // The box to show: the success text, or the refusal (a styled reply for some, else its
    // fixed text followed by what the service answered).
    std::string message;
    // A refusal: what the service answered, in words (its error message, else the start of
    // its reply); empty for a reply that could not be read.
    std::string answered;
    // True when the message is shown even with quiet set (RTRT's and ESEO's success, a reply
    // that could not be read), false for the success text and a refusal with the service's
    // words, which a quiet sign-in leaves to its caller.
    bool alwaysShown = false;
};

// Reads a sign-in reply of the service. Never throws.
SignInReply parseSignInReply(OnlineService service, std::string_view reply, bool testSite = false);

// What a failed request comes to, in words for the timer: "no reply from RunSignUp (...)",
// "RunSignUp answered HTTP 500", ...
std::string requestFailureText(OnlineService service, OnlineStatus status, const platform::HttpReply& reply);
// The same for a sign-in with the stored login.
std::string signInFailureText(OnlineService service, OnlineStatus status);

class ServiceClient {
public:
    explicit ServiceClient(OnlineService service, ServiceSettings settings, bool testSite = false);
    virtual ~ServiceClient() = default;
    ServiceClient(const ServiceClient&) = delete;
    ServiceClient& operator=(const ServiceClient&) = delete;

    OnlineService service() const { return service_; }
    const ServiceSettings& settings() const { return settings_; }

    // Signs in with the login and password as typed. Boxes tell the outcome (the success box
    // not when quiet). On success the session is kept in the client. When `cancelled` is set
    // by the time the reply comes, nothing is kept or shown (Cancelled).
    [[nodiscard]] virtual OnlineStatus signIn(const std::string& login, const std::string& password, bool quiet,
                                              const std::atomic<bool>* cancelled = nullptr);
    bool signedIn() const;
    // What the service answered when it refused the last sign-in ("<Service> refused the
    // sign-in: it answered HTTP 401 (its message)", or "... it answered \"its message\"" of a
    // refusal without an HTTP error), the password kept out: a quiet sign-in shows no box for
    // it, its caller tells it with what it left undone. Empty after any other outcome.
    std::string signInRefusal() const;
    // Token services: takes the stored token (and Eventbrite's organization) as the session;
    // false when none is stored. In token_service_session.cpp.
    [[nodiscard]] bool takeStoredToken();
    // True when the token is older than its lifetime (a client never signed in: true).
    virtual bool isTokenExpired() const;

    // The race list (futureOnly: live and future races where the service tells them apart)
    // as one reply of the service's shape, pages joined; a race's details, by its id (RTRT:
    // its name); Pellmark's results map and result races of an event. In
    // service_client_races.cpp; race_lists.h reads the replies.
    [[nodiscard]] virtual OnlineStatus raceList(bool futureOnly, std::string& reply);
    [[nodiscard]] virtual OnlineStatus raceDetails(const std::string& raceId, std::string& reply);
    [[nodiscard]] OnlineStatus pellmarkResultsData(const std::string& eventId, std::string& map, std::string& races);
    // RTRT: the participant profile fields of an event.
    [[nodiscard]] OnlineStatus rtrtEventProfile(const std::string& eventName, std::string& reply);

    // The session of the last sign-in (key and secret, or token); empty before one. Never logged.
    struct Session {
        std::string key;
        std::string secret;
        std::string customerId;  // SignMeUp's
    };
    Session session() const;
    // Sends a request of a later operation to this service (see send).
    [[nodiscard]] OnlineStatus request(platform::HttpRequest& request, platform::HttpReply& reply,
                                       const char* caller) {
        return send(request, reply, caller);
    }
    std::string serviceUrl(const std::string& path) const { return url(path); }
    // What the timer is told once while the race keeps this client (a registration stamped
    // ahead of the service's clock, a service that sends no readable Date): true the first
    // time it is asked.
    bool firstTelling(const std::string& what);

protected:
    // TFRRS: client key, its validation with the installation's shared secret, then the login.
    OnlineStatus signInTfrrs(const std::string& login, const std::string& password, bool quiet,
                             const std::atomic<bool>* cancelled);
    // Sends one request to the service: the User-Agent, the trusted authorities, the time-outs
    // and the reply limit are added; a 429 is waited out as its Retry-After asks (bounded); a
    // failure is logged by path only (never a query or body).
    OnlineStatus send(platform::HttpRequest& request, platform::HttpReply& reply, const char* caller);
    // The service address followed by the path (its segments already encoded by the caller).
    std::string url(const std::string& path) const { return settings_.baseUrl + path; }

    mutable std::mutex mutex_;
    std::string accessKey_;
    std::string accessSecret_;
    std::string signInRefusal_;
    std::string customerId_;
    std::chrono::system_clock::time_point loginTime_{};
    long long expiresIn_ = 0;
    std::string signInRaceList_;  // the race list that imATHLETE's and TFRRS's sign-in brings
    std::set<std::string> told_;

private:
    OnlineService service_;
    ServiceSettings settings_;
    bool testSite_;
    // The client's connection to its service, kept between its requests.
    platform::HttpSession http_;
};

// The clients of the open race, one per service, made on first use.
class OnlineClients {
public:
    explicit OnlineClients(bool testSite = false) : testSite_(testSite) {}
    // The service's client (settings read when it is made).
    std::shared_ptr<ServiceClient> client(OnlineService service);
    // Installs a client made elsewhere (tests, other settings).
    void install(std::shared_ptr<ServiceClient> client);
    // Drops every client; workers that still hold one finish with it.
    void closeAll();
    // Drops the service's client (a sign-out); the next use makes a new one.
    void drop(OnlineService service);
    // The race's TEST SITE: a change drops the clients made for the other site.
    void setTestSite(bool on);
    // The service's sign-in turn: held while one of the race's sign-ins to the service is
    // under way, so that work waiting for it shares its session instead of signing in again.
    std::unique_lock<std::mutex> signInTurn(OnlineService service);

private:
    std::mutex mutex_;
    bool testSite_;
    std::map<OnlineService, std::shared_ptr<ServiceClient>> clients_;
    std::map<OnlineService, std::unique_ptr<std::mutex>> signInTurns_;
};
