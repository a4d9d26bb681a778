/*
 * Runs an HTTP exchange through a libcurl handle and folds its outcome into a reply. Both ways in
 * end in perform, which clears the old reply file, refuses a request for its address or its
 * credentials before anything is sent, sets the handle's options, transfers, then settles the
 * status and the file. sendHttpRequest hands it a fresh handle; a session hands it the kept one
 * under a lock and resets it afterwards, because the options point into the request and into
 * perform's own locals. The connect-to list is shared by all requests of the process and has its
 * own mutex.
 */
#include "platform/http_request.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

namespace platform {

namespace {

// curl_global_init sets up state of the whole process, so threads making their first requests
// together must not run it twice; call_once lets one run it and holds the others until it is done.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Collects the header lines. It returns the full byte count because libcurl takes any other number
// as a failure and ends the transfer.
size_t appendBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Where a reply body goes (the reply's text or a file), within the request's limit.
struct BodySink {
    std::string* text = nullptr;
    FILE* file = nullptr;
    size_t limit = 0;  // 0: none
    size_t taken = 0;
    bool tooLarge = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* target) {
    auto* sink = static_cast<BodySink*>(target);
    const size_t n = size * count;
    // taken never passes limit, so the subtraction cannot wrap, while taken + n could. With limit
    // 100 and taken 90, a piece of 10 bytes still fits and one of 11 stops the transfer.
    if (sink->limit > 0 && n > sink->limit - sink->taken) {
        sink->tooLarge = true;
        // n is above zero here, so 0 differs from what libcurl offered and it gives up with a
        // write error; perform reads tooLarge to tell this from a real one.
        return 0;  // ends the transfer
    }
    sink->taken += n;
    if (sink->file) return std::fwrite(data, 1, n, sink->file);
    sink->text->append(data, n);
    return n;
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// An empty path means the reply goes to memory and there is nothing to delete. A file that is not
// there is no error either.
void removeReplyFile(const std::string& path) {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove(path, ignored);
}

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::string lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for the negative values a plain
    // char can have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Ends the transfer once the caller's stop flag is set.
int stopWhenAsked(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

// Only the transfer is judged here: a 404 that arrived whole is still Ok. Codes without a case of
// their own, such as the abort by the stop flag or a write error, become Failed.
HttpReply::Status statusOf(CURLcode code) {
    switch (code) {
    case CURLE_OK: return HttpReply::Status::Ok;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return HttpReply::Status::BadUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return HttpReply::Status::NotConnected;
    case CURLE_OPERATION_TIMEDOUT: return HttpReply::Status::TimedOut;
    default: return HttpReply::Status::Failed;
    }
}

// Guards connectTo, which a test may replace while other threads are building their requests.
std::mutex connectToMutex;
std::vector<std::string> connectTo;

}  // namespace

void setTestConnectTo(std::vector<std::string> entries) {
    std::lock_guard lock(connectToMutex);
    connectTo = std::move(entries);
}

// Cuts the host out in steps: scheme, authority up to the first '/', '?' or '#', user part, port.
// The authority "me:pw@Host:8443" gives "host". An unclosed '[' or a missing host gives "" too,
// which perform turns into BadUrl.
std::string httpHost(const std::string& url) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    std::string name = lower(url.substr(0, scheme));
    if (name != "http" && name != "https") return {};
    size_t start = scheme + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The user part must go before the port is looked for: in "me:pw@host" the first ':' belongs
    // to the password, not to a port.
    size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    // An IPv6 address has colons of its own, so it is ended by its bracket and not by the port's
    // colon: "[::1]:8080" gives "::1".
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        return close == std::string::npos ? std::string() : lower(authority.substr(1, close - 1));
    }
    size_t colon = authority.find(':');
    return lower(authority.substr(0, colon));
}

bool isLoopbackUrl(const std::string& url) {
    std::string host = httpHost(url);
    if (host == "localhost" || host == "::1") return true;
    // A whole dotted address in 127.0.0.0/8; a name that only starts like one is elsewhere.
    in_addr address{};
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// Walks the raw header lines and overwrites the value at each match, which is why the last one
// wins. The colon is part of the compared text, so asking for "Content" does not match
// "Content-Type".
std::string HttpReply::header(const std::string& name) const {
    const std::string wanted = lower(name) + ":";
    std::string value;
    size_t start = 0;
    while (start < headers.size()) {
        size_t end = headers.find('\n', start);
        if (end == std::string::npos) end = headers.size();
        std::string line = headers.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (lower(line.substr(0, wanted.size())) == wanted) {
            value = line.substr(wanted.size());
            // For a value of blanks only, find_first_not_of gives npos and erase empties the
            // string.
            value.erase(0, value.find_first_not_of(" \t"));
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        }
        start = end + 1;
    }
    return value;
}

namespace {

// Sends the request through the handle, whose options are set here anew.
HttpReply perform(CURL* h, const HttpRequest& request) {
    HttpReply reply;
    // Whatever happens below, an earlier reply in the file is never taken for this one's.
    removeReplyFile(request.replyFile);
    if (httpHost(request.url).empty()) {
        reply.status = HttpReply::Status::BadUrl;
        reply.error = "not an http or https address";
        return reply;
    }
    const bool secure = lower(request.url.substr(0, 8)) == "https://";
    const bool basic = !request.user.empty() && !request.password.empty();
    // Stands before any option is set, so a refused request never reaches libcurl. A user without
    // a password, or the reverse, is not sent as basic authentication and so does not count here.
    if (!secure && (request.carriesSecret || basic) && !isLoopbackUrl(request.url)) {
        reply.status = HttpReply::Status::Insecure;
        reply.error = "credentials are sent over https only";
        return reply;
    }
    if (!h) {
        reply.error = "no HTTP handle";
        return reply;
    }
    // libcurl writes into this local buffer during the transfer, so the handle must not be used
    // again after perform returns without a reset.
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // The credential check above looked at request.url only; a followed redirect would lead to an
    // address it has not seen.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // A proxy of the environment is for the outside world, never for this machine.
    if (isLoopbackUrl(request.url)) curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    std::unique_ptr<curl_slist, ListCleanup> standIns;
    {
        // The entries are copied into a list of this request's own, so the lock is not held during
        // the transfer. libcurl keeps only the pointer: standIns has to live until
        // curl_easy_perform returns.
        std::lock_guard lock(connectToMutex);
        curl_slist* list = nullptr;
        for (const std::string& entry : connectTo)
            if (curl_slist* grown = curl_slist_append(list, entry.c_str())) list = grown;
        standIns.reset(list);
    }
    if (standIns) {
        curl_easy_setopt(h, CURLOPT_CONNECT_TO, standIns.get());
        curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connectTimeoutSeconds));
    curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(request.timeoutSeconds));
    if (request.stop) {
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, stopWhenAsked);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(request.stop));
        // libcurl calls the progress function only when progress is switched on, which takes a 0
        // here.
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }
    // Certificates and host names are checked on every request, credentials or not.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, request.caFile.c_str());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, appendBody);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &reply.headers);
    std::unique_ptr<FILE, FileCloser> file;
    BodySink sink;
    sink.limit = request.maxReplyBytes;
    if (!request.replyFile.empty()) {
        // The "x" makes fopen fail when something already has that name, so the removal at the top
        // of perform is also what lets a caller use the same file name again.
        file.reset(std::fopen(request.replyFile.c_str(), "wbx"));
        if (!file) {
            reply.status = HttpReply::Status::NoFile;
            reply.error = "the reply file cannot be written";
            return reply;
        }
        sink.file = file.get();
    } else {
        sink.text = &reply.body;
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    // A length the reply announces past the limit ends it before its body comes.
    if (request.maxReplyBytes > 0)
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxReplyBytes));

    if (request.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        // POSTFIELDS makes the request one with a body, and CUSTOMREQUEST then replaces the word
        // POST by the caller's method. The body is not copied, so the request must stay unchanged
        // until the transfer ends; the explicit size carries NUL bytes through.
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }

    std::unique_ptr<curl_slist, ListCleanup> headers;
    curl_slist* list = nullptr;
    for (const std::string& line : request.headers) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (!grown) break;
        list = grown;
    }
    // Exactly the caller's headers: none of libcurl's own defaults (a form content type for a
    // body, "Accept: */*", the "Expect: 100-continue" pause) unless the caller gives them.
    for (const char* name : {"Content-Type", "Accept", "Expect"}) {
        const std::string prefix = lower(name) + ":";
        bool given = std::any_of(request.headers.begin(), request.headers.end(), [&](const std::string& line) {
            return lower(line.substr(0, prefix.size())) == prefix;
        });
        if (given) continue;
        // A header line with nothing behind its colon tells libcurl to leave that header out.
        if (curl_slist* grown = curl_slist_append(list, (std::string(name) + ":").c_str())) list = grown;
    }
    // Taken over only now, because the first append turns the null list into a new head. The
    // options use the list by pointer, so it lives to the end of perform.
    headers.reset(list);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

    if (basic) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(h, CURLOPT_USERNAME, request.user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, request.password.c_str());
    }

    CURLcode result = curl_easy_perform(h);
    reply.status = statusOf(result);
    // The HTTP status is read only after a completed transfer; otherwise code stays 0. libcurl may
    // leave the buffer empty, and then the general text for the code is used.
    if (result == CURLE_OK) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.code);
    else reply.error = errorText[0] ? errorText : curl_easy_strerror(result);
    // Two ways lead here: writeBody counted too many bytes, or the announced length was over the
    // limit. statusOf has called both Failed, so status and error are replaced.
    if (sink.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        reply.status = HttpReply::Status::TooLarge;
        reply.error = "the reply is larger than " + std::to_string(request.maxReplyBytes) + " bytes";
        reply.body.clear();
        reply.body.shrink_to_fit();
    }
    if (file) {
        // Buffered bytes can still fail to reach the disk, so the flush is tested before the reply
        // counts as written. It must come before reset, which closes the file. An earlier failure
        // keeps its own status.
        const bool written = std::fflush(file.get()) == 0 && !std::ferror(file.get());
        file.reset();
        if (reply.status == HttpReply::Status::Ok && !written) {
            reply.status = HttpReply::Status::NoFile;
            reply.error = "the reply file cannot be written";
        }
        // Only an accepted reply stays to be read.
        if (!reply.accepted()) removeReplyFile(request.replyFile);
    }
    return reply;
}

}  // namespace

HttpReply sendHttpRequest(const HttpRequest& request) {
    initCurlOnce();
    std::unique_ptr<CURL, EasyCleanup> handle(curl_easy_init());
    return perform(handle.get(), request);
}

// A null handle is kept as it is: send then takes the way of sendHttpRequest each time.
HttpSession::HttpSession() {
    initCurlOnce();
    handle_ = curl_easy_init();
}

HttpSession::~HttpSession() {
    if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

// Only the thread that gets the lock uses the kept handle, since a libcurl handle must not be used
// by two threads at once; no caller waits for another's transfer.
HttpReply HttpSession::send(const HttpRequest& request) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    // Another thread's request holds the kept connection: this one goes on its own.
    if (!lock.owns_lock() || !handle_) return sendHttpRequest(request);
    CURL* h = static_cast<CURL*>(handle_);
    HttpReply reply = perform(h, request);
    // Nothing of the request (address, credentials, the caller's buffers) stays in the handle;
    // the open connection, the TLS session, the authorities read and the resolved names do.
    curl_easy_reset(h);
    return reply;
}

}  // namespace platform
