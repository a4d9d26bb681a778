// The sign-in replies of the online services. The first byte chooses the service (in the
// order of onlineServices()); the rest is the reply.

#include "fuzz_support.h"

#include "online/clients/service_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    if (size == 0) return 0;
    const auto& services = onlineServices();
    const OnlineService service = services[data[0] % services.size()].service;
    (void)parseSignInReply(service, qvfuzz::textOf(data + 1, size - 1), (data[0] & 0x80) != 0);
    return 0;
}
