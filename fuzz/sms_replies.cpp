// A text-message gateway's replies and the gateway's set-up file. With the first byte's top
// bit clear, a message goes to the gateway its low bits choose (a stand-in server on this
// machine) and the rest of the input is the gateway's reply ("HTTP nnn\n" first for another
// status than 200). With it set, the rest is BulkSMS's set-up file "sms_config.txt", read
// when no address is set; nothing is sent then.

#include "fuzz_peers.h"
#include "fuzz_support.h"

#include "core/registry.h"
#include "core/settings.h"
#include "messaging/sms_api.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

const char* const kProviders[] = {"UpCellText", "TextingForward", "TwiLio", "BULKSMS", "SendinBlue"};

void setValue(const char* name, const std::string& value) {
    if (!openRegKey()) return;
    (void)writeRegString(name, value);
    closeRegKey();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The password and key are secret settings: never the desktop's store of whoever runs this.
    static const bool noSecretStore = ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qv-no-bus", 1) == 0;
    (void)noSecretStore;
    if (size == 0) return 0;
    qvfuzz::initOnce();
    const std::string_view rest = qvfuzz::textOf(data + 1, size - 1);
    const bool setUpFile = (data[0] & 0x80) != 0;
    const int provider = (data[0] & 0x7F) % 5;
    LoadSettings();
    Settings.smsProvider = setUpFile ? "BULKSMS" : kProviders[provider];
    Settings.smsFromPhone = "15555550100";
    setValue(kSmsLoginValue, "fuzz-login");
    setValue(kSmsPasswordValue, "fuzz-password");
    setValue(kSmsApiKeyValue, "fuzz-key");
    for (const char* name : kSmsUrlValues) setValue(name, setUpFile ? "" : qvfuzz::HttpStandIn::instance().base());
    if (setUpFile) {
        {
            std::ofstream out(kSmsConfigFile, std::ios::binary | std::ios::trunc);
            out << rest;
        }
        SMSAPI sms;
        (void)sms.problem();
        std::remove(kSmsConfigFile);
        return 0;
    }
    qvfuzz::HttpStandIn::instance().serve({qvfuzz::httpPieceOf(rest)});
    SMSAPI sms;
    (void)sms.sendSMS("Finish: 0:21:33", "+1 555 555 0199");
    return 0;
}
