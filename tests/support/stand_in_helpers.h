#pragma once
// The stand-in HTTPS service of stand_in/service_stand_in.py, started on a free loopback port
// with its own certificate authority, trusted only by the requests that name its caFile().

#include "support/peer_helpers.h"
#include "support/test_support.h"

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

namespace qvtest {

class ServiceStandIn {
public:
    struct Options {
        std::string otherName;  // certificate for this name only (not this machine's)
        bool plain = false;     // plain http
    };
    // `answers`: the script's list of answers (see the script).
    ServiceStandIn(const Json::Value& answers, Options options);
    explicit ServiceStandIn(const Json::Value& answers) : ServiceStandIn(answers, Options{"", false}) {}
    bool started() const { return server_ && server_->started(); }
    // "https://127.0.0.1:<port>" followed by the prefix.
    std::string baseUrl(const std::string& prefix = "/rest/") const;
    std::string caFile() const { return (dir_.path() / "ca.pem").string(); }
    std::vector<Json::Value> requests() const { return server_->events("request"); }
    // Waits until `count` requests have come; false after `timeoutMs`.
    bool waitForRequests(size_t count, int timeoutMs) const { return server_->waitForEvents("request", count, timeoutMs); }
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    bool plain_;
    std::unique_ptr<PeerServer> server_;
};

// One answer of a script.
Json::Value standInAnswer(const std::string& method, const std::string& path, const Json::Value& body,
                          int status = 200);

// The value of a request's header (the last of that name), "" without one; and how many
// times the header came.
std::string requestHeader(const Json::Value& request, const std::string& name);
int requestHeaderCount(const Json::Value& request, const std::string& name);

}  // namespace qvtest
