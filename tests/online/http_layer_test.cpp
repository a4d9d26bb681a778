// The HTTP layer against the stand-in HTTPS service: the request arrives as built, the reply
// comes back to memory or a file, and every refused case sends nothing or nothing secret.

#include "online/clients/service_keys.h"
#include "platform/http_request.h"
#include "support/stand_in_helpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using platform::HttpReply;
using platform::HttpRequest;

// Sends requests through the HTTP layer to a local scripted service and compares three things:
// what was sent, what the service received and what came back. This helper turns a list of answers
// into the JSON array the service is built from. Answers for the same method and path are used in
// order, and the last one repeats, so a short script can serve several requests. Single sends
// cover replies, reply files, refusals and stopping; the session tests cover reuse of a
// connection, where the client's port tells one connection from another.
Json::Value standInAnswers(std::initializer_list<Json::Value> list) {
    Json::Value out(Json::arrayValue);
    for (const Json::Value& a : list) out.append(a);
    return out;
}

TEST(HttpLayer, ARequestArrivesWholeOnceAndItsReplyHeadersAreKept) {
    qvtest::ServiceStandIn service(standInAnswers({qvtest::standInAnswer("POST", "/rest/upload/file", "done")}));
    ASSERT_TRUE(service.started());
    HttpRequest request;
    request.method = "POST";
    // The base address ends in "/rest/", so this arrives as path "/rest/upload/file" with the
    // query kept apart.
    request.url = service.baseUrl() + "upload/file?race_id=7";
    request.headers = {"User-Agent: Quoravel/test", "Content-Type: application/pdf", "Authorization: Bearer tok"};
    // A PDF-like body with NUL bytes goes whole.
    request.body = std::string("%PDF-1.4\0\0\x01stream\0end", 21);
    request.caFile = service.caFile();
    request.carriesSecret = true;
    const HttpReply reply = platform::sendHttpRequest(request);
    ASSERT_TRUE(reply.accepted()) << reply.error;
    EXPECT_EQ(reply.body, "done");
    EXPECT_EQ(reply.header("x-stand-in"), "yes");
    // Exactly one request, so the POST was not repeated.
    ASSERT_EQ(service.requests().size(), 1u);
    const Json::Value got = service.requests()[0];
    EXPECT_EQ(got["path"].asString(), "/rest/upload/file");
    EXPECT_EQ(got["raw_query"].asString(), "race_id=7");
    // The body is 21 bytes with NULs from the ninth on. Both sides are compared as std::string, by
    // length; handling it as a C string anywhere would cut it to the 8 bytes of "%PDF-1.4".
    EXPECT_EQ(got["body"].asString(), request.body);
    // Host and Content-Length are not among the headers set above. They have to be added on
    // sending, and none of the five may appear twice.
    for (const char* name : {"User-Agent", "Content-Type", "Authorization", "Host", "Content-Length"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(qvtest::requestHeaderCount(got, name), 1);
    }
    EXPECT_EQ(qvtest::requestHeader(got, "Authorization"), "Bearer tok");
}

TEST(HttpLayer, OnlyAnAcceptedReplyIsLeftInTheReplyFile) {
    struct Case {
        const char* name;
        Json::Value answer;
        bool accepted;
    };
    // Same body as the accepted case, so only the status 500 can make the difference.
    Json::Value refused = qvtest::standInAnswer("GET", "/rest/races", "{\"races\":[]}", 500);
    Json::Value garbage = qvtest::standInAnswer("GET", "/rest/races", "");
    // Not an HTTP status line, so there is no status to judge by.
    garbage["garbage"] = "no reply at all\r\n\r\n";
    const Case cases[] = {
        {"2xx", qvtest::standInAnswer("GET", "/rest/races", "{\"races\":[]}"), true},
        {"5xx", refused, false},
        {"garbage", garbage, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::ServiceStandIn service(standInAnswers({c.answer}));
        ASSERT_TRUE(service.started());
        // The parent folder is made first; the private folder is then asked for inside it.
        fs::create_directory(service.dir().path() / "race");
        const fs::path folder = privateReplyFolder(service.dir().path() / "race");
        // An empty path would mean that no folder could be had, and the checks below would look at
        // the wrong place.
        ASSERT_FALSE(folder.empty());
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        // The mask leaves the permission bits: 0700 gives the owner full access and everyone else
        // none.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        const fs::path file = folder / "reply.txt";
        // The temporary stream closes at the end of this statement, so the old text is on disk
        // before the request. It must be gone afterwards, whether replaced by the new reply or
        // removed with the file.
        std::ofstream(file) << "an earlier reply";
        HttpRequest request;
        request.url = service.baseUrl() + "races";
        request.caFile = service.caFile();
        request.replyFile = file.string();
        const HttpReply reply = platform::sendHttpRequest(request);
        EXPECT_EQ(reply.accepted(), c.accepted);
        // With a reply file set, the body stays empty even for an accepted reply.
        EXPECT_TRUE(reply.body.empty());
        if (c.accepted) {
            EXPECT_EQ(qvtest::readFile(file), "{\"races\":[]}");
        } else {
            EXPECT_FALSE(fs::exists(file));
        }
    }
}

TEST(HttpLayer, RefusedRequestsSendNothingOrNothingSecret) {
    // The late answer comes long after the workstation's time-out; every other case ends before
    // any time-out, however slow the machine.
    constexpr int kTimeOutSeconds = 3;
    // Ten times the time-out, so the answer cannot arrive within it.
    constexpr int kLateMs = 30000;
    struct Case {
        const char* name;
        // The first value is the name the certificate is made for, empty for the usual one; the
        // second chooses plain http.
        qvtest::ServiceStandIn::Options options;
        std::string url;  // "" : the stand-in's; "{}" is replaced by its address
        bool trustTheStandIn;
        bool basic;
        int delayMs;
        HttpReply::Status status;
    };
    const Case cases[] = {
        {"an address without a scheme", {"", false}, "127.0.0.1/rest/login", true, false, 0, HttpReply::Status::BadUrl},
        {"a certificate for another name", {"service.example", false}, "", true, false, 0, HttpReply::Status::Failed},
        {"Basic credentials do not relax the name check",
         {"service.example", false},
         "",
         true,
         true,
         0,
         HttpReply::Status::Failed},
        {"an authority nobody trusts", {"", false}, "", false, true, 0, HttpReply::Status::Failed},
        {"a password over plain http to another machine",
         {"", false},
         "http://192.0.2.1/rest/login",
         true,
         false,
         0,
         HttpReply::Status::Insecure},
        {"a service that does not answer in time", {"", false}, "", true, false, kLateMs, HttpReply::Status::TimedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value answer = qvtest::standInAnswer("POST", "/rest/login", "{\"tmp_key\":\"k\"}");
        // Also marks the one case whose request is expected to reach the service.
        if (c.delayMs) answer["delay_ms"] = c.delayMs;
        qvtest::ServiceStandIn service(standInAnswers({answer}), c.options);
        ASSERT_TRUE(service.started());
        HttpRequest request;
        request.method = "POST";
        request.url = c.url.empty() ? service.baseUrl() + "login" : c.url;
        request.body = "email=a&password=secret";
        request.carriesSecret = true;
        // The other cases keep the default time-out, so a slow machine does not turn their result
        // into TimedOut.
        if (c.delayMs) request.timeoutSeconds = kTimeOutSeconds;
        if (c.trustTheStandIn) request.caFile = service.caFile();
        if (c.basic) {
            request.user = "user";
            request.password = "secret";
        }
        const HttpReply reply = platform::sendHttpRequest(request);
        EXPECT_EQ(reply.status, c.status) << reply.error;
        EXPECT_FALSE(reply.accepted());
        // The word stands in the request body and, for Basic, in the password too; error texts can
        // end up in messages and must not repeat it.
        EXPECT_EQ(reply.error.find("secret"), std::string::npos);
        // Only the late answer's request reached the service: TLS refusals end before it.
        if (c.delayMs) {
            // Waits for the request to be recorded, so that the count below does not run ahead of
            // it.
            EXPECT_TRUE(service.waitForRequests(1, 10000));
        }
        EXPECT_EQ(service.requests().size(), c.delayMs ? 1u : 0u);
    }
}

// A stop flag set by another thread ends a slow exchange at once, without its reply.
TEST(HttpLayer, AStopFlagEndsTheExchangeWithoutWaitingForTheReply) {
    // The three times belong together: the stop comes after 300 ms, the answer after 5000 ms, and
    // the limit of 3500 ms lies between them. Change one and the others must still keep that
    // order.
    Json::Value answer = qvtest::standInAnswer("POST", "/rest/login", "{\"tmp_key\":\"late\"}");
    answer["delay_ms"] = 5000;
    qvtest::ServiceStandIn service(standInAnswers({answer}));
    ASSERT_TRUE(service.started());
    HttpRequest request;
    request.method = "POST";
    request.url = service.baseUrl() + "login";
    request.caFile = service.caFile();
    // The request holds only a pointer to the flag, so the flag must outlive both the send and the
    // thread.
    std::atomic<bool> stop{false};
    request.stop = &stop;
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    const auto started = std::chrono::steady_clock::now();
    const HttpReply reply = platform::sendHttpRequest(request);
    // Joined before any check: a std::thread destroyed while still joinable ends the program.
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3500)) << "the stop was not heard";
    // A stop is reported as Failed and not as TimedOut.
    EXPECT_EQ(reply.status, HttpReply::Status::Failed);
    EXPECT_TRUE(reply.body.empty());
    EXPECT_FALSE(reply.accepted());
}

// The requests of one client go over one connection, and nothing of a request (its headers,
// credentials, body or method) reaches the next one over it.
TEST(HttpLayer, ASessionKeepsItsConnectionButNothingOfAnEarlierRequest) {
    // Two answers are enough for four requests, since the three GETs of "/rest/a" all receive
    // "one".
    qvtest::ServiceStandIn service(standInAnswers({qvtest::standInAnswer("GET", "/rest/a", "one"),
                                                   qvtest::standInAnswer("POST", "/rest/b", "two")}));
    ASSERT_TRUE(service.started());
    platform::HttpSession session;
    HttpRequest first;
    first.url = service.baseUrl() + "a";
    first.caFile = service.caFile();
    // X-First is a marker: if it turns up in a later request, headers were carried over.
    first.headers = {"Authorization: Bearer tok", "X-First: 1"};
    first.carriesSecret = true;
    HttpRequest post;
    post.method = "POST";
    post.url = service.baseUrl() + "b";
    post.caFile = service.caFile();
    post.body = "x=1";
    post.user = "user";
    post.password = "secret";
    HttpRequest plain;
    plain.url = service.baseUrl() + "a";
    plain.caFile = service.caFile();
    // The order matters. The POST follows a request with its own Authorization header, and the
    // first plain GET follows a POST with body and credentials, so each could inherit something.
    // The second plain GET shows that the state stays clear.
    for (const HttpRequest* request : {&first, &post, &plain, &plain}) {
        const HttpReply reply = session.send(*request);
        ASSERT_TRUE(reply.accepted()) << reply.error;
    }
    const std::vector<Json::Value> got = service.requests();
    ASSERT_EQ(got.size(), 4u);
    // An equal client port means the same connection.
    for (const Json::Value& r : got) EXPECT_EQ(r["client_port"], got[0]["client_port"]) << "a new connection";
    EXPECT_EQ(qvtest::requestHeader(got[0], "Authorization"), "Bearer tok");
    EXPECT_EQ(got[1]["method"].asString(), "POST");
    EXPECT_EQ(got[1]["body"].asString(), "x=1");
    // Built from this request's user and password; the Bearer header of the first request must be
    // gone.
    EXPECT_EQ(qvtest::requestHeader(got[1], "Authorization"), "Basic dXNlcjpzZWNyZXQ=");
    EXPECT_EQ(qvtest::requestHeaderCount(got[1], "X-First"), 0);
    for (size_t i : {2u, 3u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i]["method"].asString(), "GET");
        EXPECT_EQ(got[i]["body"].asString(), "");
        EXPECT_EQ(qvtest::requestHeaderCount(got[i], "Authorization"), 0);
        // The POST sent a length over this connection; a GET without a body must not send one.
        EXPECT_EQ(qvtest::requestHeaderCount(got[i], "Content-Length"), 0);
    }
}

