// Moving a RunSignUp participant to another event against a real local HTTP server: the exact
// request, the id taken from the reply, and every failure giving no id.

#include "support/peer_helpers.h"
#include "online/clients/runsignup_change_event.h"
#include "support/loopback_socket.h"
#include "support/test_support.h"

#include "core/ui_host.h"
#include "core/url_encoding.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> boxTexts() {
    std::vector<std::string> out;
    for (const auto& box : ui::HeadlessUi::instance().boxes()) out.push_back(box.text);
    return out;
}

TEST(RunSignUpChangeEvent, TheRequestReachesTheServerAsTheServiceWantsIt) {
    qvtest::TempDir dir;
    qvtest::PeerServer service("http_peer.py", {"--body", R"({"participants":[{"registration_id":98765}]})"},
                               dir.path());
    ASSERT_TRUE(service.started());
    ui::HeadlessUi::instance().reset();
    const RunSignUpSession session{"http://127.0.0.1:" + std::to_string(service.port()) + "/rest/", "K&ey", "s3cret"};
    const std::optional<std::string> id = changeRunSignUpEvent(session, "789", "123", "456");
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, "98765");
    EXPECT_TRUE(boxTexts().empty());
    ASSERT_EQ(service.events("request").size(), 1u);
    const Json::Value request = service.events("request")[0];
    EXPECT_EQ(request["method"].asString(), "POST");
    EXPECT_EQ(request["path"].asString(),
              "/rest/race/789/switch-participant-events?tmp_key=K%26ey&tmp_secret=s3cret&format=json");
    // As RunSignUp documents "Switch Participant Events": race_id is a required POST value and
    // the request is JSON, {"registrations": [{"registration_id", "new_event_id"}]}.
    EXPECT_EQ(request["body"].asString(),
              "race_id=789&request_format=json&request=" +
                  urlEncode(R"({"registrations":[{"new_event_id":456,"registration_id":123}]})"));
    bool formType = false;
    for (const Json::Value& header : request["headers"])
        if (header[0].asString() == "Content-Type")
            formType = header[1].asString() == "application/x-www-form-urlencoded";
    EXPECT_TRUE(formType);
}

TEST(RunSignUpChangeEvent, NoIdComesBackFromAFailedOrEmptyAnswer) {
    struct Case {
        const char* name;
        std::vector<std::string> peer;  // empty: no server listens
        std::string registrationId;
        std::string baseUrl;  // empty: the peer's address
        size_t requests;
    };
    const Case cases[] = {
        {"empty participants", {"--body", R"({"participants":[]})"}, "123", "", 1},
        {"no participants", {"--body", R"({"error":{"error_msg":"bad"}})"}, "123", "", 1},
        {"id as text", {"--body", R"({"participants":[{"registration_id":"5"}]})"}, "123", "", 1},
        {"not JSON", {"--body", "<html>"}, "123", "", 1},
        {"refused", {"--status", "500", "--body", R"({"participants":[{"registration_id":5}]})"}, "123", "", 1},
        {"an id that would add to the request", {"--body", "{}"}, "123\n9,9", "", 0},
        {"plain http to another host", {}, "123", "http://example.invalid/rest/", 0},
        {"nobody listening", {}, "123", "closed", 0},
        // A peer listens on this machine's other address: plain http goes only to loopback.
        {"plain http to this machine's network address",
         {"--body", R"({"participants":[{"registration_id":5}]})"},
         "123",
         "other",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir dir;
        std::unique_ptr<qvtest::PeerServer> service;
        std::string base = c.baseUrl;
        if (base == "other") {
            const std::string address = qvtest::otherLocalAddress();
            if (address.empty()) continue;  // no address but loopback to listen on
            std::vector<std::string> args = c.peer;
            args.insert(args.end(), {"--host", address});
            service = std::make_unique<qvtest::PeerServer>("http_peer.py", args, dir.path());
            ASSERT_TRUE(service->started());
            base = "http://" + address + ":" + std::to_string(service->port()) + "/rest/";
        } else if (!c.peer.empty()) {
            service = std::make_unique<qvtest::PeerServer>("http_peer.py", c.peer, dir.path());
            ASSERT_TRUE(service->started());
            base = "http://127.0.0.1:" + std::to_string(service->port()) + "/rest/";
        } else if (base == "closed" || base.empty()) {
            base = "http://127.0.0.1:" + std::to_string(qvtest::closedLoopbackPort()) + "/rest/";
        }
        ui::HeadlessUi::instance().reset();
        EXPECT_FALSE(changeRunSignUpEvent({base, "key", "secret"}, "789", c.registrationId, "456").has_value());
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"Problem changing event"});
        if (service) {
            EXPECT_EQ(service->events("request").size(), c.requests);
        }
    }
}

}  // namespace
