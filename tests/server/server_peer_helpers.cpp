#include "server_peer_helpers.h"

#include "core/version.h"
#include "support/test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace qvtest {

PeerRun runClientScenario(const std::string& scenario, int port, const std::string& raceFolder,
                          const std::vector<std::string>& extra,
                          const std::function<void(const std::string& output)>& whileRunning,
                          std::chrono::seconds deadline) {
    PeerRun run;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return run;
    std::vector<std::string> args = {systemPython(),     std::string(QV_SOURCE_DIR) + "/tests/server/qv_client.py",
                                     scenario,           std::to_string(port),
                                     getVersionString(), raceFolder};
    args.insert(args.end(), extra.begin(), extra.end());
    // Made before the fork: the child of a process with threads must not allocate.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    const auto end = std::chrono::steady_clock::now() + deadline;
    bool exited = false;
    int status = 0;
    for (;;) {
        char buffer[4096];
        ssize_t r;
        while ((r = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<size_t>(r));
        if (exited) break;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            continue;  // one more read of what is left
        }
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            run.output += "\n(killed at the deadline)";
            ::close(pipeFds[0]);
            return run;
        }
        if (whileRunning) whileRunning(run.output);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(pipeFds[0]);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string logOn(RawClient& c, const std::string& name, const std::string& password) {
    std::string reply = c.request("Hello|" + getVersionString());
    if (reply != "LogonRequired") return reply;
    reply = c.request("Logon|" + name + "|" + password + "|end");
    if (reply.rfind("Role|", 0) != 0) return reply;
    c.send("ACK");
    if (c.exact(protocol::kRoleRecordSize).size() != protocol::kRoleRecordSize) return "no role record";
    return c.request("ACK");
}

protocol::RoleRecord roleWith(const char* name, bool access, bool edit, bool administer) {
    protocol::RoleRecord role = protocol::RoleRecord::withoutRights(name);
    for (protocol::AreaRights* a : {&role.enter, &role.browse, &role.results, &role.listings}) {
        a->access = access;
        a->create = a->edit = a->remove = edit;
    }
    role.administer = administer;
    return role;
}

std::string otherLocalAddress() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    std::string found;
    for (ifaddrs* i = list; i && found.empty(); i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
        if (std::string(text).rfind("127.", 0) != 0) found = text;
    }
    ::freeifaddrs(list);
    return found;
}

}  // namespace qvtest
