// A file a client sends back, merged with the server's copy of it: the input is the sent
// text, a 0x1E byte, then the server's copy. Every line sent stays, in its order; the server's
// secret lines are all that is added. The copy read in pieces (as files are sent) leaves out
// what it does read whole.

#include "server/secret_lines.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\x1e');
    const std::string_view sent = input.substr(0, split);
    const std::string_view stored = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    const std::string merged = withSecretLinesOf(sent, stored);
    // Each added line may bring a line end of its own and one for the line before it.
    if (merged.size() > sent.size() + stored.size() * 5) std::abort();
    // The sent lines, in order.
    size_t at = 0;
    for (size_t start = 0; start < sent.size();) {
        size_t end = sent.find('\n', start);
        end = end == std::string_view::npos ? sent.size() : end;
        const std::string_view line = sent.substr(start, end - start);
        at = merged.find(line, at);
        if (at == std::string::npos) std::abort();
        at += line.size();
        start = end + 1;
    }
    // Nothing is added to a sent text when the copy holds no secret.
    const std::string whole = withoutSecretLines(stored);
    if (whole == stored && merged != sent) std::abort();
    SecretLineFilter filter;
    std::string pieces;
    for (size_t start = 0; start < stored.size(); start += 7) filter.feed(stored.substr(start, 7), pieces);
    filter.finish(pieces);
    if (pieces != whole) std::abort();
    return 0;
}
