/*
 * Asks the system for its interface list and stops at the first entry that qualifies; a failed
 * query counts as no network.
 */
#include "platform/network_state.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

namespace platform {

bool networkAlive() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool alive = false;
    for (const ifaddrs* a = list; a && !alive; a = a->ifa_next) {
        // An entry can come without an address, so the pointer is tested before its family is
        // read.
        if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK)) continue;
        const int family = a->ifa_addr->sa_family;
        alive = (family == AF_INET || family == AF_INET6) && (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
    }
    ::freeifaddrs(list);
    return alive;
}

}  // namespace platform
