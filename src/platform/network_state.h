#pragma once
// Whether the machine has a network connection: an interface other than loopback that is up
// and running and has an address.

namespace platform {

bool networkAlive();

}  // namespace platform
