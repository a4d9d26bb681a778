#pragma once
// One HTTP or HTTPS request through libcurl: the request goes out, the reply's status and
// body come back in memory. Every call is self-contained (its own handle); any thread may
// call. Certificates are checked in full; redirects are not followed; only http and https
// are spoken. The usual proxy environment variables are honoured.

#include <string>
#include <vector>

namespace platform {

struct HttpRequest {
    std::string method = "GET";
    // Scheme, host, optional port, path and query, as sent.
    std::string url;
    // Header lines without their line end ("Name: value").
    std::vector<std::string> headers;
    std::string body;
    // HTTP basic authentication, used only when both are set.
    std::string user;
    std::string password;
    int connectTimeoutSeconds = 20;
    int timeoutSeconds = 60;
};

struct HttpReply {
    enum class Status {
        Ok,            // a reply came (whatever its HTTP status)
        BadUrl,        // not an http or https address
        NotConnected,  // the host was not found or did not answer
        TimedOut,
        Failed,  // TLS or transfer failure
    };
    Status status = Status::Failed;
    // The HTTP status code of the reply; 0 without one.
    long code = 0;
    std::string body;
    // What went wrong when status is not Ok (libcurl's text; never holds the request).
    std::string error;

    bool accepted() const { return status == Status::Ok && code >= 200 && code < 300; }
};

// Sends the request and waits for the whole reply.
[[nodiscard]] HttpReply sendHttpRequest(const HttpRequest& request);

// The host of an http or https address ("" when the address is neither).
std::string httpHost(const std::string& url);
// True for http:// or https:// addresses whose host is this machine (127.0.0.0/8, ::1,
// localhost).
bool isLoopbackUrl(const std::string& url);

}  // namespace platform
