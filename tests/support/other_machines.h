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