// A connection the server broke is replaced by the next request; a request made while
// another runs goes over a connection of its own and both are answered.
TEST(HttpLayer, ASessionConnectsAnewAfterABreakAndServesTwoThreadsAtOnce) {
    // Second in the script for the same path, so it meets a connection that the first answer has
    // already used.
    Json::Value broken = qvtest::standInAnswer("GET", "/rest/a", "");
    broken["garbage"] = "NOT HTTP\r\n\r\n";
    Json::Value slow = qvtest::standInAnswer("GET", "/rest/slow", "late");
    slow["delay_ms"] = 500;
    qvtest::ServiceStandIn service(
        standInAnswers({qvtest::standInAnswer("GET", "/rest/a", "first"), broken,
                        qvtest::standInAnswer("GET", "/rest/a", "again"), slow}));
    ASSERT_TRUE(service.started());
    platform::HttpSession session;
    HttpRequest request;
    request.url = service.baseUrl() + "a";
    request.caFile = service.caFile();
    // Three sends of the same request: answered, broken, answered again. The caller does nothing
    // to the session in between.
    EXPECT_EQ(session.send(request).body, "first");
    EXPECT_FALSE(session.send(request).accepted());
    EXPECT_EQ(session.send(request).body, "again");
    const std::vector<Json::Value> got = service.requests();
    ASSERT_EQ(got.size(), 3u);
    // The broken reply came over the first connection, and the request after it over a new one.
    EXPECT_EQ(got[0]["client_port"], got[1]["client_port"]);
    EXPECT_NE(got[1]["client_port"], got[2]["client_port"]);

    HttpRequest slowRequest = request;
    slowRequest.url = service.baseUrl() + "slow";
    // Written by the other thread and read only after join(), so it needs no lock.
    HttpReply slowReply;
    std::thread other([&] { slowReply = session.send(slowRequest); });
    // The other thread's request is under way (the stand-in holds its answer) before this one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Three requests are already recorded, so the fourth is the slow one. The deadline keeps a
    // lost request from hanging the test.
    while (service.requests().size() < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Uses the same session from this thread while the slow exchange holds its connection. The
    // last answer for "/rest/a" repeats, hence "again".
    const HttpReply meanwhile = session.send(request);
    other.join();
    EXPECT_EQ(meanwhile.body, "again");
    EXPECT_EQ(slowReply.body, "late");
}

TEST(HttpLayer, CredentialsGoOverPlainHttpOnlyToThisMachine) {
    qvtest::ServiceStandIn service(standInAnswers({qvtest::standInAnswer("GET", "/rest/me", "{}")}), {"", true});
    ASSERT_TRUE(service.started());
    HttpRequest request;
    request.url = service.baseUrl() + "me";
    request.headers = {"User-Agent: Quoravel/test", "Accept: application/json"};
    request.user = "user";
    request.password = "secret";
    EXPECT_TRUE(platform::sendHttpRequest(request).accepted());
    ASSERT_EQ(service.requests().size(), 1u);
    // The credentials were really sent, and not dropped silently because the connection is plain.
    EXPECT_EQ(qvtest::requestHeader(service.requests()[0], "Authorization"), "Basic dXNlcjpzZWNyZXQ=");
    // With credentials too, each header goes once.
    for (const char* name : {"User-Agent", "Accept", "Authorization"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(qvtest::requestHeaderCount(service.requests()[0], name), 1);
    }
}

}  // namespace
