#include "client/core/client_backends.h"

#include "client/core/remote_race_files.h"
#include "client/core/tcp_client.h"

// Each back end adds its line to both functions, in the order of the seams above.
void installClientBackends(TCPClient& link) {
    installRemoteRaceFiles(link);
}

void removeClientBackends() {
    removeRemoteRaceFiles();
}
