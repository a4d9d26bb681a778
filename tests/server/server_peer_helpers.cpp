#include "server_peer_helpers.h"

#include "core/version.h"
#include "support/test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace qvtest
