#pragma once
// One HTTP or HTTPS request through libcurl: the request goes out, the reply's status, headers
// and body come back in memory, or the body into a file the caller names. sendHttpRequest is
// self-contained (its own handle and connection); an HttpSession keeps its connection open
// between the requests of one client. Any thread may call either. Certificates and host names
// are checked in full on every new connection; redirects are not followed; only http and https
// are spoken. A request that carries a password or token goes over plain http only to this
// machine. The usual proxy environment variables are honoured.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct HttpRequest {
    std::string method = "GET";
    // Scheme, host, optional port, path and query, as sent.
    std::string url;
    // Header lines without their line end ("Name: value").
    std::vector<std::string> headers;
    // Sent whole by its length (NUL bytes too).
    std::string body;
    // HTTP basic authentication, used only when both are set.
    std::string user;
    std::string password;
    // Set when the address, a header or the body holds a password, token or key: such a
    // request is refused over plain http to any host but this machine.
    bool carriesSecret = false;
    // When set, the reply body goes to this file instead of HttpReply::body. The file is
    // deleted before the request and again when the exchange fails or the status is not 2xx,
    // so an earlier reply is never read as this one's.
    std::string replyFile;
    // Certificate authorities to trust instead of the system's (PEM file); empty: the system's.
    std::string caFile;
    int connectTimeoutSeconds = 20;
    int timeoutSeconds = 60;
    // When given and set (by another thread), the exchange ends at once as Failed.
    const std::atomic<bool>* stop = nullptr;
    // A reply body longer than this ends the exchange as TooLarge, unread (0: no limit).
    size_t maxReplyBytes = 0;
};

struct HttpReply {
    enum class Status {
        Ok,            // a reply came (whatever its HTTP status)
        BadUrl,        // not an http or https address
        NotConnected,  // the host was not found or did not answer
        TimedOut,
        Failed,    // TLS or transfer failure
        Insecure,  // a secret would have gone over plain http to another machine; nothing sent
        NoFile,    // the reply file could not be written
        TooLarge,  // the body passed the request's maxReplyBytes; what came is dropped
    };
    Status status = Status::Failed;
    // The HTTP status code of the reply; 0 without one.
    long code = 0;
    std::string body;
    // The reply's header lines as received (status line included, CR LF line ends).
    std::string headers;
    // What went wrong when status is not Ok (libcurl's text; never holds the request).
    std::string error;

    bool accepted() const { return status == Status::Ok && code >= 200 && code < 300; }
    // The value of the last reply header of that name (compared without case); "" without one.
    std::string header(const std::string& name) const;
};

// Sends the request over a connection of its own and waits for the whole reply.
[[nodiscard]] HttpReply sendHttpRequest(const HttpRequest& request);

// The connection of one client of a service, kept alive between its requests: the TCP
// connection, the TLS session, the trusted authorities once read and the resolved names stay
// for the next request to the same host (a request to another host, or one the server closed,
// connects anew). A request made while another thread's request is under way goes over a
// connection of its own.
class HttpSession {
public:
    HttpSession();
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Sends the request and waits for the whole reply, as sendHttpRequest does.
    [[nodiscard]] HttpReply send(const HttpRequest& request);

private:
    std::mutex mutex_;
    void* handle_ = nullptr;  // the kept libcurl handle
};

// The host of an http or https address ("" when the address is neither).
std::string httpHost(const std::string& url);
// Tests only: "host:port:connect-host:connect-port" entries (libcurl's connect-to) that send
// every request for host:port to a local stand-in instead, without a proxy. The address and
// the certificate check stay those of host. Empty (the default): requests go where they say.
void setTestConnectTo(std::vector<std::string> entries);

// True for http:// or https:// addresses whose host is this machine (127.0.0.0/8, ::1,
// localhost).
bool isLoopbackUrl(const std::string& url);

}  // namespace platform
