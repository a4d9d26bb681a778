// The texts the trace, the event log and the boxes are given, whatever a peer sent: the first
// half of the input is remembered as a request (its query, its body and a header), the whole
// is scrubbed, and its first characters are scrubbed from it as a value of their own. A secret
// remembered never stays in what the scrub gives back.

#include "fuzz_support.h"

#include "core/secret_scrub.h"

#include <cctype>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    const std::string_view text = qvfuzz::textOf(data, size);
    const std::string_view request = text.substr(0, size / 2);
    rememberRequestSecrets("https://svc.example/x?" + std::string(request), request,
                           {"Authorization: " + std::string(request.substr(0, 40))});
    (void)scrubSecrets(text);
    // A secret of letters and digits (a letter among them) is hidden wherever it stands.
    std::string secret = "k";
    for (char c : request)
        if (std::isalnum(static_cast<unsigned char>(c)) && secret.size() < 12) secret += c;
    // A value of any length is hidden where it stands alone.
    const std::string value(request.substr(0, 8));
    (void)scrubValue(text, value);
    if (!value.empty() && value != "***" &&
        scrubValue("[" + value + "]", value).find("[" + value + "]") != std::string::npos)
        std::abort();
    if (secret.size() >= 8) {
        rememberSecret(secret);
        if (scrubSecrets("[" + std::string(text) + "]" + secret + "[").find(secret) != std::string::npos) std::abort();
    }
    return 0;
}
