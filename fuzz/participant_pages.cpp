// A page of participants of the RunSignUp family, and each participant's conversion into
// online names and texts. The page's light tree must read as jsoncpp reads the same text: the
// names and texts of the whole reply, walked as a jsoncpp value, as the light tree and as
// jsoncpp's value copied into a tree, are the same, and so are the pages read from the two
// trees. A difference ends the run.

#include "fuzz_support.h"

#include "core/json_text.h"
#include "online/downloads/participant_download.h"
#include "online/downloads/participant_json.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

MembershipNames membershipNames() {
    MembershipNames names;
    names.ids = {"1"};
    names.texts = {"USATF"};
    return names;
}

// Every name and text the walk gives, each framed by its length.
template <typename Value>
std::string walked(const Value& value, int regSystem) {
    const MembershipNames names = membershipNames();
    std::string out;
    (void)processJsonTree(
        "", value, regSystem,
        [&](const std::string& name, const std::string& text) {
            out += std::to_string(name.size()) + ':' + name + std::to_string(text.size()) + ':' + text;
            return true;
        },
        &names);
    return out;
}

// The whole value: kinds, names, texts and numbers to the bit.
std::string numberText(const Json::Value& n) {
    switch (n.type()) {
    case Json::intValue: return "i" + std::to_string(n.asInt64());
    case Json::uintValue: return "u" + std::to_string(n.asUInt64());
    default: {
        const double d = n.asDouble();
        uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        return "r" + std::to_string(bits);
    }
    }
}

std::string dumped(const Json::Value& v) {
    std::string out = std::to_string(static_cast<int>(v.type()));
    if (v.isNumeric() && !v.isBool()) return out + numberText(v);
    if (v.isBool()) return out + (v.asBool() ? "t" : "f");
    if (v.isString()) {
        const std::string t = v.asString();
        return out + std::to_string(t.size()) + ':' + t;
    }
    for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string name = v.isObject() ? it.name() : std::string();
        out += '<' + std::to_string(name.size()) + ':' + name + dumped(*it) + '>';
    }
    return out;
}

std::string dumped(const PageValue& v) {
    std::string out = std::to_string(static_cast<int>(v.type()));
    if (v.number().isNumeric()) return out + numberText(v.number());
    if (v.isBool()) return out + (v.asBool() ? "t" : "f");
    if (v.isString()) {
        const std::string t = v.asString();
        return out + std::to_string(t.size()) + ':' + t;
    }
    for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string name = it.name();
        out += '<' + std::to_string(name.size()) + ':' + name + dumped(*it) + '>';
    }
    return out;
}

std::string pageText(const ParticipantPage& page, int regSystem) {
    std::string out = std::to_string(static_cast<int>(page.kind)) + '|' + std::to_string(page.errorCode) + '|' +
                      page.errorText + '|' + std::to_string(page.participants) + '|';
    for (const ParticipantPage::Block& block : page.blocks) {
        out += block.eventId + '|' + std::to_string(block.participants.isArray());
        for (const PageValue participant : block.participants) out += walked(participant, regSystem);
    }
    return out;
}

void same(const std::string& a, const std::string& b) {
    if (a != b) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    const std::string_view text = qvfuzz::textOf(data, size);
    const auto light = PageTree::parse(text);
    const auto copied = PageTree::parseByJsoncpp(text);
    Json::Value json;
    const bool parsed = parseJsonString(text, json);
    if (parsed != (light != nullptr) || parsed != (copied != nullptr)) std::abort();
    for (int regSystem : {9, 15}) {
        if (parsed) {
            if (regSystem == 9) {
                const std::string tree = dumped(json);
                same(dumped(light->root()), tree);
                same(dumped(copied->root()), tree);
            }
            const std::string expected = walked(json, regSystem);
            same(walked(light->root(), regSystem), expected);
            same(walked(copied->root(), regSystem), expected);
        }
        same(pageText(readParticipantPage(light), regSystem), pageText(readParticipantPage(copied), regSystem));
    }
    // Where the next page starts, in registration-id order.
    const ParticipantPage lightPage = readParticipantPage(light);
    if (nextRegistrationId(lightPage, 3, 2) != nextRegistrationId(readParticipantPage(copied), 3, 2)) std::abort();
    return 0;
}
