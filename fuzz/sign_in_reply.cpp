// The sign-in replies of the online services. The first byte chooses the service (in the
// order of onlineServices()); the rest is the reply, read as a session and, as a refusal's,
// for its error message.

#include "fuzz_support.h"

#include "online/clients/service_answer.h"
#include "online/clients/service_client.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    if (size == 0) return 0;
    const auto& services = onlineServices();
    const OnlineService service = services[data[0] % services.size()].service;
    const std::string_view reply = qvfuzz::textOf(data + 1, size - 1);
    (void)parseSignInReply(service, reply, (data[0] & 0x80) != 0);
    // An error message is one line of at most 200 characters.
    const std::string words = replyErrorText(reply);
    if (words.size() > 200 || words.find_first_of("\r\n") != std::string::npos) std::abort();
    return 0;
}
