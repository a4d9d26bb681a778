// A page of participants of the RunSignUp family, and each participant's conversion into
// online names and texts.

#include "fuzz_support.h"

#include "online/downloads/participant_download.h"
#include "online/downloads/participant_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    const ParticipantPage page = readParticipantPage(qvfuzz::textOf(data, size));
    // Where the next page starts, in registration-id order.
    (void)nextRegistrationId(page, 3, 2);
    MembershipNames names;
    names.ids = {"1"};
    names.texts = {"USATF"};
    size_t stored = 0;
    for (const ParticipantPage::Block& block : page.blocks)
        for (const Json::Value& participant : block.participants)
            (void)processJsonTree(
                "", participant, 9,
                [&](const std::string& name, const std::string& text) {
                    stored += name.size() + text.size();
                    return true;
                },
                &names);
    return stored == static_cast<size_t>(-1);
}
