#include "support/peer_helpers.h"

#include "core/digests.h"
#include "platform/shell_open.h"
#include "support/test_support.h"

#include <openssl/evp.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <random>

namespace qvtest {

namespace fs = std::filesystem;

namespace {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int listenLoopback(uint16_t& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

}  // namespace

PeerServer::PeerServer(const std::string& script, const std::vector<std::string>& args, const fs::path& workDir) {
    // A script named with a folder lives under tests/; a bare name in tests/support/peers.
    const bool elsewhere = script.find('/') != std::string::npos;
    const std::string name = fs::path(script).filename().string();
    fs::path ready = workDir / (name + ".ready");
    events_ = workDir / (name + ".events");
    std::vector<std::string> argv = {systemPython(),
                                     std::string(QV_SOURCE_DIR) + (elsewhere ? "/tests/" : "/tests/support/peers/") + script,
                                     "--ready",      ready.string(),
                                     "--events",     events_.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    // The server's own output goes to a file beside its events.
    std::string log = (workDir / (name + ".log")).string();

    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    if (pid_ < 0) return;
    for (int waited = 0; waited < 20'000; waited += 50) {
        if (fs::exists(ready)) {
            port_ = static_cast<uint16_t>(std::stoi(readFile(ready)));
            return;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        sleepMs(50);
    }
}

PeerServer::~PeerServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int waited = 0; waited < 3000; waited += 20) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
        sleepMs(20);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
}

std::vector<Json::Value> PeerServer::events() const {
    std::vector<Json::Value> out;
    std::ifstream in(events_);
    std::string line;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    while (std::getline(in, line)) {
        Json::Value value;
        std::string errors;
        if (!line.empty() && reader->parse(line.data(), line.data() + line.size(), &value, &errors))
            out.push_back(std::move(value));
    }
    return out;
}

std::vector<Json::Value> PeerServer::events(const std::string& kind) const {
    std::vector<Json::Value> out;
    for (auto& e : events())
        if (e.get("event", "").asString() == kind) out.push_back(e);
    return out;
}

bool PeerServer::waitForEvents(const std::string& kind, size_t count, int timeoutMs) const {
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        if (events(kind).size() >= count) return true;
        sleepMs(50);
    }
    return false;
}

uint16_t closedLoopbackPort() {
    uint16_t port = 0;
    int fd = listenLoopback(port);
    if (fd >= 0) ::close(fd);
    return port;
}

bool makeSelfSignedCertificate(const fs::path& cert, const fs::path& key, const std::string& name,
                               bool withLoopbackIp) {
    std::string san = "subjectAltName=DNS:" + name + (withLoopbackIp ? ",IP:127.0.0.1" : "");
    return platform::runAndWait({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                                 "-out", key.string()}) == 0 &&
           platform::runAndWait({"openssl", "req", "-new", "-x509", "-key", key.string(), "-out", cert.string(),
                                 "-days", "2", "-subj", "/CN=" + name, "-addext", san}) == 0;
}

std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return toHexLower(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string randomBytes(size_t count, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(count, '\0');
    for (char& c : out) c = static_cast<char>(gen() & 0xFF);
    return out;
}

ScriptedPeer::ScriptedPeer(std::vector<Step> script) : script_(std::move(script)) {
    listener_ = listenLoopback(port_);
    thread_ = std::thread([this] { run(); });
}

ScriptedPeer::~ScriptedPeer() {
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
}

void ScriptedPeer::run() {
    pollfd p{listener_, POLLIN, 0};
    if (listener_ < 0 || ::poll(&p, 1, 10'000) != 1) return;
    int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    auto readMore = [&](int timeoutMs) {
        pollfd q{fd, POLLIN, 0};
        if (::poll(&q, 1, timeoutMs) != 1) return false;
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        received_.append(buf, static_cast<size_t>(n));
        return true;
    };
    size_t searchFrom = 0;
    for (const Step& step : script_) {
        for (size_t i = 0; i < step.pieces.size(); ++i) {
            if (i) sleepMs(150);
            ::send(fd, step.pieces[i].data(), step.pieces[i].size(), MSG_NOSIGNAL);
        }
        if (step.expect.empty()) continue;
        for (;;) {
            size_t at = received_.find(step.expect, searchFrom);
            size_t end = at == std::string::npos ? at : received_.find("\r\n", at);
            if (end != std::string::npos) {
                searchFrom = end + 2;
                break;
            }
            if (!readMore(10'000)) {
                ::close(fd);
                return;
            }
        }
    }
    while (readMore(10'000)) {}
    ::close(fd);
}

std::string ScriptedPeer::received() {
    if (thread_.joinable()) thread_.join();
    return received_;
}

}  // namespace qvtest
