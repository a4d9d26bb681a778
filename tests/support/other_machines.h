#pragma once
// Other machines for the tests that play them from addresses of their own. Such a test runs in
// a network namespace of its own (tests/CMakeLists.txt: qv_other_machines_test) whose loopback
// interface also holds <net>.0.0/16, named by QV_TEST_OTHER_MACHINES=<net>: a connection bound
// to one of those addresses comes from it, and the server counts it as another machine's. Run
// without it, the test is skipped. Header only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qvtest {

// The network of the other machines ("10.73"); empty outside their namespace.
inline std::string otherMachinesNet() {
    const char* net = std::getenv("QV_TEST_OTHER_MACHINES");
    return net ? net : "";
}

// The address <net>.a.b of another machine.
inline std::string otherMachine(int a, int b) {
    return otherMachinesNet() + "." + std::to_string(a) + "." + std::to_string(b);
}

// True when a connection can come from the address (it is one of this namespace's).
inline bool canComeFrom(const std::string& address) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) return false;
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    const bool bound = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (s >= 0) ::close(s);
    return bound;
}

namespace detail {

// Runs the nft commands (nft from the path, or where Debian puts it); the output of a failure
// in `why`.
inline bool runNft(const std::string& commands, std::string& why) {
    const std::string script = "nft=$(command -v nft || echo /usr/sbin/nft); [ -x \"$nft\" ] || { echo 'nft is not "
                               "installed: scripts/setup installs nftables'; exit 1; }; " +
                               commands + " 2>&1";
    why.clear();
    FILE* run = ::popen(script.c_str(), "r");
    if (!run) {
        why = "no shell to run nft";
        return false;
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, run)) why += buffer;
    return ::pclose(run) == 0;
}

constexpr const char* kVanishedTable = "inet qvtest_vanished";

}  // namespace detail

// From now on every packet from and to the address is dropped, as when its machine is switched
// off, its cable pulled or its switch restarts: neither side hears a FIN or a reset. False,
// with the reason in `why`, when it could not be done.
inline bool vanish(const std::string& address, std::string& why) {
    const std::string table = detail::kVanishedTable;
    return detail::runNft("\"$nft\" add table " + table + " && \"$nft\" add chain " + table +
                              " in '{ type filter hook input priority 0; }' && \"$nft\" add rule " + table +
                              " in ip saddr " + address + " drop && \"$nft\" add rule " + table + " in ip daddr " +
                              address + " drop",
                          why);
}

// Every vanished machine is back: their packets pass again.
inline bool comeBack(std::string& why) {
    return detail::runNft("\"$nft\" delete table " + std::string(detail::kVanishedTable), why);
}

}  // namespace qvtest

// Skips the test outside the other machines' namespace, and fails it there when their
// addresses cannot be had.
#define QV_NEEDS_OTHER_MACHINES()                                                                                     \
    do {                                                                                                              \
        if (qvtest::otherMachinesNet().empty())                                                                       \
            GTEST_SKIP() << "plays other machines: runs in a network namespace of its own (ctest -L other-machines)"; \
        ASSERT_TRUE(qvtest::canComeFrom(qvtest::otherMachine(0, 1)) &&                                                \
                    qvtest::canComeFrom(qvtest::otherMachine(255, 254)))                                              \
            << "the namespace's loopback interface does not hold " << qvtest::otherMachinesNet() << ".0.0/16";        \
    } while (0)
